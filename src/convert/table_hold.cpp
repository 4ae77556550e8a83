#include "convert/table_hold.h"

#include "convert/conversion.h"

#include <cstddef>
#include <string>

#include "personality/output.h"

namespace {

constexpr std::size_t unset = static_cast<std::size_t>(-1);

struct HeldTable {
  bool active = false;
  std::string text;                 // the table's output so far
  std::string* previous = nullptr;  // the output target the table was taken from
  std::size_t header_cells_end = unset;  // offset of the first row's end tag
  std::size_t header_end = unset;        // offset just past it
  std::int32_t header_cells = 0;
  std::int32_t cells_in_row = 0;
  std::int32_t widest = 0;
};

struct TableHoldState : FileState {
  static constexpr StateSlot slot = StateSlot::table_hold;
  HeldTable held;
};

TableHoldState& S(Conversion& cv) { return state_of<TableHoldState>(cv); }

void write_held(Conversion& cv, std::size_t from, std::size_t to) {
  if (to > from) out_write_markup(cv.output, S(cv).held.text.data() + from, to - from);
}

}  // namespace

void hold_table_begin(Conversion& cv) {
  if (S(cv).held.active || !tag_is_set(cv.output, tag_table_rule_cell)) return;
  S(cv).held = HeldTable{};
  S(cv).held.active = true;
  S(cv).held.previous = out_divert(cv.output, &S(cv).held.text);
}

bool table_is_held(Conversion& cv) { return S(cv).held.active; }

void held_cell_opened(Conversion& cv) {
  if (!S(cv).held.active) return;
  if (S(cv).held.cells_in_row < INT32_MAX) ++S(cv).held.cells_in_row;
  if (S(cv).held.cells_in_row > S(cv).held.widest) S(cv).held.widest = S(cv).held.cells_in_row;
}

void held_first_row_closing(Conversion& cv) {
  if (!S(cv).held.active) return;
  out_flush(cv.output);
  S(cv).held.header_cells_end = S(cv).held.text.size();
  S(cv).held.header_cells = S(cv).held.cells_in_row;
}

void held_row_ended(Conversion& cv, bool first_row) {
  if (!S(cv).held.active) return;
  if (first_row) {
    out_flush(cv.output);
    S(cv).held.header_end = S(cv).held.text.size();
  }
  S(cv).held.cells_in_row = 0;
}

void hold_table_end(Conversion& cv) {
  if (!S(cv).held.active) return;
  S(cv).held.active = false;
  // Output that was taken elsewhere in between (and not given back) is given back after.
  std::string* current = out_divert(cv.output, S(cv).held.previous);
  std::size_t size = S(cv).held.text.size();
  if (S(cv).held.header_end == unset || S(cv).held.header_cells_end > S(cv).held.header_end) {
    write_held(cv, 0, size);
  } else {
    write_held(cv, 0, S(cv).held.header_cells_end);
    for (std::int32_t i = S(cv).held.header_cells; i < S(cv).held.widest; ++i) {
      write_tag(cv.output, tag_table_cell_begin);
      write_tag(cv.output, tag_table_cell_end);
    }
    write_held(cv, S(cv).held.header_cells_end, S(cv).held.header_end);
    for (std::int32_t i = 0; i < S(cv).held.widest; ++i) write_tag(cv.output, tag_table_rule_cell);
    write_tag(cv.output, tag_table_rule_end);
    write_held(cv, S(cv).held.header_end, size);
  }
  if (current != &S(cv).held.text) out_divert(cv.output, current);
  S(cv).held = HeldTable{};
}
