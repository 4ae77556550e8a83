// Face names matched without regard to case; metrics are those of the fonts the writer
// had (usWinAscent and usWinDescent of their tables), which their metric-compatible free
// fonts share.
#include "metafile/fonts.h"

#include <cctype>
#include <cstring>

#include "charset/codepage_names.h"

namespace {

struct KnownFace {
  const char* name;       // lower case
  const char* families;   // after the name itself
  double ascent, descent, average_width;
  bool width_known = false;
};

const KnownFace kFaces[] = {
    {"arial", "'Liberation Sans', Arimo, sans-serif", 0.905, 0.212, 0.441, true},
    {"helvetica", "'Liberation Sans', Arimo, sans-serif", 0.905, 0.212, 0.441, true},
    {"arial narrow", "'Liberation Sans Narrow', sans-serif", 0.905, 0.212, 0.362},
    {"times new roman", "'Liberation Serif', Tinos, serif", 0.891, 0.216, 0.401, true},
    {"times", "'Liberation Serif', Tinos, serif", 0.891, 0.216, 0.401, true},
    {"tms rmn", "'Liberation Serif', Tinos, serif", 0.891, 0.216, 0.401, true},
    {"courier new", "'Liberation Mono', Cousine, monospace", 0.833, 0.300, 0.600, true},
    {"courier", "'Liberation Mono', Cousine, monospace", 0.833, 0.300, 0.600, true},
    {"calibri", "Carlito, sans-serif", 0.952, 0.269, 0.503},
    {"cambria", "Caladea, serif", 0.950, 0.222, 0.530},
    {"symbol", "'Liberation Serif', 'DejaVu Serif', serif", 1.005, 0.220, 0.5},
    {"tahoma", "'DejaVu Sans', sans-serif", 1.000, 0.207, 0.490},
    {"verdana", "'DejaVu Sans', sans-serif", 1.005, 0.210, 0.508},
    {"segoe ui", "'DejaVu Sans', sans-serif", 1.079, 0.251, 0.480},
    {"ms sans serif", "'Liberation Sans', sans-serif", 0.922, 0.210, 0.441, true},
    {"microsoft sans serif", "'Liberation Sans', sans-serif", 0.922, 0.210, 0.441, true},
    {"ms serif", "'Liberation Serif', serif", 0.891, 0.216, 0.401, true},
    {"georgia", "'DejaVu Serif', serif", 0.917, 0.219, 0.480},
    {"trebuchet ms", "'DejaVu Sans', sans-serif", 0.939, 0.222, 0.470},
    {"comic sans ms", "cursive", 1.102, 0.287, 0.500},
    {"ms mincho", "'Noto Serif CJK JP', serif", 0.859, 0.141, 0.5},
    {"ms pmincho", "'Noto Serif CJK JP', serif", 0.859, 0.141, 0.5},
    {"ms gothic", "'Noto Sans CJK JP', sans-serif", 0.859, 0.141, 0.5},
    {"ms pgothic", "'Noto Sans CJK JP', sans-serif", 0.859, 0.141, 0.5},
    {"ms ui gothic", "'Noto Sans CJK JP', sans-serif", 0.859, 0.141, 0.5},
    {"meiryo", "'Noto Sans CJK JP', sans-serif", 1.056, 0.444, 0.5},
    {"simsun", "'Noto Serif CJK SC', serif", 0.859, 0.141, 0.5},
    {"nsimsun", "'Noto Serif CJK SC', serif", 0.859, 0.141, 0.5},
    {"simhei", "'Noto Sans CJK SC', sans-serif", 0.859, 0.141, 0.5},
    {"microsoft yahei", "'Noto Sans CJK SC', sans-serif", 1.058, 0.263, 0.5},
    {"mingliu", "'Noto Serif CJK TC', serif", 0.801, 0.199, 0.5},
    {"pmingliu", "'Noto Serif CJK TC', serif", 0.801, 0.199, 0.5},
    {"microsoft jhenghei", "'Noto Sans CJK TC', sans-serif", 1.058, 0.263, 0.5},
    {"batang", "'Noto Serif CJK KR', serif", 0.858, 0.142, 0.5},
    {"gulim", "'Noto Sans CJK KR', sans-serif", 0.858, 0.142, 0.5},
    {"dotum", "'Noto Sans CJK KR', sans-serif", 0.858, 0.142, 0.5},
    {"malgun gothic", "'Noto Sans CJK KR', sans-serif", 1.0, 0.25, 0.5},
};

// Names of CJK fonts as their own script writes them.
struct NativeName {
  const char* utf8;
  const char* ascii;
};
const NativeName kNativeNames[] = {
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", "ms mincho"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "ms pmincho"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "ms gothic"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "ms pgothic"},
    {"\xE5\xAE\x8B\xE4\xBD\x93", "simsun"},
    {"\xE9\xBB\x91\xE4\xBD\x93", "simhei"},
    {"\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", "pmingliu"},
    {"\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", "mingliu"},
    {"\xEB\xB0\x94\xED\x83\x95", "batang"},
    {"\xEA\xB5\xB4\xEB\xA6\xBC", "gulim"},
    {"\xEB\x8F\x8B\xEC\x9B\x80", "dotum"},
};

// Lowers byte by byte through unsigned char, because passing a negative char to tolower is
// undefined; under the C locale, bytes above 0x7F (UTF-8 sequences) stay as they are.
std::string lower(const std::string& s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The name kept for CSS: printable, no quotes or backslashes, at most 64 bytes.
std::string css_name(const std::string& name) {
  // Characters that could end a quoted CSS string or break the surrounding markup are dropped, not
  // escaped, so "Times\"New" becomes "TimesNew".
  std::string kept;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '\'' || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == ';' ||
        c == '{' || c == '}')
      continue;
    kept += c;
  }
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  while (!kept.empty() && kept.front() == ' ') kept.erase(0, 1);
  // A cut at 64 bytes can split a UTF-8 sequence, so trailing continuation bytes (10xxxxxx) are
  // popped and then the lead byte (11xxxxxx) before them, and the kept name never ends partway
  // through a character.
  if (kept.size() > 64) {
    kept.resize(64);
    while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.pop_back();
    if (!kept.empty() && static_cast<unsigned char>(kept.back()) >= 0xC0) kept.pop_back();
  }
  // This is empty when the name held only dropped characters or spaces.
  return kept;
}

