/*
 * Picks a generic family name (serif, sans-serif, monospace, cursive or fantasy) and the
 * metric-compatible free faces for a document font. generic_font_family tries, in order: an exact
 * match of the normalised face name in known_faces, the fixed-pitch flag, the font-table family
 * word, and finally substring guesses on the name. metric_compatible_fonts uses the same
 * exact-match table. font_family_word turns a family control word into the FontFamilyWord that
 * generic_font_family takes. Every lookup is a linear scan of a constant table, and no state is
 * kept between calls.
 */
#include "charset/font_family.h"

#include <cstring>

namespace {

// A face known by name: its generic family and the free faces with its metrics.
struct KnownFace {
  const char* name;  // in lower case
  const char* generic;
  // Holds at most three names, ended by nullptr; a face with none has just {nullptr}.
  const char* compatible[4];
};

// Entries are found only by exact comparison with face_key, so each name must be in lower case and
// carry no script suffix.
const KnownFace known_faces[] = {
    {"arial", "sans-serif", {"Liberation Sans", "Arimo", nullptr}},
    {"arial narrow", "sans-serif", {"Liberation Sans Narrow", nullptr}},
    {"helvetica", "sans-serif", {"Liberation Sans", "Arimo", "Nimbus Sans", nullptr}},
    {"helvetica neue", "sans-serif", {nullptr}},
    {"calibri", "sans-serif", {"Carlito", nullptr}},
    {"verdana", "sans-serif", {nullptr}},
    {"tahoma", "sans-serif", {nullptr}},
    {"segoe ui", "sans-serif", {nullptr}},
    {"trebuchet ms", "sans-serif", {nullptr}},
    {"century gothic", "sans-serif", {"URW Gothic", nullptr}},
    {"avant garde", "sans-serif", {"URW Gothic", nullptr}},
    {"itc avant garde gothic", "sans-serif", {"URW Gothic", nullptr}},
    {"times new roman", "serif", {"Liberation Serif", "Tinos", nullptr}},
    {"times", "serif", {"Liberation Serif", "Tinos", "Nimbus Roman", nullptr}},
    {"cambria", "serif", {"Caladea", nullptr}},
    {"georgia", "serif", {"Gelasio", nullptr}},
    {"palatino", "serif", {"P052", nullptr}},
    {"palatino linotype", "serif", {"P052", nullptr}},
    {"book antiqua", "serif", {"P052", nullptr}},
    {"bookman old style", "serif", {"URW Bookman", nullptr}},
    {"bookman", "serif", {"URW Bookman", nullptr}},
    {"century schoolbook", "serif", {"C059", nullptr}},
    {"new century schoolbook", "serif", {"C059", nullptr}},
    {"garamond", "serif", {nullptr}},
    {"courier new", "monospace", {"Liberation Mono", "Cousine", nullptr}},
    {"courier", "monospace", {"Liberation Mono", "Cousine", "Nimbus Mono PS", nullptr}},
    {"consolas", "monospace", {nullptr}},
    {"lucida console", "monospace", {nullptr}},
    {"comic sans ms", "cursive", {nullptr}},
    {"zapf chancery", "cursive", {"Z003", nullptr}},
};

// The name in lower case, without the character-set suffix Word adds to a face it
// declares once for each script ("Arial CE", "Times New Roman Cyr", "Calibri (Arabic)").
std::string face_key(const std::string& name) {
  std::string lower;
  // Only ASCII letters are lowered, and only the first 128 characters are kept.
  for (std::size_t i = 0; i < name.size() && i < 128; ++i) {
    char c = name[i];
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  while (!lower.empty() && lower.back() == ' ') lower.pop_back();
  static const char* const suffixes[] = {" ce", " cyr", " greek", " tur", " baltic", " (hebrew)", " (arabic)",
                                         " (vietnamese)", " (thai)"};
  for (const char* suffix : suffixes) {
    std::size_t length = std::strlen(suffix);
    if (lower.size() > length && lower.compare(lower.size() - length, length, suffix) == 0) {
      lower.resize(lower.size() - length);
      break;
    }
  }
  return lower;
}

const KnownFace* known_face(const std::string& name) {
  std::string key = face_key(name);
  for (const KnownFace& face : known_faces)
    if (key == face.name) return &face;
  return nullptr;
}

// Matches anywhere in the name, not only whole words: 'book' is found inside 'bookman'.
bool contains_word(const std::string& lower, const char* part) {
  return lower.find(part) != std::string::npos;
}

// The family a font's name tells: well-known faces and the words that name a kind.
const char* family_by_name(const std::string& name) {
  // Unlike face_key, this keeps trailing spaces and script suffixes; they do not stop a substring
  // from matching.
  std::string lower;
  for (std::size_t i = 0; i < name.size() && i < 128; ++i) {
    char c = name[i];
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  static const char* const monospace[] = {"courier", "mono", "consolas", "console", "menlo",
                                          "monaco", "typewriter", "fixedsys", "terminal",
                                          "ocr", "andale", "ms gothic"};
  // The order of the groups settles names that match several. Monospace comes first, so 'MS
  // Gothic' is monospace before 'gothic' is tested. Cursive precedes sans, so 'Comic Sans MS' is
  // cursive. 'gothic' precedes serif, so 'Franklin Gothic Book' is sans-serif despite 'book'.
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
  // A name that matches nothing, the empty name included, counts as sans-serif.
  return "sans-serif";
}

}  // namespace

const char* generic_font_family(FontFamilyWord family, bool fixed_pitch, const std::string& name) {
  // A known face outranks both the pitch flag and the family word, so 'Courier New' declared
  // \fswiss still comes out monospace.
  if (const KnownFace* face = known_face(name)) return face->generic;
  if (fixed_pitch) return "monospace";
  switch (family) {
    case FontFamilyWord::roman: return "serif";
    case FontFamilyWord::swiss: return "sans-serif";
    case FontFamilyWord::modern: return "monospace";
    case FontFamilyWord::script: return "cursive";
    case FontFamilyWord::decor: return "fantasy";
    // tech, nil and none give no shape, so the name alone decides.
    default: return family_by_name(name);
  }
}

const char* const* metric_compatible_fonts(const std::string& name) {
  // Never returns nullptr: an unknown face gets a list holding only the terminator.
  static const char* const none[] = {nullptr};
  const KnownFace* face = known_face(name);
  return face != nullptr ? face->compatible : none;
}

FontFamilyWord font_family_word(const char* name) {
  static const struct {
    const char* word;
    FontFamilyWord family;
  } words[] = {{"froman", FontFamilyWord::roman},   {"fswiss", FontFamilyWord::swiss},
               {"fmodern", FontFamilyWord::modern}, {"fscript", FontFamilyWord::script},
               {"fdecor", FontFamilyWord::decor},   {"ftech", FontFamilyWord::tech},
               {"fnil", FontFamilyWord::nil}};
  // Words are compared exactly, case included and without a backslash. name must not be null, and
  // any word not listed gives none.
  for (const auto& w : words)
    if (std::strcmp(name, w.word) == 0) return w.family;
  return FontFamilyWord::none;
}
