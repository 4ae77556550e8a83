// Lists: Word's list tables and the older paragraph numbering, and the list tags.
#pragma once

#include <cstdint>
#include <vector>

// The older paragraph numbering of a paragraph ({\pn ...}).
struct OldNumbering {
  bool active = false;
  int level = 0;  // 0 is the outermost
  bool numbered = false;
  char style = '1';
  std::int32_t start = 1;
};

// What a list paragraph is: which list, how deep, how it is numbered.
struct ListItem {
  std::int32_t key = 0;  // the list override number; numbering of its own for \pn lists
  int level = 0;         // 0 is the outermost
  bool numbered = false;
  char style = '1';  // 1, a, A, i or I
  std::int32_t start = 1;
};

// The list paragraph that \lsN, \ilvlN and the paragraph numbering describe; false when
// the paragraph is in no list.
bool resolve_list_item(std::int32_t list_override, std::int32_t level, const OldNumbering& pn,
                       ListItem& item);

// Reads a {\pn ...} group (the words after \pn) into numbering.
void read_old_numbering(const struct Word* first, OldNumbering& numbering);

// The lists open in one destination, outermost first.
struct OpenList {
  std::int32_t key;
  bool numbered;
  bool item_open;
};
using OpenLists = std::vector<OpenList>;

// Whether the personality writes lists.
bool list_tags_set();
// Ends and begins lists and items so that the item comes next at its level, and writes
// its begin tag.
void begin_list_item(OpenLists& lists, const ListItem& item);
// Ends every open item and list.
void close_lists(OpenLists& lists);
// Forgets the list tables and the item numbers (a new document).
void lists_reset();
