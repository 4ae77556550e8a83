// Lists: the list table ({\*\listtable}), the list override table that \lsN refers to,
// the older paragraph numbering ({\pn}), the item numbers, and the list tags.
#include "convert/list.h"

#include "convert/conversion.h"

#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

#include "convert/handlers.h"
#include "convert/list_label.h"
#include "convert/words.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

constexpr int level_count = list_level_count;

struct ListDefinition {
  LevelFormats levels{};
};

// What an override changes in one level of its list.
struct LevelOverride {
  bool has_style = false;
  bool has_start = false;
  bool has_text = false;
  LevelFormat format;
};

// Stored in overrides under its \ls number; list_id names the definition in lists_by_id that it
// changes.
struct ListOverride {
  std::int32_t list_id = 0;
  std::array<LevelOverride, level_count> levels{};
};

// Tables of the file being converted plus the running item counts; lists_reset empties all three.
struct ListState : FileState {
  static constexpr StateSlot slot = StateSlot::list;
  std::unordered_map<std::int32_t, ListDefinition> lists_by_id;
  std::unordered_map<std::int32_t, ListOverride> overrides;
  // Items written so far for each list and level: numbering goes on across the paragraphs
  // between two parts of one list, and starts again below an item of an outer level.
  std::unordered_map<std::int32_t, std::array<std::int32_t, level_count>> item_counts;
};

ListState& S(Conversion& cv) { return state_of<ListState>(cv); }

// The older numbering's lists: one key for each numbering format, so that a paragraph
// numbered in another format begins a list of its own.
constexpr std::int32_t old_numbering_keys = 1024;
// Old numbering keys take the 1024 lowest int32 values, INT32_MIN to INT32_MIN + 1023, which keeps
// them apart from ordinary \ls numbers.
bool is_old_numbering_key(std::int32_t key) { return key < INT32_MIN + old_numbering_keys; }
std::int32_t old_numbering_key(const OldNumbering& pn) {
  // The texts before and after the number, the style and whether it is numbered all go into the
  // key, so a paragraph differing in any of them gets another key.
  std::size_t hash = std::hash<std::string>{}(pn.before + '\x01' + pn.after);
  hash = hash * 31 + static_cast<std::size_t>(pn.style) * 2 + (pn.numbered ? 1 : 0);
  return INT32_MIN + static_cast<std::int32_t>(hash % old_numbering_keys);
}

bool group_starts_with(const Word* group, const char* control_word) {
  if (group->child == nullptr) return false;
  const char* s = word_text(group->child);
  // The first word must be exactly the control word with no parameter: "\list" does not match a
  // group beginning "\listlevel", nor "ls" one beginning "\ls5".
  return s != nullptr && s[0] == '\\' && std::strcmp(s + 1, control_word) == 0;
}

// A group of the paragraph numbering's texts ({\pntxtb ...}): the text, which may
// begin in the group's first word ("\pntxta)"), through the words that follow; false for
// another group.
bool read_number_text(Conversion& cv, const Word* group, const char* name, bool symbol_bytes, std::string& text) {
  const char* first = group->child != nullptr ? word_text(group->child) : nullptr;
  ControlWordParts word;
  if (first == nullptr || !split_control_word(first, word) || !word.is(name)) return false;
  // The parameter's sign and digits and one delimiting space are skipped: for "\pntxta )" the text
  // begun in the first word is ")".
  const char* rest = word.name + word.name_length;
  while (*rest == '-' || (*rest >= '0' && *rest <= '9')) ++rest;
  if (*rest == ' ') ++rest;
  // The following words are read as text, then the part taken from the first word is put in front.
  text = read_group_text(cv, group->child->next, symbol_bytes);
  text.insert(0, rest);
  return true;
}

// A level without a number counts as a bullet level, so its items go into a point list.
bool is_bullet(NumberStyle style) { return style == NumberStyle::bullet || style == NumberStyle::none; }

