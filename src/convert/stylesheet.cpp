// The style sheet: each paragraph style's number, name and outline level. A style is a
// heading when its name is "heading N" in any letter case, or when it has an outline level.
#include "convert/stylesheet.h"

#include <string>
#include <unordered_map>

#include "convert/handlers.h"
#include "convert/words.h"
#include "reader/word.h"

namespace {

std::unordered_map<std::int32_t, int> heading_levels;  // only the styles that are headings

constexpr int deepest_heading = 6;

// "heading N" in any letter case, with N from 1 to 9; the level, or 0.
int level_from_name(const std::string& name) {
  static const char prefix[] = "heading ";
  std::size_t start = name.find_first_not_of(' ');
  if (start == std::string::npos || name.size() - start != sizeof prefix) return 0;
  for (std::size_t i = 0; i + 1 < sizeof prefix; ++i) {
    char c = name[start + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return 0;
  }
  char digit = name[start + sizeof prefix - 1];
  if (digit < '1' || digit > '9') return 0;
  return digit - '0';
}

// One style group: {\sN ... name;} or {\*\csN ... name;}. Character and table styles
// are no paragraph styles and are passed over.
void read_style(const Word* first) {
  std::int32_t number = 0;
  int outline = 0;
  std::string name;
  bool name_ended = false;
  for (const Word* w = first; w != nullptr; w = w->next) {
    const char* s = word_text(w);
    if (s == nullptr) continue;
    ControlWordParts word;
    if (split_control_word(s, word)) {
      if (word.is("cs") || word.is("ts") || word.is("ds")) return;
      if (word.is("s")) number = word.param;
      if (word.is("outlinelevel")) outline = outline_heading_level(word.param);
      continue;
    }
    if (s[0] == '\\' || name_ended) continue;
    for (const char* p = s; *p != '\0' && !name_ended; ++p) {
      if (*p == ';') {
        name_ended = true;
      } else if (name.size() < 64) {
        name.push_back(*p);
      }
    }
  }
  int level = level_from_name(name);
  if (level == 0) level = outline;
  if (level >= 1 && level <= deepest_heading) heading_levels[number] = level;
}

}  // namespace

int outline_heading_level(std::int32_t outline_level) {
  if (outline_level < 0 || outline_level >= deepest_heading) return 0;
  return static_cast<int>(outline_level) + 1;
}

int style_heading_level(std::int32_t style) {
  auto found = heading_levels.find(style);
  return found == heading_levels.end() ? 0 : found->second;
}

void stylesheet_reset() { heading_levels.clear(); }

MIVRA_HANDLER(handle_stylesheet) {
  for (const Word* v = w->next; v != nullptr; v = v->next) {
    if (v->child != nullptr) read_style(v->child);
  }
  return HandlerResult::skip_rest;
}
