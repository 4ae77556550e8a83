#include "convert/table_hold.h"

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

HeldTable held;

void write_held(std::size_t from, std::size_t to) {
  if (to > from) out_write_markup(held.text.data() + from, to - from);
}

}  // namespace

void hold_table_begin() {
  if (held.active || !tag_is_set(tag_table_rule_cell)) return;
  held = HeldTable{};
  held.active = true;
  held.previous = out_divert(&held.text);
}

bool table_is_held() { return held.active; }

void held_cell_opened() {
  if (!held.active) return;
  if (held.cells_in_row < INT32_MAX) ++held.cells_in_row;
  if (held.cells_in_row > held.widest) held.widest = held.cells_in_row;
}

void held_first_row_closing() {
  if (!held.active) return;
  out_flush();
  held.header_cells_end = held.text.size();
  held.header_cells = held.cells_in_row;
}

void held_row_ended(bool first_row) {
  if (!held.active) return;
  if (first_row) {
    out_flush();
    held.header_end = held.text.size();
  }
  held.cells_in_row = 0;
}

void hold_table_end() {
  if (!held.active) return;
  held.active = false;
  // Output that was taken elsewhere in between (and not given back) is given back after.
  std::string* current = out_divert(held.previous);
  std::size_t size = held.text.size();
  if (held.header_end == unset || held.header_cells_end > held.header_end) {
    write_held(0, size);
  } else {
    write_held(0, held.header_cells_end);
    for (std::int32_t i = held.header_cells; i < held.widest; ++i) {
      write_tag(tag_table_cell_begin);
      write_tag(tag_table_cell_end);
    }
    write_held(held.header_cells_end, held.header_end);
    for (std::int32_t i = 0; i < held.widest; ++i) write_tag(tag_table_rule_cell);
    write_tag(tag_table_rule_end);
    write_held(held.header_end, size);
  }
  if (current != &held.text) out_divert(current);
  held = HeldTable{};
}