// The words of one {\listlevel ...} group; the has_ flags tell what it sets.
LevelOverride read_level(Conversion& cv, const Word* first) {
  LevelOverride level;
  const Word* text = nullptr;
  for (const Word* w = first; w != nullptr; w = w->next) {
    // The text group is only remembered here and read after the loop, so that a \levelnfc coming
    // after it still decides whether the text is read as bullet symbol bytes.
    if (group_starts_with(w, "leveltext")) {
      text = w->child->next;
      continue;
    }
    ControlWordParts word;
    if (!split_control_word(word_text(w), word)) continue;
    // A flag word is on when it has no parameter or a non-zero one: \levellegal0 turns it off.
    bool on = !word.has_param || word.param != 0;
    if ((word.is("levelnfc") || word.is("levelnfcn")) && word.has_param) {
      level.format.style = style_of_level_format(word.param);
      level.has_style = true;
    } else if (word.is("levelstartat") && word.has_param) {
      level.format.start = word.param;
      level.has_start = true;
    } else if (word.is("levellegal")) {
      level.format.legal = on;
    } else if (word.is("levelnorestart")) {
      level.format.no_restart = on;
    }
  }
  if (text != nullptr) {
    level.format.text = read_level_text(cv, text, is_bullet(level.format.style));
    level.format.has_text = level.has_text = true;
  }
  return level;
}

void read_list(Conversion& cv, const Word* first) {
  ListDefinition list;
  std::int32_t id = 0;
  int levels = 0;
  for (const Word* w = first; w != nullptr; w = w->next) {
    if (group_starts_with(w, "listlevel")) {
      // Levels are filled in the order they come, and any beyond the ninth are ignored; only the
      // format is kept.
      if (levels < level_count) list.levels[levels++] = read_level(cv, w->child->next).format;
      continue;
    }
    ControlWordParts word;
    // The last \listid wins, and a list whose id is already known replaces the earlier definition.
    if (split_control_word(word_text(w), word) && word.is("listid")) id = word.param;
  }
  S(cv).lists_by_id[id] = list;
}

// Only style, start and text pass from one override to another; a flag set once stays set.
void merge_override(LevelOverride& into, const LevelOverride& from) {
  if (from.has_style) into.format.style = from.format.style;
  if (from.has_start) into.format.start = from.format.start;
  if (from.has_text) into.format.text = from.format.text;
  into.has_style = into.has_style || from.has_style;
  into.has_start = into.has_start || from.has_start;
  into.has_text = into.has_text || from.has_text;
}

// One {\lfolevel ...} group: a new start number, a new format, or both, for one level.
void read_override_level(Conversion& cv, const Word* first, LevelOverride& entry) {
  // A \listlevel and a bare \levelstartat in one {\lfolevel} both apply, the later one winning for
  // the start number.
  for (const Word* w = first; w != nullptr; w = w->next) {
    if (group_starts_with(w, "listlevel")) {
      merge_override(entry, read_level(cv, w->child->next));
      continue;
    }
    ControlWordParts word;
    if (split_control_word(word_text(w), word) && word.is("levelstartat") && word.has_param) {
      entry.format.start = word.param;
      entry.has_start = true;
    }
  }
}

// A later override with the same \ls number replaces the earlier one; without \ls the entry is
// stored under 0.
void read_override(Conversion& cv, const Word* first) {
  ListOverride entry;
  std::int32_t number = 0;
  int levels = 0;
  for (const Word* w = first; w != nullptr; w = w->next) {
    if (group_starts_with(w, "lfolevel")) {
      if (levels < level_count) read_override_level(cv, w->child->next, entry.levels[levels++]);
      continue;
    }
    ControlWordParts word;
    if (!split_control_word(word_text(w), word) || !word.has_param) continue;
    if (word.is("listid")) {
      entry.list_id = word.param;
    } else if (word.is("ls")) {
      number = word.param;
    } else if (word.is("levelstartat")) {
      entry.levels[0].format.start = word.param;
      entry.levels[0].has_start = true;
    }
  }
  S(cv).overrides[number] = entry;
}

int clamp_level(std::int32_t level) {
  // Levels are held to 0..8: \ilvl12 counts as level 8 and -1 as level 0.
  return level < 0 ? 0 : level >= level_count ? level_count - 1 : static_cast<int>(level);
}

