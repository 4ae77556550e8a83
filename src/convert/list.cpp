// Lists: the list table ({\*\listtable}), the list override table that \lsN refers to,
// the older paragraph numbering ({\pn}), the item numbers, and the list tags.
#include "convert/list.h"

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>

#include "convert/handlers.h"
#include "convert/words.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

constexpr int level_count = 9;
constexpr char bullet_style = 0;  // a level without numbers

struct LevelFormat {
  char style = '1';
  std::int32_t start = 1;
};

struct ListDefinition {
  std::array<LevelFormat, level_count> levels{};
};

struct ListOverride {
  std::int32_t list_id = 0;
  std::array<bool, level_count> has_start{};
  std::array<bool, level_count> has_style{};
  std::array<LevelFormat, level_count> levels{};
};

std::unordered_map<std::int32_t, ListDefinition> lists_by_id;
std::unordered_map<std::int32_t, ListOverride> overrides;
// Items written so far for each list and level: numbering goes on across the paragraphs
// between two parts of one list, and starts again below an item of an outer level.
std::unordered_map<std::int32_t, std::array<std::int32_t, level_count>> item_counts;

constexpr std::int32_t old_numbering_key = INT32_MIN;

// \levelnfcN: the numbering style of a level.
char style_of_format(std::int32_t format) {
  switch (format) {
    case 1: return 'I';
    case 2: return 'i';
    case 3: return 'A';
    case 4: return 'a';
    case 23:
    case 255: return bullet_style;
    default: return '1';
  }
}

// The words of one {\listlevel ...} group.
LevelFormat read_level(const Word* first, bool* has_style, bool* has_start) {
  LevelFormat level;
  for (const Word* w = first; w != nullptr; w = w->next) {
    ControlWordParts word;
    if (!split_control_word(word_text(w), word) || !word.has_param) continue;
    if (word.is("levelnfc")) {
      level.style = style_of_format(word.param);
      if (has_style != nullptr) *has_style = true;
    } else if (word.is("levelstartat")) {
      level.start = word.param;
      if (has_start != nullptr) *has_start = true;
    }
  }
  return level;
}

bool group_starts_with(const Word* group, const char* control_word) {
  if (group->child == nullptr) return false;
  const char* s = word_text(group->child);
  return s != nullptr && s[0] == '\\' && std::strcmp(s + 1, control_word) == 0;
}

void read_list(const Word* first) {
  ListDefinition list;
  std::int32_t id = 0;
  int levels = 0;
  for (const Word* w = first; w != nullptr; w = w->next) {
    if (group_starts_with(w, "listlevel")) {
      if (levels < level_count) list.levels[levels++] = read_level(w->child, nullptr, nullptr);
      continue;
    }
    ControlWordParts word;
    if (split_control_word(word_text(w), word) && word.is("listid")) id = word.param;
  }
  lists_by_id[id] = list;
}

// One {\lfolevel ...} group: a new start number, a new format, or both, for one level.
void read_override_level(const Word* first, ListOverride& entry, int index) {
  for (const Word* w = first; w != nullptr; w = w->next) {
    if (group_starts_with(w, "listlevel")) {
      bool has_style = false, has_start = false;
      LevelFormat level = read_level(w->child, &has_style, &has_start);
      if (has_style) entry.levels[index].style = level.style;
      if (has_start) entry.levels[index].start = level.start;
      entry.has_style[index] = entry.has_style[index] || has_style;
      entry.has_start[index] = entry.has_start[index] || has_start;
      continue;
    }
    ControlWordParts word;
    if (split_control_word(word_text(w), word) && word.is("levelstartat") && word.has_param) {
      entry.levels[index].start = word.param;
      entry.has_start[index] = true;
    }
  }
}

void read_override(const Word* first) {
  ListOverride entry;
  std::int32_t number = 0;
  int levels = 0;
  for (const Word* w = first; w != nullptr; w = w->next) {
    if (group_starts_with(w, "lfolevel")) {
      if (levels < level_count) read_override_level(w->child->next, entry, levels++);
      continue;
    }
    ControlWordParts word;
    if (!split_control_word(word_text(w), word) || !word.has_param) continue;
    if (word.is("listid")) {
      entry.list_id = word.param;
    } else if (word.is("ls")) {
      number = word.param;
    } else if (word.is("levelstartat")) {
      entry.levels[0].start = word.param;
      entry.has_start[0] = true;
    }
  }
  overrides[number] = entry;
}

void write_indent(std::size_t depth) {
  if (!tag_is_set(tag_list_indent)) return;
  for (std::size_t i = 1; i < depth; ++i) write_tag(tag_list_indent);
}

void end_item(OpenList& list) {
  if (!list.item_open) return;
  write_tag(list.numbered ? tag_numericlist_item_end : tag_pointlist_item_end);
  list.item_open = false;
}

void close_innermost(OpenLists& lists) {
  end_item(lists.back());
  write_tag(lists.back().numbered ? tag_numericlist_end : tag_pointlist_end);
  lists.pop_back();
}

std::string decimal(std::int32_t n) { return std::to_string(n); }

}  // namespace

