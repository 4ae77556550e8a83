// Document characters on their way to the output: bytes through the code page (a
// character of several bytes may span hexadecimal escapes and text), \u escapes with
// their surrogate pairs, and the characters the walk writes itself.
#pragma once

struct Conversion;

#include <cstdint>

#include "convert/handler.h"

// Writes one byte of a text word (no word tags around it).
void write_text_byte(Conversion& cv, int byte);
// Writes the bytes of a text word; control bytes (below 32) are not document text.
void write_text_bytes(Conversion& cv, const char* text);
// Writes the character of a hexadecimal escape between word tags (or the
// "char 0x%02x" comment when the code page has no character for it).
void write_escaped_char(Conversion& cv, int value);
// Writes one character between word tags, as a \u escape would.
void write_character(Conversion& cv, std::int32_t code_point);
// Ends a character left open: a lead byte without its trail byte or a high surrogate
// without its low one writes U+FFFD. Called at every word that cannot continue it.
void flush_pending_character(Conversion& cv);
// Ends only a high surrogate left open (U+FFFD, written as \u characters are): before a
// text word, whose bytes may still finish a character begun by a hexadecimal escape.
void flush_pending_surrogate(Conversion& cv);
// Forgets any open character (a new document).
void reset_decoder(Conversion& cv);

// \u: writes the character and returns skip_next, so that its replacement characters
// are skipped.
HandlerResult handle_unicode(Conversion& cv, Word* w, Alignment a, bool has_param, std::int32_t param);
