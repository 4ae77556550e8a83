// Tables: RTF marks table paragraphs (\intbl, with \itapN for nested tables) and ends
// cells and rows (\cell, \row; \nestcell, \nestrow); the table, row and cell blocks are
// opened with the first text that needs them, wherever groups begin or end.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/blocks.h"
#include "convert/block.h"
#include "convert/convert.h"
#include "convert/handlers.h"
#include "convert/section.h"
#include "convert/table_def.h"
#include "convert/table_grid.h"
#include "convert/table_hold.h"
#include "convert/table_write.h"
#include "convert/options.h"
#include "personality/markdown_text.h"
#include "personality/output.h"

namespace {

// One level of table nesting: the blocks of its table and of its current row and cell.
struct TableLevel {
  BlockId table;
  BlockId row;
  BlockId cell;
  std::int32_t rows_ended;          // rows of the table ended so far
  std::int32_t cells_in_first_row;  // for the rule under a header row
  // A table written on its grid is captured: its cells' output is kept until the table
  // ends, since the grid and the row definitions may come after the text.
  struct Capture {
    std::string text;                 // the cells' output
    std::string* previous = nullptr;  // the output target before the table
    std::vector<CapturedRow> rows;
    CapturedRow row;                  // the row being captured
    std::size_t cell_begin = 0;
    bool nested = false;
  };
  std::unique_ptr<Capture> capture;  // null: written as it comes
};

std::vector<TableLevel> levels;  // outermost table first

TableLevel* level_of_block(BlockId TableLevel::*which, BlockId id) {
  for (std::size_t i = levels.size(); i-- > 0;)
    if (levels[i].*which == id) return &levels[i];
  return nullptr;
}

std::size_t captured_size(TableLevel::Capture& c) {
  out_flush();
  return c.text.size();
}

void captured_cell_ended(BlockId id) {
  TableLevel* level = level_of_block(&TableLevel::cell, id);
  if (level == nullptr || !level->capture) return;
  TableLevel::Capture& c = *level->capture;
  c.row.cells.push_back({c.cell_begin, captured_size(c)});
}

void captured_row_ended(BlockId id) {
  TableLevel* level = level_of_block(&TableLevel::row, id);
  if (level == nullptr || !level->capture) return;
  TableLevel::Capture& c = *level->capture;
  auto depth = static_cast<int>(level - levels.data()) + 1;
  c.row.def = row_definition(depth);
  c.rows.push_back(std::move(c.row));
  c.row = CapturedRow{};
}

void captured_table_ended(BlockId id) {
  TableLevel* level = level_of_block(&TableLevel::table, id);
  if (level == nullptr || !level->capture) return;
  std::unique_ptr<TableLevel::Capture> c = std::move(level->capture);
  std::string* current = out_divert(c->previous);
  markdown_table_row(c->nested);
  write_grid_tables(c->text, c->rows, c->nested);
  // Output taken elsewhere in between (and not given back) goes back there.
  if (current != &c->text) out_divert(current);
}

void open_table(std::size_t depth) {
  if (!table_layout_wanted()) {
    if (depth == 0) hold_table_begin();
    levels.push_back({open_block(tag_table_begin, tag_table_end), 0, 0, 0, 0, nullptr});
    return;
  }
  auto capture = std::make_unique<TableLevel::Capture>();
  capture->nested = depth > 0;
  capture->previous = out_divert(&capture->text);
  markdown_table_row(true);  // the cells' text: a | in it would end a pipe-table cell
  levels.push_back({open_silent_block(captured_table_ended), 0, 0, 0, 0, std::move(capture)});
}

void open_row(TableLevel& level) {
  level.row = level.capture ? open_silent_block(captured_row_ended)
                            : open_block(tag_table_row_begin, tag_table_row_end);
}

void open_cell(TableLevel& level) {
  if (!level.capture) {
    level.cell = open_block(tag_table_cell_begin, tag_table_cell_end);
    return;
  }
  level.cell = open_silent_block(captured_cell_ended);
  level.capture->cell_begin = captured_size(*level.capture);
}

// Forgets the levels whose table some enclosing block has ended.
void drop_closed_levels() {
  while (!levels.empty() && !block_is_open(levels.back().table)) levels.pop_back();
  if (levels.empty()) hold_table_end();
}

// Ends the tables nested deeper than depth.
void close_levels_deeper_than(std::size_t depth) {
  if (levels.size() > depth) close_block(levels[depth].table);
  drop_closed_levels();
}

// The rule under a table's first row, which makes it the header row (Markdown's pipe
// tables): one table_rule_cell for each cell of the row, then table_rule_end.
// A held table gets its rule when it ends.
void write_header_rule(const TableLevel& level, bool held) {
  if (held || level.capture || level.rows_ended != 0 || !tag_is_set(tag_table_rule_cell)) return;
  for (std::int32_t i = 0; i < level.cells_in_first_row; ++i) write_tag(tag_table_rule_cell);
  write_tag(tag_table_rule_end);
}

}  // namespace

void settle_tables(int depth) {
  if (depth < 0) depth = 0;
  auto wanted = static_cast<std::size_t>(depth);
  drop_closed_levels();
  if (levels.size() > wanted) structure_close();
  close_levels_deeper_than(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    if (i == levels.size()) {
      // A table stands at the body level or in the cell of the enclosing table, never in
      // a paragraph's block.
      structure_close();
      if (i == 0) settle_page();  // the page header, the section's break and columns first
      close_blocks_inside(i == 0 ? section_block() : levels[i - 1].cell);
      start_body();
      open_table(i);
    }
    TableLevel& level = levels[i];
    if (!block_is_open(level.row)) {
      structure_close();
      close_blocks_inside(level.table);
      open_row(level);
    }
    if (!block_is_open(level.cell)) {
      structure_close();
      close_blocks_inside(level.row);
      open_cell(level);
      if (i == 0) held_cell_opened();
    }
  }
}

void end_table_cell(int depth) {
  if (depth < 1) depth = 1;
  settle_tables(depth);
  structure_close();
  TableLevel& level = levels[static_cast<std::size_t>(depth) - 1];
  close_block(level.cell);
  if (level.rows_ended == 0 && level.cells_in_first_row < INT32_MAX) ++level.cells_in_first_row;
}

void end_table_row(int depth) {
  if (depth < 1) depth = 1;
  drop_closed_levels();
  auto wanted = static_cast<std::size_t>(depth);
  if (levels.size() < wanted) {
    if (opt_debug) write_comment("end of table row");
    return;
  }
  structure_close();
  close_levels_deeper_than(wanted);
  TableLevel& level = levels[wanted - 1];
  if (!block_is_open(level.row)) return;
  bool held = wanted == 1 && table_is_held();
  bool first_row = level.rows_ended == 0;
  if (held && first_row) {
    close_blocks_inside(level.row);
    held_first_row_closing();
  }
  close_block(level.row);
  if (held) held_row_ended(first_row);
  write_header_rule(level, held);
  if (level.rows_ended < INT32_MAX) ++level.rows_ended;
}

void reset_tables() {
  levels.clear();
  hold_table_end();
  reset_row_definitions();
}

bool table_open() {
  drop_closed_levels();
  return !levels.empty();
}

bool pipe_table_cell_open() {
  if (!tag_is_set(tag_table_rule_cell) || !table_cell_open()) return false;
  return table_is_held() || levels.front().capture != nullptr;
}

bool table_cell_open() {
  drop_closed_levels();
  return !levels.empty() && block_is_open(levels.back().cell);
}
