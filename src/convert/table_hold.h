// A pipe table (a personality with the header rule tags) is held in memory until it
// ends, so that its first row, the header, can be widened to the widest row's count of
// cells and the rule under it written with that many: a pipe table drops the cells beyond
// the header's.
#pragma once

struct Conversion;

#include <cstdint>

// Starts holding the output of a top-level table, when the personality sets the rule.
void hold_table_begin(Conversion& cv);
bool table_is_held(Conversion& cv);
void held_cell_opened(Conversion& cv);
// Before the first row's end tag, once its cells have ended; after its end tag.
void held_first_row_closing(Conversion& cv);
void held_row_ended(Conversion& cv, bool first_row);
// Writes the held table (widened first row, the rule, the other rows) where the output
// went before it; nothing when no table is held.
void hold_table_end(Conversion& cv);
