// The grid of a table as word processors draw it: the grid columns are the union of the
// right cell boundaries of the table's rows; each cell covers the columns between its
// left and right boundary, and merged cells (\clmgf/\clmrg across, \clvmgf/\clvmrg down)
// cover those of the cells they take in. Rows whose boundaries share none with the rows
// before them, or that would give the grid more than max_grid_columns columns, begin a
// table of their own.
#pragma once

struct Conversion;

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "convert/table_def.h"

constexpr std::size_t max_grid_columns = 64;

// A cell as the document wrote it: its output, a range of the table's captured text.
struct CapturedCell {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct CapturedRow {
  std::shared_ptr<const RowDef> def;
  std::vector<CapturedCell> cells;
};

enum class PlacedKind : std::uint8_t {
  cell,     // a cell with its text
  covered,  // grid columns a cell of a row above covers
  filler,   // grid columns past the row's last cell
};

struct ContentRef {
  std::int32_t row;   // index in the captured rows
  std::int32_t cell;  // index in that row's cells
};

struct PlacedCell {
  PlacedKind kind = PlacedKind::cell;
  std::int32_t column = 0;  // first grid column
  std::int32_t span = 1;    // grid columns
  std::int32_t row_span = 1;
  std::int32_t first_def = -1;  // the row definition's cells it covers, first and last
  std::int32_t last_def = -1;
  ContentRef content{-1, -1};
  std::vector<ContentRef> more;  // text of the cells merged into it
};

struct GridRow {
  std::int32_t row;  // index in the captured rows
  std::vector<PlacedCell> cells;
};

struct GridTable {
  std::vector<std::int64_t> bounds;  // right boundaries of the grid columns, ascending
  std::int64_t left = 0;             // left boundary of the first column
  bool defined = false;              // a row definition gave the boundaries
  std::vector<GridRow> rows;
};

// The tables the rows make. Time and memory are linear in the rows' cells and definitions
// (a grid has at most max_grid_columns columns).
std::vector<GridTable> build_grid(const std::vector<CapturedRow>& rows);
