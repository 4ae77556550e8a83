// Code pages, Unicode escapes and the output of document characters.
#pragma once

#include <cstdint>

#include "charset/converter.h"
#include "convert/handler.h"

struct OutputPersonality;

extern CharsetConverter current_converter;
extern CharsetConverter saved_converter;

// Replaces current_converter by one for the source encoding (closing the old one).
void select_code_page(const char* source);

// The text to write for one document byte, or nullptr for nothing.
const char* translate_char(const OutputPersonality* p, CharsetConverter c, int code);
// Writes the character of a hexadecimal escape (or the "char 0x%02x" comment).
void write_escaped_char(int value);

HandlerResult handle_ansi(Word* w, Alignment a, bool has_param, std::int32_t param);
HandlerResult handle_mac(Word* w, Alignment a, bool has_param, std::int32_t param);
HandlerResult handle_pc(Word* w, Alignment a, bool has_param, std::int32_t param);
HandlerResult handle_pca(Word* w, Alignment a, bool has_param, std::int32_t param);
HandlerResult handle_ansicpg(Word* w, Alignment a, bool has_param, std::int32_t param);
// \u: skip_next when the character was written, go_on otherwise.
HandlerResult handle_unicode(Word* w, Alignment a, bool has_param, std::int32_t param);
