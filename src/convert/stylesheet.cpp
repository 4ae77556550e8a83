// The style sheet: each paragraph style's number, name and outline level. A style is a
// heading when its name is "heading N" in any letter case, or when it has an outline level.
#include "convert/stylesheet.h"

#include "convert/conversion.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/handlers.h"
#include "convert/layout.h"
#include "convert/page_geometry.h"
#include "personality/tag_args.h"
#include "personality/output.h"
#include "convert/words.h"
#include "reader/word.h"

namespace {

struct StylesheetState : FileState {
  static constexpr StateSlot slot = StateSlot::stylesheet;
  std::unordered_map<std::int32_t, int> heading_levels;  // only the styles that are headings
  std::unordered_map<std::int32_t, StyleLook> looks;     // every paragraph style
};

StylesheetState& S(Conversion& cv) { return state_of<StylesheetState>(cv); }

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
void read_style(Conversion& cv, const Word* first) {
  auto& st = S(cv);
  std::int32_t number = 0;
  int outline = 0;
  StyleLook look;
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
      std::int32_t on = word.has_param ? (word.param != 0) : 1;
      if (word.is("f") && word.has_param) look.font = word.param;
      if (word.is("fs") && word.has_param && word.param > 0 && word.param <= 3276) look.size = word.param;
      if (word.is("b")) look.bold = on;
      if (word.is("i")) look.italic = on;
      if (word.is("sb") && word.has_param) look.before = word.param;
      if (word.is("sa") && word.has_param) look.after = word.param;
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
  st.looks[number] = look;
  int level = level_from_name(name);
  if (level == 0) level = outline;
  if (level >= 1 && level <= deepest_heading) st.heading_levels[number] = level;
}

}  // namespace

int outline_heading_level(std::int32_t outline_level) {
  if (outline_level < 0 || outline_level >= deepest_heading) return 0;
  return static_cast<int>(outline_level) + 1;
}

int style_heading_level(Conversion& cv, std::int32_t style) {
  auto& st = S(cv);
  auto found = st.heading_levels.find(style);
  return found == st.heading_levels.end() ? 0 : found->second;
}

const StyleLook* style_look(Conversion& cv, std::int32_t style) {
  auto& st = S(cv);
  auto found = st.looks.find(style);
  return found == st.looks.end() ? nullptr : &found->second;
}

void write_style_rules(Conversion& cv, std::int32_t default_size) {
  const bool page = tag_is_set(cv.output, tag_page_style);
  if (!tag_is_set(cv.output, tag_style_sheet_begin)) {
    if (page) write_tag_numbered(cv.output, tag_page_style, page_style_arguments(cv));
    return;
  }
  write_tag(cv.output, tag_style_sheet_begin);
  if (page) write_tag_numbered(cv.output, tag_page_style, page_style_arguments(cv));
  std::vector<std::int32_t> styles;
  for (const auto& heading : S(cv).heading_levels) styles.push_back(heading.first);
  std::sort(styles.begin(), styles.end());
  for (std::int32_t style : styles) {
    const StyleLook* look = style_look(cv, style);
    if (look == nullptr) continue;
    std::int32_t size = look->size > 0 ? look->size : default_size;
    std::string rule = tag_text(cv.output, tag_layout_font_size, {twips_to_points(size * 10).c_str()});
    rule += tag_text(cv.output, look->bold == 1 ? tag_layout_bold : tag_layout_not_bold);
    if (look->italic == 1) rule += tag_text(cv.output, tag_layout_italic);
    if (look->before > 0) rule += tag_text(cv.output, tag_layout_space_before, {twips_to_points(look->before).c_str()});
    if (look->after > 0) rule += tag_text(cv.output, tag_layout_space_after, {twips_to_points(look->after).c_str()});
    write_tag(cv.output, tag_style_rule, {std::to_string(style).c_str(), rule.c_str()});
  }
  write_tag(cv.output, tag_style_sheet_end);
}

void stylesheet_reset(Conversion& cv) {
  auto& st = S(cv);
  st.heading_levels.clear();
  st.looks.clear();
}

MIVRA_HANDLER(handle_stylesheet) {
  for (const Word* v = w->next; v != nullptr; v = v->next) {
    if (v->child != nullptr) read_style(cv, v->child);
  }
  return HandlerResult::skip_rest;
}

FileState* make_state_stylesheet() { return new StylesheetState(); }