bool resolve_list_item(std::int32_t list_override, std::int32_t level, const OldNumbering& pn,
                       ListItem& item) {
  auto found = list_override > 0 ? overrides.find(list_override) : overrides.end();
  if (found == overrides.end() && !pn.active) {
    if (list_override <= 0) return false;
    // A list the tables lack: its paragraphs are still items, with bullets.
    item.key = list_override;
    item.level = level < 0 ? 0 : level >= level_count ? level_count - 1 : static_cast<int>(level);
    item.numbered = false;
    item.start = 1;
    return true;
  }
  if (found == overrides.end()) {
    item.key = old_numbering_key;
    item.level = pn.level;
    item.numbered = pn.numbered;
    item.style = pn.style;
    item.start = pn.start;
    return true;
  }
  int index = level < 0 ? 0 : level >= level_count ? level_count - 1 : static_cast<int>(level);
  LevelFormat format;
  auto list = lists_by_id.find(found->second.list_id);
  if (list != lists_by_id.end()) {
    format = list->second.levels[index];
  } else {
    format.style = bullet_style;  // a list the table lacks: its items are still items
  }
  const ListOverride& entry = found->second;
  if (entry.has_style[index]) format.style = entry.levels[index].style;
  if (entry.has_start[index]) format.start = entry.levels[index].start;
  item.key = list_override;
  item.level = index;
  item.numbered = format.style != bullet_style;
  item.style = item.numbered ? format.style : '1';
  item.start = format.start;
  return true;
}

void read_old_numbering(const Word* first, OldNumbering& numbering) {
  numbering = OldNumbering{};
  numbering.active = true;
  numbering.numbered = true;
  for (const Word* w = first; w != nullptr; w = w->next) {
    ControlWordParts word;
    if (!split_control_word(word_text(w), word)) continue;
    if (word.is("pnlvlblt")) {
      numbering.numbered = false;
      numbering.level = 0;
    } else if (word.is("pnlvlbody")) {
      numbering.level = 0;
    } else if (word.is("pnlvlcont")) {
      numbering.active = false;  // a paragraph that goes on after an item, without number
    } else if (word.is("pnlvl") && word.has_param) {
      numbering.level = word.param < 1 ? 0 : word.param > level_count ? level_count - 1 : word.param - 1;
    } else if (word.is("pndec")) {
      numbering.style = '1';
    } else if (word.is("pnucltr")) {
      numbering.style = 'A';
    } else if (word.is("pnlcltr")) {
      numbering.style = 'a';
    } else if (word.is("pnucrm")) {
      numbering.style = 'I';
    } else if (word.is("pnlcrm")) {
      numbering.style = 'i';
    } else if (word.is("pnstart") && word.has_param) {
      numbering.start = word.param;
    }
  }
}

bool list_tags_set() {
  return tag_is_set(tag_pointlist_item_begin) || tag_is_set(tag_numericlist_item_begin) ||
         tag_is_set(tag_pointlist_begin) || tag_is_set(tag_numericlist_begin);
}

void begin_list_item(OpenLists& lists, const ListItem& item) {
  std::size_t depth = static_cast<std::size_t>(item.level) + 1;
  if (depth > lists.size() + 1) depth = lists.size() + 1;  // a level skipped counts as the next
  while (lists.size() > depth) close_innermost(lists);
  if (lists.size() == depth &&
      (lists.back().key != item.key || lists.back().numbered != item.numbered))
    close_innermost(lists);

  auto& counts = item_counts[item.key];
  int level = static_cast<int>(depth) - 1;
  for (int deeper = level + 1; deeper < level_count; ++deeper) counts[deeper] = 0;
  // A number past the largest one stays at the largest.
  const std::int64_t next = std::int64_t{item.start} + counts[level];
  const std::int32_t number = next > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(next);
  if (counts[level] < INT32_MAX) ++counts[level];

  if (lists.size() == depth) {
    end_item(lists.back());
  } else {
    if (item.numbered) {
      char style[2] = {item.style, '\0'};
      write_tag(tag_numericlist_begin, {decimal(number).c_str(), style});
    } else {
      write_tag(tag_pointlist_begin);
    }
    lists.push_back({item.key, item.numbered, false});
  }
  write_indent(depth);
  if (item.numbered)
    write_tag(tag_numericlist_item_begin, {decimal(number).c_str()});
  else
    write_tag(tag_pointlist_item_begin);
  lists.back().item_open = true;
}

void close_lists(OpenLists& lists) {
  while (!lists.empty()) close_innermost(lists);
}

void lists_reset() {
  lists_by_id.clear();
  overrides.clear();
  item_counts.clear();
}

MIVRA_HANDLER(handle_listtable) {
  for (const Word* v = w->next; v != nullptr; v = v->next)
    if (group_starts_with(v, "list")) read_list(v->child->next);
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_listoverridetable) {
  for (const Word* v = w->next; v != nullptr; v = v->next)
    if (group_starts_with(v, "listoverride")) read_override(v->child->next);
  return HandlerResult::skip_rest;
}