// A list paragraph whose list the tables lack: an item all the same, numbered as its
// \listtext shows (when that holds a letter or digit), a bullet otherwise.
void item_without_table(std::int32_t list_override, std::int32_t level, const std::string* marker,
                        ListItem& item) {
  // The \ls number stays the key, so consecutive paragraphs with the same number share one open
  // list.
  item.key = list_override;
  item.level = clamp_level(level);
  item.numbered = false;
  // Every level is a bullet level, so gap levels opened above this item are point lists.
  for (LevelFormat& format : item.levels) format.style = NumberStyle::bullet;
  if (marker == nullptr) return;
  // Any ASCII letter or digit makes the item numbered with the marker as its label ("3." or "a)");
  // otherwise the marker is turned into a bullet.
  for (char c : *marker) {
    bool ascii_alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (ascii_alnum) item.numbered = true;
  }
  item.fixed_label = item.numbered ? *marker : bullet_text(*marker);
  while (!item.fixed_label.empty() && item.fixed_label.back() == ' ') item.fixed_label.pop_back();
  while (!item.fixed_label.empty() && item.fixed_label.front() == ' ') item.fixed_label.erase(0, 1);
  // Spaces are trimmed from both ends; a marker of spaces alone leaves no fixed label.
  item.has_fixed_label = !item.fixed_label.empty();
}

void write_indent(Conversion& cv, std::size_t depth) {
  if (!tag_is_set(cv.output, tag_list_indent)) return;
  // Depth 1 writes no indent tag and depth 3 writes two.
  for (std::size_t i = 1; i < depth; ++i) write_tag(cv.output, tag_list_indent);
}

// Ending an item that is not open writes nothing, so callers may end the item of a list that holds
// none.
void end_item(Conversion& cv, OpenList& list) {
  if (!list.item_open) return;
  write_tag(cv.output, list.numbered ? tag_numericlist_item_end : tag_pointlist_item_end);
  list.item_open = false;
}

// The caller must make sure at least one list is open.
void close_innermost(Conversion& cv, OpenLists& lists) {
  end_item(cv, lists.back());
  write_tag(cv.output, lists.back().numbered ? tag_numericlist_end : tag_pointlist_end);
  lists.pop_back();
}

// The number of the level's last item (its start before the first): a number past the
// largest one stays at the largest.
std::int64_t level_number(const LevelFormat& format, std::int32_t count) {
  // A count of 0, before the first item, gives the start itself: start 5 after 3 items gives 7;
  // the sum is taken in 64 bits so that a start near INT32_MAX cannot overflow.
  std::int64_t number = std::int64_t{format.start} + (count > 0 ? count : 1) - 1;
  return number > INT32_MAX ? INT32_MAX : number;
}

void open_list(Conversion& cv, OpenLists& lists, std::int32_t key, const LevelFormat& format, bool numbered,
               std::int64_t first_number) {
  if (numbered) {
    char type[2] = {list_type_letter(format.style), '\0'};
    write_tag(cv.output, tag_numericlist_begin, {std::to_string(first_number).c_str(), type});
  } else {
    write_tag(cv.output, tag_pointlist_begin);
  }
  // The new list holds no open item yet.
  lists.push_back({key, numbered, false});
}

// The levels between the open lists and a deeper item: each opens its list and an item
// without text or label that holds the next.
void open_gap_levels(Conversion& cv, OpenLists& lists, const ListItem& item, std::size_t depth,
                     const std::array<std::int32_t, level_count>& counts) {
  // Opens lists until one short of the item's depth: with no list open and an item at level 2,
  // levels 0 and 1 are opened here and the caller opens level 2.
  while (lists.size() + 1 < depth) {
    const LevelFormat& format = item.levels[lists.size()];
    // A fixed label makes every gap level a point list.
    bool numbered = !item.has_fixed_label && !is_bullet(format.style);
    open_list(cv, lists, item.key, format, numbered, level_number(format, counts[lists.size()]));
    // Without the gap item tag the gap list holds no item, and item_open stays false so end_item
    // writes nothing for it.
    if (tag_is_set(cv.output, tag_list_gap_item_begin)) {
      write_indent(cv, lists.size());
      write_tag(cv.output, tag_list_gap_item_begin);
      lists.back().item_open = true;
    }
  }
}

void write_item_begin(Conversion& cv, const ListItem& item, std::int64_t number, const std::string& label) {
  std::string decimal = std::to_string(number);
  if (!item.numbered) {
    if (tag_is_set(cv.output, tag_pointlist_item_label))
      write_tag(cv.output, tag_pointlist_item_label, {label_output_text(cv, label).c_str()});
    else
      write_tag(cv.output, tag_pointlist_item_begin);
  } else if (tag_is_set(cv.output, tag_numericlist_item_label) && label != decimal + ".") {
    write_tag(cv.output, tag_numericlist_item_label, {label_output_text(cv, label).c_str()});
  } else {
    write_tag(cv.output, tag_numericlist_item_begin, {decimal.c_str()});
  }
}

}  // namespace

