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
  auto& st = S(cv);
  if (st.held.active || !tag_is_set(cv.output, tag_table_rule_cell)) return;
  st.held = HeldTable{};
  st.held.active = true;
  st.held.previous = out_divert(cv.output, &st.held.text);
}

bool table_is_held(Conversion& cv) { return S(cv).held.active; }

void held_cell_opened(Conversion& cv) {
  auto& st = S(cv);
  if (!st.held.active) return;
  if (st.held.cells_in_row < INT32_MAX) ++st.held.cells_in_row;
  if (st.held.cells_in_row > st.held.widest) st.held.widest = st.held.cells_in_row;
}

void held_first_row_closing(Conversion& cv) {
  auto& st = S(cv);
  if (!st.held.active) return;
  out_flush(cv.output);
  st.held.header_cells_end = st.held.text.size();
  st.held.header_cells = st.held.cells_in_row;
}

void held_row_ended(Conversion& cv, bool first_row) {
  auto& st = S(cv);
  if (!st.held.active) return;
  if (first_row) {
    out_flush(cv.output);
    st.held.header_end = st.held.text.size();
  }
  st.held.cells_in_row = 0;
}

namespace {

// The held table goes out (hold_table_end without its test, kept apart so that the
// common case, no table held, costs a test and a return).
[[gnu::noinline]] void release_held_table(Conversion& cv) {
  auto& st = S(cv);
  st.held.active = false;
  // Output that was taken elsewhere in between (and not given back) is given back after.
  std::string* current = out_divert(cv.output, st.held.previous);
  std::size_t size = st.held.text.size();
  if (st.held.header_end == unset || st.held.header_cells_end > st.held.header_end) {
    write_held(cv, 0, size);
  } else {
    write_held(cv, 0, st.held.header_cells_end);
    for (std::int32_t i = st.held.header_cells; i < st.held.widest; ++i) {
      write_tag(cv.output, tag_table_cell_begin);
      write_tag(cv.output, tag_table_cell_end);
    }
    write_held(cv, st.held.header_cells_end, st.held.header_end);
    for (std::int32_t i = 0; i < st.held.widest; ++i) write_tag(cv.output, tag_table_rule_cell);
    write_tag(cv.output, tag_table_rule_end);
    write_held(cv, st.held.header_end, size);
  }
  if (current != &st.held.text) out_divert(cv.output, current);
  st.held = HeldTable{};
}

}  // namespace

void hold_table_end(Conversion& cv) {
  if (S(cv).held.active) release_held_table(cv);
}

FileState* make_state_table_hold() { return new TableHoldState(); }
