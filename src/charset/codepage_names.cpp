// Code-page numbers as RTF writers use them, and the names iconv or our character maps
// know them by.
#include "charset/codepage_names.h"

#include <algorithm>
#include <iterator>

namespace {

struct CodePageName {
  std::int32_t number;
  const char* source;
};

// Numbers whose "cpN" iconv does not know, sorted by number. The Mac code pages that
// iconv lacks altogether come from data/charmaps (tools/make_codepage_charmaps.py), and
// so does Mac Icelandic (10079), whose iconv table is an older one (0xA0 is not Ý there).
constexpr CodePageName exceptions[] = {
    {708, "ISO-8859-6"},          // Arabic (ASMO 708)
    {819, "ISO-8859-1"},
    {10000, "MACINTOSH"},         // Mac Roman
    {10001, "SHIFT_JIS"},         // Mac Japanese
    {10002, "BIG5"},              // Mac traditional Chinese
    {10003, "CP949"},             // Mac Korean
    {10007, "MAC-CYRILLIC"},
    {10008, "GBK"},               // Mac simplified Chinese (GB 2312)
    {10017, "MAC-UK"},            // Mac Ukrainian
    {10029, "MAC-CENTRALEUROPE"},
    {20127, "ASCII"},
    {20866, "KOI8-R"},
    {20932, "EUC-JP"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {51932, "EUC-JP"},
    {51936, "GBK"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {65001, "UTF-8"},
};

struct CharsetCodePage {
  std::int32_t charset;
  std::int32_t code_page;
};

// Sorted by character set.
constexpr CharsetCodePage charsets[] = {
    {77, 10000},   // Mac
    {128, 932},    // Shift-JIS
    {129, 949},    // Hangul
    {130, 1361},   // Johab
    {134, 936},    // GB 2312
    {136, 950},    // Big5
    {161, 1253},   // Greek
    {162, 1254},   // Turkish
    {163, 1258},   // Vietnamese
    {177, 1255},   // Hebrew
    {178, 1256},   // Arabic
    {186, 1257},   // Baltic
    {204, 1251},   // Cyrillic
    {222, 874},    // Thai
    {238, 1250},   // Central European
    {254, 437},    // PC 437
};

}  // namespace

std::string code_page_source(std::int32_t number) {
  const auto* found = std::lower_bound(
      std::begin(exceptions), std::end(exceptions), number,
      [](const CodePageName& entry, std::int32_t n) { return entry.number < n; });
  if (found != std::end(exceptions) && found->number == number) return found->source;
  return "cp" + std::to_string(number);
}

std::int32_t charset_code_page(std::int32_t charset) {
  const auto* found = std::lower_bound(
      std::begin(charsets), std::end(charsets), charset,
      [](const CharsetCodePage& entry, std::int32_t c) { return entry.charset < c; });
  return found != std::end(charsets) && found->charset == charset ? found->code_page : 0;
}