bool resolve_list_item(Conversion& cv, std::int32_t list_override, std::int32_t level, const OldNumbering& pn,
                       const std::string* marker, ListItem& item) {
  // A paragraph without a list override looks nothing up and goes on to the older numbering.
  auto found = list_override != no_list_override ? S(cv).overrides.find(list_override) : S(cv).overrides.end();
  const ListDefinition* list = nullptr;
  if (found != S(cv).overrides.end()) {
    auto definition = S(cv).lists_by_id.find(found->second.list_id);
    if (definition != S(cv).lists_by_id.end()) list = &definition->second;
  }
  // A paragraph naming an \ls that the tables lack is still an item, except \ls0 without a marker,
  // which falls through to the older numbering.
  if (list == nullptr && list_override != no_list_override && (list_override != 0 || marker != nullptr)) {
    item_without_table(list_override, level, marker, item);
    return true;
  }
  if (list == nullptr) {
    // With no list and no older numbering the paragraph is not a list item.
    if (!pn.active) return false;
    item.key = old_numbering_key(pn);
    item.level = pn.level;
    item.numbered = pn.numbered;
    LevelFormat& format = item.levels[static_cast<std::size_t>(pn.level)];
    format.style = pn.numbered ? pn.style : NumberStyle::bullet;
    format.start = pn.start;
    format.has_text = true;
    format.text = pn.before;
    // The byte level + 1 stands for the level's own number in the text: at level 0, "(" + byte 1 +
    // ")" shows "(3)" for the third item.
    if (pn.numbered) format.text += static_cast<char>(pn.level + 1);
    format.text += pn.after;
    return true;
  }
  int index = clamp_level(level);
  item.levels = list->levels;
  // found is valid here, since list is only set when the override was found.
  const ListOverride& entry = found->second;
  for (std::size_t i = 0; i < level_count; ++i) {
    const LevelOverride& change = entry.levels[i];
    LevelFormat& format = item.levels[i];
    if (change.has_style) format.style = change.format.style;
    if (change.has_start) format.start = change.format.start;
    if (change.has_text) format.text = change.format.text, format.has_text = true;
  }
  item.key = list_override;
  item.level = index;
  // Whether the item is numbered follows the style of its own level after the overrides.
  item.numbered = !is_bullet(item.levels[static_cast<std::size_t>(index)].style);
  return true;
}

void read_old_numbering(Conversion& cv, const Word* first, OldNumbering& numbering) {
  // Each {\pn} group starts from fresh defaults and replaces what an earlier one set.
  numbering = OldNumbering{};
  numbering.active = true;
  numbering.numbered = true;
  const Word* before = nullptr;
  const Word* after = nullptr;
  for (const Word* w = first; w != nullptr; w = w->next) {
    // A group has no text of its own; these calls only find which group it is, and the texts are
    // read after the loop, once \pnlvlblt has settled whether they are bullet symbol bytes.
    if (word_text(w) == nullptr) {
      std::string unused;
      if (read_number_text(cv, w, "pntxtb", false, unused)) before = w;
      if (read_number_text(cv, w, "pntxta", false, unused)) after = w;
      continue;
    }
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
      // \pnlvl counts from 1: \pnlvl1 is level 0, \pnlvl9 level 8, anything below 1 level 0 and
      // anything above 9 level 8.
      numbering.level = word.param < 1 ? 0 : word.param > level_count ? level_count - 1 : word.param - 1;
    } else if (word.is("pndec")) {
      numbering.style = NumberStyle::decimal;
    } else if (word.is("pnucltr")) {
      numbering.style = NumberStyle::upper_letter;
    } else if (word.is("pnlcltr")) {
      numbering.style = NumberStyle::lower_letter;
    } else if (word.is("pnucrm")) {
      numbering.style = NumberStyle::upper_roman;
    } else if (word.is("pnlcrm")) {
      numbering.style = NumberStyle::lower_roman;
    } else if (word.is("pnord")) {
      numbering.style = NumberStyle::ordinal;
    } else if (word.is("pnstart") && word.has_param) {
      numbering.start = word.param;
    }
  }
  if (before != nullptr) read_number_text(cv, before, "pntxtb", !numbering.numbered, numbering.before);
  if (after != nullptr) read_number_text(cv, after, "pntxta", false, numbering.after);
  // A bullet's text becomes its bullet, after the before-text was read as symbol bytes.
  if (!numbering.numbered) numbering.before = bullet_text(numbering.before);
}

