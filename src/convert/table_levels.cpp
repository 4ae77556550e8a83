#include "convert/table_levels.h"

#include "convert/table_hold.h"
#include "personality/output.h"

TableState& table_state(Conversion& cv) { return state_of<TableState>(cv); }

namespace {

TableState& S(Conversion& cv) { return table_state(cv); }

// The levels whose table block was closed go; true when none is left. Kept apart so that
// the common case, no table at all, costs a test.
[[gnu::noinline]] bool drop_levels(Conversion& cv) {
  auto& st = S(cv);
  while (!st.levels.empty() && !block_is_open(cv, st.levels.back().table)) st.levels.pop_back();
  return st.levels.empty();
}

}  // namespace

void drop_closed_levels(Conversion& cv) {
  if (S(cv).levels.empty() || drop_levels(cv)) hold_table_end(cv);
}

bool table_open(Conversion& cv) {
  drop_closed_levels(cv);
  return !S(cv).levels.empty();
}

bool pipe_table_cell_open(Conversion& cv) {
  if (!tag_is_set(cv.output, tag_table_rule_cell) || !table_cell_open(cv)) return false;
  return table_is_held(cv) || S(cv).levels.front().capture != nullptr;
}

bool table_cell_open(Conversion& cv) {
  auto& st = S(cv);
  drop_closed_levels(cv);
  return !st.levels.empty() && block_is_open(cv, st.levels.back().cell);
}

FileState* make_state_table() { return new TableState(); }
