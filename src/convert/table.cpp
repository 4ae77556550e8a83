// Tables: RTF marks table paragraphs (\intbl, with \itapN for nested tables) and ends
// cells and rows (\cell, \row; \nestcell, \nestrow); the table, row and cell blocks are
// opened with the first text that needs them, wherever groups begin or end.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/blocks.h"

#include "convert/conversion.h"
#include "convert/table.h"
#include "convert/table_levels.h"
#include "convert/walk.h"
#include "convert/block.h"
#include "convert/handlers.h"
#include "convert/page_furniture.h"
#include "convert/section.h"
#include "convert/table_def.h"
#include "convert/table_grid.h"
#include "convert/table_hold.h"
#include "convert/table_write.h"
#include "convert/options.h"
#include "personality/markdown_text.h"
#include "personality/output.h"

namespace {

TableState& S(Conversion& cv) { return table_state(cv); }

TableLevel* level_of_block(Conversion& cv, BlockId TableLevel::*which, BlockId id) {
  auto& st = S(cv);
  for (std::size_t i = st.levels.size(); i-- > 0;)
    if (st.levels[i].*which == id) return &st.levels[i];
  return nullptr;
}

std::size_t captured_size(Conversion& cv, TableLevel::Capture& c) {
  out_flush(cv.output);
  return c.text.size();
}

void captured_cell_ended(Conversion& cv, BlockId id) {
  TableLevel* level = level_of_block(cv, &TableLevel::cell, id);
  if (level == nullptr || !level->capture) return;
  TableLevel::Capture& c = *level->capture;
  c.row.cells.push_back({c.cell_begin, captured_size(cv, c)});
}

void captured_row_ended(Conversion& cv, BlockId id) {
  TableLevel* level = level_of_block(cv, &TableLevel::row, id);
  if (level == nullptr || !level->capture) return;
  TableLevel::Capture& c = *level->capture;
  auto depth = static_cast<int>(level - S(cv).levels.data()) + 1;
  c.row.def = row_definition(cv, depth);
  c.rows.push_back(std::move(c.row));
  c.row = CapturedRow{};
}

void captured_table_ended(Conversion& cv, BlockId id) {
  TableLevel* level = level_of_block(cv, &TableLevel::table, id);
  if (level == nullptr || !level->capture) return;
  std::unique_ptr<TableLevel::Capture> c = std::move(level->capture);
  std::string* current = out_divert(cv.output, c->previous);
  markdown_table_row(cv.output.md, c->nested);
  write_grid_tables(cv, c->text, c->rows,
                    c->nested ? TablePlace::cell : c->boxed ? TablePlace::box : TablePlace::text);
  // Output taken elsewhere in between (and not given back) goes back there.
  if (current != &c->text) out_divert(cv.output, current);
}

void open_table(Conversion& cv, std::size_t depth) {
  auto& st = S(cv);
  if (!table_layout_wanted(cv)) {
    if (depth == 0) hold_table_begin(cv);
    st.levels.push_back({open_block(cv, tag_table_begin, tag_table_end), 0, 0, 0, 0, nullptr});
    return;
  }
  auto capture = std::make_unique<TableLevel::Capture>();
  capture->nested = depth > 0;
  capture->boxed = page_furniture_open(cv);
  capture->previous = out_divert(cv.output, &capture->text);
  markdown_table_row(cv.output.md, true);  // the cells' text: a | in it would end a pipe-table cell
  st.levels.push_back({open_silent_block(cv, captured_table_ended), 0, 0, 0, 0, std::move(capture)});
}

void open_row(Conversion& cv, TableLevel& level) {
  level.row = level.capture ? open_silent_block(cv, captured_row_ended)
                            : open_block(cv, tag_table_row_begin, tag_table_row_end);
}

void open_cell(Conversion& cv, TableLevel& level) {
  if (!level.capture) {
    level.cell = open_block(cv, tag_table_cell_begin, tag_table_cell_end);
    return;
  }
  level.cell = open_silent_block(cv, captured_cell_ended);
  level.capture->cell_begin = captured_size(cv, *level.capture);
}

// The block a top-level table stands in: the page header or footer being converted, else
// the section's columns (or none).
BlockId table_base_block(Conversion& cv) {
  BlockId furniture = page_furniture_block(cv);
  return furniture != 0 ? furniture : section_block(cv);
}


// Ends the tables nested deeper than depth.
void close_levels_deeper_than(Conversion& cv, std::size_t depth) {
  auto& st = S(cv);
  if (st.levels.size() > depth) close_block(cv, st.levels[depth].table);
  drop_closed_levels(cv);
}

// The rule under a table's first row, which makes it the header row (Markdown's pipe
// tables): one table_rule_cell for each cell of the row, then table_rule_end.
// A held table gets its rule when it ends.
void write_header_rule(Conversion& cv, const TableLevel& level, bool held) {
  if (held || level.capture || level.rows_ended != 0 || !tag_is_set(cv.output, tag_table_rule_cell)) return;
  for (std::int32_t i = 0; i < level.cells_in_first_row; ++i) write_tag(cv.output, tag_table_rule_cell);
  write_tag(cv.output, tag_table_rule_end);
}

}  // namespace

