// Code pages: the document's converter and the decoding of document bytes.
#pragma once

struct Conversion;

#include <cstddef>
#include <cstdint>
#include <string>

#include "charset/converter.h"
#include "convert/handler.h"

struct OutputPersonality;


// Replaces current_converter by one for the source encoding (closing the old one).
void select_code_page(Conversion& cv, const char* source);
// The document's own code page as its header names it (\ansicpgN, \mac, \pc, \pca;
// 1252 until one is named).
std::int32_t document_code_page(Conversion& cv);
// Opens a converter for an RTF code-page number; an unknown number is reported once and
// gives the invalid converter (the default code page).
CharsetConverter open_code_page(Conversion& cv, std::int32_t number);

// The decoding of one document byte by a converter.
struct ByteDecoding {
  enum Kind {
    character,       // code_point, with its UTF-8 in utf8
    nothing,         // the converter took the byte and gave no character
    lead,            // the byte opens a character of several bytes
    failed,          // the converter cannot convert the byte
    failed_default,  // no code page named and the default one cannot convert the byte
  } kind;
  std::int32_t code_point;
  const char* utf8;  // valid until the next decoding
};
ByteDecoding decode_byte(Conversion& cv, CharsetConverter c, int byte);

enum class SequenceResult { complete, incomplete, invalid };
// Decodes the bytes of one character of several bytes (a lead byte and what follows).
SequenceResult decode_sequence(CharsetConverter c, const unsigned char* bytes, std::size_t length,
                               std::int32_t* code_point, char (&utf8)[8]);

// C0 controls but TAB, LF and FF; DEL; the C1 controls.
bool is_stripped_control(std::int32_t code_point);
// The text written for a character: the character map's entry, unisymbol_print above
// ASCII, or its UTF-8; "" for a control character, which is not written.
// The unisymbol_utf16 tag for each UTF-16 unit of the code point (a surrogate pair beyond
// U+FFFF), with the unit as a signed 16-bit number.
std::string utf16_symbol_text(const char* tag, std::int32_t code_point);
const char* character_text(Conversion& cv, const OutputPersonality* p, std::int32_t code_point, const char* utf8);
// Remembers the text that character_text gave for a byte that decode_byte decoded just
// now by c as a whole character (or as nothing), when that text lasts.
void remember_byte_text(Conversion& cv, const OutputPersonality* p, CharsetConverter c, int byte,
                        const ByteDecoding& d, const char* text);
// Writes the texts remembered for the leading bytes, as long as there are some for
// p and c, passing over bytes below 32 (no document text); returns the bytes taken.
std::size_t write_remembered_bytes(Conversion& cv, const OutputPersonality* p, CharsetConverter c,
                                   const unsigned char* bytes, std::size_t count);
// Document bytes (a font name) converted to UTF-8 through c, control characters left out.
std::string bytes_to_utf8(Conversion& cv, CharsetConverter c, const std::string& bytes);
// The text to write for one document byte, or nullptr for nothing.
const char* translate_char(Conversion& cv, const OutputPersonality* p, CharsetConverter c, int code);
// The message for a byte that the code page cannot convert.
void report_conversion_failure(Conversion& cv, bool default_code_page);

HandlerResult handle_ansi(Conversion& cv, Word* w, Alignment a, bool has_param, std::int32_t param);
HandlerResult handle_mac(Conversion& cv, Word* w, Alignment a, bool has_param, std::int32_t param);
HandlerResult handle_pc(Conversion& cv, Word* w, Alignment a, bool has_param, std::int32_t param);
HandlerResult handle_pca(Conversion& cv, Word* w, Alignment a, bool has_param, std::int32_t param);
HandlerResult handle_ansicpg(Conversion& cv, Word* w, Alignment a, bool has_param, std::int32_t param);
