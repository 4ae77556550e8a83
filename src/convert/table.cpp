// Tables: RTF marks table paragraphs (\intbl, with \itapN for nested tables) and ends
// cells and rows (\cell, \row; \nestcell, \nestrow); the table, row and cell blocks are
// opened with the first text that needs them, wherever groups begin or end.
#include <climits>
#include <cstdint>
#include <vector>

#include "attr/blocks.h"
#include "convert/block.h"
#include "convert/convert.h"
#include "convert/handlers.h"
#include "convert/section.h"
#include "convert/table_hold.h"
#include "driver/options.h"
#include "personality/output.h"

namespace {

// One level of table nesting: the blocks of its table and of its current row and cell.
struct TableLevel {
  BlockId table;
  BlockId row;
  BlockId cell;
  std::int32_t rows_ended;          // rows of the table ended so far
  std::int32_t cells_in_first_row;  // for the rule under a header row
};

std::vector<TableLevel> levels;  // outermost table first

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
  if (held || level.rows_ended != 0 || !tag_is_set(tag_table_rule_cell)) return;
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
      if (i == 0) hold_table_begin();
      levels.push_back({open_block(tag_table_begin, tag_table_end), 0, 0, 0, 0});
    }
    TableLevel& level = levels[i];
    if (!block_is_open(level.row)) {
      structure_close();
      close_blocks_inside(level.table);
      level.row = open_block(tag_table_row_begin, tag_table_row_end);
    }
    if (!block_is_open(level.cell)) {
      structure_close();
      close_blocks_inside(level.row);
      level.cell = open_block(tag_table_cell_begin, tag_table_cell_end);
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
}

bool table_open() {
  drop_closed_levels();
  return !levels.empty();
}

bool table_cell_open() {
  drop_closed_levels();
  return !levels.empty() && block_is_open(levels.back().cell);
}