void settle_tables(Conversion& cv, int depth) {
  auto& st = S(cv);
  if (depth < 0) depth = 0;
  auto wanted = static_cast<std::size_t>(depth);
  drop_closed_levels(cv);
  if (st.levels.size() > wanted) structure_close(cv);
  close_levels_deeper_than(cv, wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    if (i == st.levels.size()) {
      // A table stands at the body level or in the cell of the enclosing table, never in
      // a paragraph's block.
      structure_close(cv);
      if (i == 0) settle_page(cv);  // the page header, the section's break and columns first
      close_blocks_inside(cv, i == 0 ? table_base_block(cv) : st.levels[i - 1].cell);
      start_body(cv);
      open_table(cv, i);
    }
    TableLevel& level = st.levels[i];
    if (!block_is_open(cv, level.row)) {
      structure_close(cv);
      close_blocks_inside(cv, level.table);
      open_row(cv, level);
    }
    if (!block_is_open(cv, level.cell)) {
      structure_close(cv);
      close_blocks_inside(cv, level.row);
      open_cell(cv, level);
      if (i == 0) held_cell_opened(cv);
    }
  }
}

void end_table_cell(Conversion& cv, int depth) {
  if (depth < 1) depth = 1;
  settle_tables(cv, depth);
  structure_close(cv);
  TableLevel& level = S(cv).levels[static_cast<std::size_t>(depth) - 1];
  close_block(cv, level.cell);
  if (level.rows_ended == 0 && level.cells_in_first_row < INT32_MAX) ++level.cells_in_first_row;
}

void end_table_row(Conversion& cv, int depth) {
  auto& st = S(cv);
  if (depth < 1) depth = 1;
  drop_closed_levels(cv);
  auto wanted = static_cast<std::size_t>(depth);
  if (st.levels.size() < wanted) {
    if (cv.opt.debug) write_comment(cv.output, "end of table row");
    return;
  }
  structure_close(cv);
  close_levels_deeper_than(cv, wanted);
  TableLevel& level = st.levels[wanted - 1];
  if (!block_is_open(cv, level.row)) return;
  bool held = wanted == 1 && table_is_held(cv);
  bool first_row = level.rows_ended == 0;
  if (held && first_row) {
    close_blocks_inside(cv, level.row);
    held_first_row_closing(cv);
  }
  close_block(cv, level.row);
  if (held) held_row_ended(cv, first_row);
  write_header_rule(cv, level, held);
  if (level.rows_ended < INT32_MAX) ++level.rows_ended;
}

void reset_tables(Conversion& cv) {
  S(cv).levels.clear();
  hold_table_end(cv);
  reset_row_definitions(cv);
}