// This is used only when no table row matches. The character set is tested first, so a CJK charset
// gives its Noto family whatever the other field says; then the family bits in the high nibble;
// then the pitch bits. For example, 0x21 has family 0x20, which no case names, and pitch 1, so it
// gets monospace.
const char* generic_family(int charset, int pitch_and_family) {
  switch (charset) {
    case 128: return "'Noto Sans CJK JP', sans-serif";
    case 129: return "'Noto Sans CJK KR', sans-serif";
    case 134: return "'Noto Sans CJK SC', sans-serif";
    case 136: return "'Noto Sans CJK TC', sans-serif";
    default: break;
  }
  switch (pitch_and_family & 0xF0) {
    case 0x10: return "'Liberation Serif', serif";
    case 0x30: return "'Liberation Mono', monospace";
    case 0x40: return "cursive";
    case 0x50: return "fantasy";
    default: break;
  }
  if ((pitch_and_family & 3) == 1) return "'Liberation Mono', monospace";
  return "'Liberation Sans', sans-serif";
}

}  // namespace

FontFace font_face(const std::string& name, int charset, int pitch_and_family) {
  FontFace face;
  const std::string kept = css_name(name);
  // This is the key used for matching; the quoted name keeps its original case.
  std::string key = lower(kept);
  // The exact UTF-8 native name, compared after css_name but not lowered, replaces the whole key,
  // so a native name with a suffix after it is not mapped.
  for (const NativeName& n : kNativeNames)
    if (kept == n.utf8) key = n.ascii;
  // "Arial Bold", "Times New Roman CE": the face of the longest known name it begins with.
  const KnownFace* known = nullptr;
  for (const KnownFace& f : kFaces) {
    // A prefix counts only at a word boundary: "arial" matches "arial bold" but not "arialmt",
    // because key[5] must be a space or the end. For "arial narrow bold", both "arial" and "arial
    // narrow" match, and the longer one wins.
    const std::size_t n = std::strlen(f.name);
    if (key.compare(0, n, f.name) == 0 && (key.size() == n || key[n] == ' ') &&
        (known == nullptr || n > std::strlen(known->name)))
      known = &f;
  }
  // An empty kept name adds nothing, so the value then starts with the table's or the generic
  // families; otherwise it reads, for example, "'Arial Bold', 'Liberation Sans', Arimo,
  // sans-serif".
  std::string families = kept.empty() ? std::string() : "'" + kept + "', ";
  if (known != nullptr) {
    face.families = families + known->families;
    face.ascent = known->ascent;
    face.descent = known->descent;
    face.average_width = known->average_width;
    // Rows written with five values leave width_known false through the member's default.
    face.width_known = known->width_known;
    // "Symbol Bold" also sets this, because it matches the "symbol" row.
    face.symbol = std::strcmp(known->name, "symbol") == 0;
  } else {
    // Unknown faces keep FontFace's default metrics, with width_known false.
    face.families = families + generic_family(charset, pitch_and_family);
  }
  return face;
}

int charset_text_code_page(int charset) {
  switch (charset) {
    // Character sets 77 and 255 are settled here, before charset_code_page is consulted.
    case 77: return 10000;  // Macintosh
    case 255: return 437;   // OEM
    default: break;
  }
  const std::int32_t page = charset_code_page(charset);
  // Any result of zero or less from charset_code_page falls back to 1252.
  return page > 0 ? page : 1252;
}
