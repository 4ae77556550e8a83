// Lists: Word's list tables and the older paragraph numbering, and the list tags.
#pragma once

struct Conversion;

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/level_format.h"
#include "convert/number_format.h"

// The older paragraph numbering of a paragraph ({\pn ...}).
struct OldNumbering {
  bool active = false;
  int level = 0;  // 0 is the outermost
  bool numbered = false;
  NumberStyle style = NumberStyle::decimal;
  std::int32_t start = 1;
  std::string before;  // \pntxtb, in UTF-8
  std::string after;   // \pntxta
};

// What a list paragraph is: which list, how deep, how it is numbered.
struct ListItem {
  std::int32_t key = 0;  // the list override number; numbering of its own for \pn lists
  int level = 0;         // 0 is the outermost
  bool numbered = false;
  LevelFormats levels{};
  // The document's own text for the item's number (\listtext), for a list the tables lack.
  std::string fixed_label;
  bool has_fixed_label = false;
};

// The list paragraph that \lsN (list_override; no_list_override for none), \ilvlN, the
// paragraph numbering and the paragraph's \listtext (marker, in UTF-8; nullptr for none)
// describe; false when the paragraph is in no list.
constexpr std::int32_t no_list_override = INT32_MIN;
bool resolve_list_item(Conversion& cv, std::int32_t list_override, std::int32_t level, const OldNumbering& pn,
                       const std::string* marker, ListItem& item);

// Reads a {\pn ...} group (the words after \pn) into numbering.
void read_old_numbering(Conversion& cv, const struct Word* first, OldNumbering& numbering);
// The text of a {\listtext ...} or {\pntext ...} group (the words after its first), in
// UTF-8, without the tab that ends it.
std::string read_marker_text(Conversion& cv, const struct Word* first);

// The lists open in one destination, outermost first.
struct OpenList {
  std::int32_t key;
  bool numbered;
  bool item_open;
};
using OpenLists = std::vector<OpenList>;

// Whether the personality writes lists.
bool list_tags_set(Conversion& cv);
// Ends and begins lists and items so that the item comes next at its level, and writes
// its begin tag.
void begin_list_item(Conversion& cv, OpenLists& lists, const ListItem& item);
// Ends every open item and list.
void close_lists(Conversion& cv, OpenLists& lists);
// Forgets the list tables and the item numbers (a new document).
void lists_reset(Conversion& cv);
