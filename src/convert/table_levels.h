// The tables open at the point the walk has reached, one level for each depth of
// nesting, and what the rest of the engine asks of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert/blocks.h"
#include "convert/conversion.h"
#include "convert/table_grid.h"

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
    bool boxed = false;  // in a page header or footer
  };
  std::unique_ptr<Capture> capture;  // null: written as it comes
};

struct TableState : FileState {
  static constexpr StateSlot slot = StateSlot::table;
  std::vector<TableLevel> levels;  // outermost table first
};

TableState& table_state(Conversion& cv);
// Forgets the levels whose table block was closed.
void drop_closed_levels(Conversion& cv);
bool table_cell_open(Conversion& cv);  // the output stands in a table cell
// The output stands in a cell of a pipe table (a personality with the header rule tags),
// held or captured, whose rows stand on one line each.
bool pipe_table_cell_open(Conversion& cv);
bool table_open(Conversion& cv);       // ... or in a table
