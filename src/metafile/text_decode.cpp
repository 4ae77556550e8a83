// Code pages through the character converter (iconv, else the program's character maps);
// the Symbol font through its character map. Bytes a code page cannot read become U+FFFD,
// one for each byte, so that every code unit still has its advance.
#include "metafile/text_decode.h"

#include <cstdint>

#include "charset/codepage_names.h"

namespace {

// The first character of UTF-8 text, and its length; 0 when it is not valid.
char32_t first_utf8(const char* s, std::size_t n, std::size_t& length) {
  const auto c = static_cast<unsigned char>(s[0]);
  length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (length == 0 || length > n) return 0;
  char32_t value = length == 1 ? c : c & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) value = value << 6 | (static_cast<unsigned char>(s[k]) & 0x3Fu);
  return value;
}

// Converts bytes[at, at + n) with c; the characters it gave, or none when it failed.
std::vector<char32_t> convert(CharsetConverter c, const char* bytes, std::size_t n) {
  std::vector<char32_t> out;
  char buffer[64];
  char* in = const_cast<char*>(bytes);
  std::size_t in_left = n;
  char* o = buffer;
  std::size_t out_left = sizeof buffer;
  if (converter_convert(c, &in, &in_left, &o, &out_left) == static_cast<std::size_t>(-1) || in_left != 0)
    return out;
  const std::size_t produced = sizeof buffer - out_left;
  for (std::size_t at = 0; at < produced;) {
    std::size_t length = 0;
    const char32_t ch = first_utf8(buffer + at, produced - at, length);
    if (length == 0) return {};
    out.push_back(ch);
    at += length;
  }
  return out;
}

// Whether a lead byte of the double-byte code page begins a two-byte character.
bool lead_byte(int code_page, unsigned char b) {
  switch (code_page) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

}  // namespace

void append_utf8(char32_t c, std::string& out) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
  char buffer[8];
  const std::size_t n = encode_utf8_into(static_cast<std::int32_t>(c), buffer);
  out.append(buffer, n);
}

DecodedText decode_8bit_text(Charmaps& charmaps, const std::string& bytes, int code_page, bool symbol) {
  DecodedText text;
  CharsetConverter c = symbol ? converter_open(charmaps, "UTF-8", "SYMBOL")
                              : converter_open(charmaps, "UTF-8", code_page_source(code_page).c_str());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    std::size_t n = !symbol && lead_byte(code_page, b) && at + 1 < bytes.size() ? 2 : 1;
    std::vector<char32_t> got;
    if (b < 0x80 && !symbol) {
      got.push_back(b);
    } else if (converter_is_valid(c)) {
      got = convert(c, bytes.data() + at, n);
      if (got.empty() && n == 2) {
        n = 1;
        got = convert(c, bytes.data() + at, 1);
      }
    }
    if (got.size() != 1) got.assign(1, 0xFFFD);
    text.characters.push_back(got[0]);
    text.units.push_back(n);
    at += n;
  }
  if (converter_is_valid(c)) converter_close(charmaps, c);
  return text;
}

DecodedText decode_utf16_text(Charmaps& charmaps, const std::u16string& units, bool symbol) {
  DecodedText text;
  if (symbol) {
    std::string bytes;
    for (char16_t u : units) bytes += static_cast<char>(u >= 0xF000 && u <= 0xF0FF ? u - 0xF000 : u & 0xFF);
    bool all_symbol = true;
    for (char16_t u : units) all_symbol = all_symbol && (u < 0x100 || (u >= 0xF000 && u <= 0xF0FF));
    if (all_symbol) return decode_8bit_text(charmaps, bytes, 1252, true);
  }
  for (std::size_t at = 0; at < units.size(); ++at) {
    char32_t c = units[at];
    std::size_t n = 1;
    if (c >= 0xD800 && c <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[at + 1] - 0xDC00);
      n = 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    text.characters.push_back(c);
    text.units.push_back(n);
    at += n - 1;
  }
  return text;
}
