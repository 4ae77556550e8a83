#include "charset/font_family.h"

#include <cstring>

namespace {

bool contains_word(const std::string& lower, const char* part) {
  return lower.find(part) != std::string::npos;
}

// The family a font's name tells: well-known faces and the words that name a kind.
const char* family_by_name(const std::string& name) {
  std::string lower;
  for (std::size_t i = 0; i < name.size() && i < 128; ++i) {
    char c = name[i];
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  static const char* const monospace[] = {"courier", "mono", "consolas", "console", "menlo",
                                          "monaco", "typewriter", "fixedsys", "terminal",
                                          "ocr", "andale", "ms gothic"};
  for (const char* part : monospace)
    if (contains_word(lower, part)) return "monospace";
  static const char* const cursive[] = {"script", "comic", "brush", "hand", "chancery",
                                        "cursive", "mistral", "segoe print", "kristen"};
  for (const char* part : cursive)
    if (contains_word(lower, part)) return "cursive";
  if (contains_word(lower, "sans") || contains_word(lower, "gothic")) return "sans-serif";
  static const char* const serif[] = {"times", "roman", "serif", "georgia", "garamond",
                                      "cambria", "book", "palatino", "century", "bodoni",
                                      "baskerville", "caslon", "minion", "mincho", "song",
                                      "ming", "batang", "symbol", "constantia", "didot",
                                      "charter", "bembo", "perpetua", "goudy", "rockwell",
                                      "schoolbook", "cochin", "sylfaen", "sabon", "utopia"};
  for (const char* part : serif)
    if (contains_word(lower, part)) return "serif";
  static const char* const fantasy[] = {"impact", "jokerman", "chiller", "papyrus",
                                        "stencil", "fantasy"};
  for (const char* part : fantasy)
    if (contains_word(lower, part)) return "fantasy";
  return "sans-serif";
}

}  // namespace

const char* generic_font_family(FontFamilyWord family, bool fixed_pitch, const std::string& name) {
  if (fixed_pitch) return "monospace";
  switch (family) {
    case FontFamilyWord::roman: return "serif";
    case FontFamilyWord::swiss: return "sans-serif";
    case FontFamilyWord::modern: return "monospace";
    case FontFamilyWord::script: return "cursive";
    case FontFamilyWord::decor: return "fantasy";
    default: return family_by_name(name);
  }
}

FontFamilyWord font_family_word(const char* name) {
  static const struct {
    const char* word;
    FontFamilyWord family;
  } words[] = {{"froman", FontFamilyWord::roman},   {"fswiss", FontFamilyWord::swiss},
               {"fmodern", FontFamilyWord::modern}, {"fscript", FontFamilyWord::script},
               {"fdecor", FontFamilyWord::decor},   {"ftech", FontFamilyWord::tech},
               {"fnil", FontFamilyWord::nil}};
  for (const auto& w : words)
    if (std::strcmp(name, w.word) == 0) return w.family;
  return FontFamilyWord::none;
}
