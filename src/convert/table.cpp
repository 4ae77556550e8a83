// Tables: RTF marks table paragraphs and cell and row ends; the tags come from here.
#include <climits>

#include "attr/attr.h"
#include "convert/block.h"
#include "convert/convert.h"
#include "convert/handlers.h"
#include "convert/state.h"
#include "driver/options.h"
#include "personality/output.h"

MIVRA_HANDLER(handle_intbl) {
  if (conversion_state.intbl_level < INT32_MAX) ++conversion_state.intbl_level;
  return HandlerResult::go_on;
}

void begin_table() {
  ConversionState& s = conversion_state;
  s.in_table = true;
  s.row_begun = s.row_ended = s.cell_begun = s.cell_ended = false;
  structure_close();
  open_attr_stack();
  start_body();
  write_tag(tag_table_begin);
}

void finish_table() {
  ConversionState& s = conversion_state;
  if (!s.in_table) return;
  structure_close();
  if (!s.cell_ended) {
    end_all_attributes_quietly();
    write_tag(tag_table_cell_end);
  }
  if (!s.row_ended) write_tag(tag_table_row_end);
  write_tag(tag_table_end);
  s.in_table = s.row_begun = s.row_ended = s.cell_begun = s.cell_ended = false;
}

void start_table_cell() {
  ConversionState& s = conversion_state;
  if (!s.in_table) return;
  if (!s.row_begun) {
    write_tag(tag_table_row_begin);
    s.row_begun = true;
    s.row_ended = false;
    s.cell_begun = false;
  }
  if (!s.cell_begun) {
    write_tag(tag_table_cell_begin);
    restate_attributes();
    s.cell_begun = true;
    s.cell_ended = false;
  }
}

void end_table_cell() {
  ConversionState& s = conversion_state;
  if (!s.cell_begun) {
    write_tag(tag_table_cell_begin);
    restate_attributes();
  }
  end_all_attributes_quietly();
  write_tag(tag_table_cell_end);
  s.cell_begun = false;
  s.cell_ended = true;
  if (s.rows_ended == 0 && s.cells_in_first_row < INT32_MAX) ++s.cells_in_first_row;
}

namespace {

// The rule under a table's first row, which makes it the header row (Markdown's pipe
// tables): one table_rule_cell for each cell of the row, then table_rule_end.
void write_header_rule() {
  const ConversionState& s = conversion_state;
  if (s.rows_ended != 0 || !tag_is_set(tag_table_rule_cell)) return;
  for (std::int32_t i = 0; i < s.cells_in_first_row; ++i) write_tag(tag_table_rule_cell);
  write_tag(tag_table_rule_end);
}

}  // namespace

void end_table_row() {
  ConversionState& s = conversion_state;
  if (s.in_table) {
    write_tag(tag_table_row_end);
    write_header_rule();
    if (s.rows_ended < INT32_MAX) ++s.rows_ended;
    s.row_begun = false;
    s.row_ended = true;
  } else if (opt_debug) {
    write_comment("end of table row");
  }
}
