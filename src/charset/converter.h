// Conversion of document bytes to UTF-8: iconv first, then character-map files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iconv.h>

#include <string>
#include <unordered_map>

struct CharsetConverter {
  iconv_t descriptor;  // (iconv_t)-1 when iconv is not used
  char** charmap;      // 256 entries (each nullptr or a UTF-8 text), or nullptr
};

inline const iconv_t invalid_descriptor = reinterpret_cast<iconv_t>(-1);
inline const CharsetConverter invalid_converter{invalid_descriptor, nullptr};

constexpr int charmap_size = 256;

// A character-map file as read: its entries by byte.
struct ParsedCharmap {
  bool exists = false;
  bool present[charmap_size] = {};
  std::string entries[charmap_size];
};

// Where character maps come from, and the maps read so far: each file is read once
// (a symbol font or field may open its converter thousands of times).
struct Charmaps {
  std::string folder;  // with its final slash; a map not there comes from the built-in data
  // Bumped by every converter_open and converter_close, so that a cache keyed by a
  // converter's descriptor and table can tell a reused address from the same converter.
  std::uint64_t generation = 0;
  std::unordered_map<std::string, ParsedCharmap> parsed;
};

CharsetConverter converter_open(Charmaps& charmaps, const char* target, const char* source);
// The table half of converter_open: reads the character-map file at path, or the built-in
// map of that file name when there is no such file (invalid converter when neither is).
CharsetConverter converter_open_charmap(Charmaps& charmaps, const char* path);
// Same contract as iconv(); with a table, returns the number of input bytes consumed.
std::size_t converter_convert(CharsetConverter c, char** in, std::size_t* in_left,
                              char** out, std::size_t* out_left);
CharsetConverter converter_close(Charmaps& charmaps, CharsetConverter c);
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
