// The characters of a metafile's text: 8-bit text in its font's code page, UTF-16 text,
// and the Symbol font's codes as the Unicode characters it draws.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "charset/converter.h"

struct DecodedText {
  std::vector<char32_t> characters;
  std::vector<std::size_t> units;  // the code units (bytes or 16-bit words) of each character
};

// bytes in code page (as charset_text_code_page gives it); symbol: map through the
// Symbol font's table instead.
DecodedText decode_8bit_text(Charmaps& charmaps, const std::string& bytes, int code_page, bool symbol);
DecodedText decode_utf16_text(Charmaps& charmaps, const std::u16string& units, bool symbol);
// The UTF-8 of a character (nothing for 0 or a value out of range).
void append_utf8(char32_t c, std::string& out);