std::string read_marker_text(Conversion& cv, const Word* first) { return read_group_text(cv, first, false); }

bool list_tags_set(Conversion& cv) {
  return tag_is_set(cv.output, tag_pointlist_item_begin) || tag_is_set(cv.output, tag_numericlist_item_begin) ||
         tag_is_set(cv.output, tag_pointlist_begin) || tag_is_set(cv.output, tag_numericlist_begin) ||
         tag_is_set(cv.output, tag_pointlist_item_label) || tag_is_set(cv.output, tag_numericlist_item_label);
}

void begin_list_item(Conversion& cv, OpenLists& lists, const ListItem& item) {
  auto& st = S(cv);
  std::size_t depth = static_cast<std::size_t>(item.level) + 1;
  while (lists.size() > depth) close_innermost(cv, lists);
  // At its own depth, a list of another key or of the other kind (numbered or not) ends so that a
  // new one opens.
  if (lists.size() == depth &&
      (lists.back().key != item.key || lists.back().numbered != item.numbered))
    close_innermost(cv, lists);
  // The older numbering counts again in each list it opens.
  if (is_old_numbering_key(item.key) && lists.size() < depth) st.item_counts.erase(item.key);

  // A key seen for the first time gets counts of zero for every level.
  auto& counts = st.item_counts[item.key];
  int level = item.level;
  // Deeper levels count again from their start unless marked no_restart: after items 1.1 and 1.2,
  // a level-0 item makes the next level-1 item 2.1.
  for (int deeper = level + 1; deeper < level_count; ++deeper)
    if (!item.levels[static_cast<std::size_t>(deeper)].no_restart) counts[deeper] = 0;
  // The count stops at INT32_MAX instead of overflowing.
  if (counts[level] < INT32_MAX) ++counts[level];
  LevelNumbers numbers{};
  // Every level up to this one gets the number of its last item: counts {2, 3} with starts of 1
  // give {2, 3}, which the level text may show as "2.3".
  for (int i = 0; i <= level; ++i)
    numbers[static_cast<std::size_t>(i)] = level_number(item.levels[static_cast<std::size_t>(i)], counts[i]);
  std::int64_t number = numbers[static_cast<std::size_t>(level)];
  std::string label = item.has_fixed_label ? item.fixed_label : item_label(item.levels, level, numbers);

  open_gap_levels(cv, lists, item, depth, counts);
  // At its depth an open list takes the item after ending the one before; otherwise the item's own
  // list opens, beginning at its number.
  if (lists.size() == depth)
    end_item(cv, lists.back());
  else
    open_list(cv, lists, item.key, item.levels[static_cast<std::size_t>(level)], item.numbered, number);
  write_indent(cv, depth);
  write_item_begin(cv, item, number, label);
  lists.back().item_open = true;
}

void close_lists(Conversion& cv, OpenLists& lists) {
  while (!lists.empty()) close_innermost(cv, lists);
}

void lists_reset(Conversion& cv) {
  auto& st = S(cv);
  st.lists_by_id.clear();
  st.overrides.clear();
  st.item_counts.clear();
}

// Each {\list} group after the \listtable word is read into lists_by_id; skip_rest leaves nothing
// of the table to the rest of the walk.
MIVRA_HANDLER(handle_listtable) {
  for (const Word* v = w->next; v != nullptr; v = v->next)
    if (group_starts_with(v, "list")) read_list(cv, v->child->next);
  return HandlerResult::skip_rest;
}

// Each {\listoverride} group is read into overrides under its \ls number, the rest of the table
// skipped as above.
MIVRA_HANDLER(handle_listoverridetable) {
  for (const Word* v = w->next; v != nullptr; v = v->next)
    if (group_starts_with(v, "listoverride")) read_override(cv, v->child->next);
  return HandlerResult::skip_rest;
}

FileState* make_state_list() { return new ListState(); }
