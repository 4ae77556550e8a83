// Conversion of document bytes to UTF-8: iconv first, then character-map files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iconv.h>

struct CharsetConverter {
  iconv_t descriptor;  // (iconv_t)-1 when iconv is not used
  char** charmap;      // 256 entries (each nullptr or a UTF-8 text), or nullptr
};

inline const iconv_t invalid_descriptor = reinterpret_cast<iconv_t>(-1);
inline const CharsetConverter invalid_converter{invalid_descriptor, nullptr};

CharsetConverter converter_open(const char* target, const char* source);
// The table half of converter_open: reads the character-map file at path (invalid
// converter when it cannot be opened).
CharsetConverter converter_open_charmap(const char* path);
// Same contract as iconv(); with a table, returns the number of input bytes consumed.
std::size_t converter_convert(CharsetConverter c, char** in, std::size_t* in_left,
                              char** out, std::size_t* out_left);
CharsetConverter converter_close(CharsetConverter c);
bool converter_is_valid(CharsetConverter c);
void converter_invalidate(CharsetConverter* c);

// Reads one character-map entry after its '<'; returns encode_utf8 of its value.
char* read_charmap_entry(std::FILE* file);
// UTF-8 of a code point (up to six bytes), nul-terminated, owned by the caller (mem_free).
char* encode_utf8(std::int32_t code_point);
// Writes the UTF-8 of code_point into out (at least 7 bytes); returns the length.
std::size_t encode_utf8_into(std::int32_t code_point, char* out);
// Hex digits 0-9 and A-F count; every other character is skipped.
std::int32_t parse_hex_digits(const char* text);

// Bumped by every converter_open and converter_close, so that a cache keyed by a
// converter's descriptor and table can tell a reused address from the same converter.
std::uint64_t converter_generation();
