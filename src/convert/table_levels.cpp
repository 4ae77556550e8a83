#include "convert/table_levels.h"

#include "convert/table_hold.h"
#include "personality/output.h"

TableState& table_state(Conversion& cv) { return state_of<TableState>(cv); }

namespace {

TableState& S(Conversion& cv) { return table_state(cv); }

}  // namespace

void drop_closed_levels(Conversion& cv) {
  while (!S(cv).levels.empty() && !block_is_open(cv, S(cv).levels.back().table)) S(cv).levels.pop_back();
  if (S(cv).levels.empty()) hold_table_end(cv);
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
  drop_closed_levels(cv);
  return !S(cv).levels.empty() && block_is_open(cv, S(cv).levels.back().cell);
}
