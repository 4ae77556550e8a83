/*
 * Lays captured table rows out on column grids. build_grid first groups consecutive rows into
 * tables: a row joins the table before it when their cell boundaries share a value. Each table's
 * column boundaries are the union of its rows' right boundaries, from row_bounds. Each row is then
 * placed by place_row. A cell spans the columns up to its right boundary, and a horizontally
 * merged cell widens the cell before it. A vertically merged cell adds a row to the cell above,
 * and a filler covers the columns after the last cell. Finally, columns in which no cell begins
 * are joined to the column before them.
 */
#include "convert/table_grid.h"

#include "convert/conversion.h"

#include <algorithm>
#include <climits>

namespace {

// The width given to a cell the row definition does not reach.
constexpr std::int64_t default_cell_width = 1440;

struct RowBounds {
  std::int64_t left = 0;
  std::vector<std::int64_t> rights;  // one per cell, ascending
  std::size_t defined = 0;           // the first ones come from the definition
};

// Example: the definition has left 0 and rights 1000, 800, 3000. The 800 becomes 1001, which gives
// 1000, 1001, 3000. The average width is (3000 - 0) / 3 = 1000, so a fourth and fifth captured
// cell get 4000 and 5000. Without a definition the rights are 1440, 2880 and so on from 0.
RowBounds row_bounds(const CapturedRow& row) {
  RowBounds b;
  const RowDef* def = row.def.get();
  std::size_t defined = def != nullptr ? def->cells.size() : 0;
  b.left = def != nullptr ? def->left : 0;
  std::size_t count = std::max(defined, row.cells.size());
  b.rights.reserve(count);
  std::int64_t previous = b.left;
  for (std::size_t i = 0; i < defined; ++i) {
    // Boundaries that do not go right get the narrowest cell.
    std::int64_t right = std::max<std::int64_t>(def->cells[i].right, previous + 1);
    b.rights.push_back(right);
    previous = right;
  }
  // At least 1, so the extra cells still go right when the defined cells are very narrow.
  std::int64_t width = defined > 0 ? std::max<std::int64_t>(1, (previous - b.left) / static_cast<std::int64_t>(defined))
                                   : default_cell_width;
  for (std::size_t i = defined; i < count; ++i) {
    previous += width;
    b.rights.push_back(previous);
  }
  b.defined = defined;
  return b;
}

// The union of two ascending lists, and whether they share a value.
std::vector<std::int64_t> merge_bounds(const std::vector<std::int64_t>& a,
                                       const std::vector<std::int64_t>& b, bool& shared) {
  std::vector<std::int64_t> out;
  out.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  shared = false;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      out.push_back(a[i++]);
    } else if (i == a.size() || b[j] < a[i]) {
      out.push_back(b[j++]);
    } else {
      shared = true;
      out.push_back(a[i++]);
      ++j;
    }
  }
  return out;
}

// The index of the first boundary at or past right. For a boundary that is in the table's union,
// that is its own column.
std::int32_t column_of(const std::vector<std::int64_t>& bounds, std::int64_t right) {
  auto it = std::lower_bound(bounds.begin(), bounds.end(), right);
  return static_cast<std::int32_t>(it - bounds.begin());
}

// A reference of -1 has no captured cell. A captured cell has text when its end offset is past its
// begin offset in the captured text.
bool has_text(const std::vector<CapturedRow>& rows, ContentRef ref) {
  if (ref.row < 0 || ref.cell < 0) return false;
  const CapturedCell& c = rows[static_cast<std::size_t>(ref.row)].cells[static_cast<std::size_t>(ref.cell)];
  return c.end > c.begin;
}

// nullptr for a row without a definition and for the cells beyond the definition's cells.
const CellDef* def_of(const CapturedRow& row, std::int32_t index) {
  if (row.def == nullptr || index < 0 || static_cast<std::size_t>(index) >= row.def->cells.size())
    return nullptr;
  return &row.def->cells[static_cast<std::size_t>(index)];
}

// Where each placed cell of a grid row begins: the covering cell's origin for merges down.
struct Origin {
  std::int32_t row = -1;   // index in the table's rows
  std::int32_t cell = -1;  // index in that row's cells
};

// above holds, for each grid column, the origin of the cell placed there in the grid row before.
// here is built for this row and takes the place of above at the end, so vertical merges can chain
// from row to row.
void place_row(const std::vector<CapturedRow>& rows, std::int32_t row_index, const RowBounds& b,
               GridTable& table, std::vector<Origin>& above) {
  const CapturedRow& row = rows[static_cast<std::size_t>(row_index)];
  std::int32_t columns = static_cast<std::int32_t>(table.bounds.size());
  std::int32_t grid_row = static_cast<std::int32_t>(table.rows.size());
  table.rows.push_back(GridRow{row_index, {}});
  std::vector<PlacedCell>& placed = table.rows.back().cells;
  placed.reserve(b.rights.size());
  std::vector<Origin> here(static_cast<std::size_t>(columns));
  std::int32_t column = 0;
  for (std::size_t i = 0; i < b.rights.size(); ++i) {
    std::int32_t last = column_of(table.bounds, b.rights[i]);
    // The cell covers the columns from the current one through the column of its own right
    // boundary.
    std::int32_t span = last - column + 1;
    if (span < 1) continue;  // cannot happen with ascending boundaries; kept safe
    auto index = static_cast<std::int32_t>(i);
    // Cells that are defined but have no captured text get no content reference.
    ContentRef content{i < row.cells.size() ? row_index : -1,
                       i < row.cells.size() ? index : -1};
    const CellDef* def = def_of(row, index);
    Merge across = def != nullptr ? def->horizontal : Merge::none;
    Merge down = def != nullptr ? def->vertical : Merge::none;
    PlacedCell* previous = placed.empty() ? nullptr : &placed.back();
    // A horizontally merged cell adds its columns to the cell before it. Its text goes to that
    // cell's list, or to the origin of that cell when it is covered. A merged first cell has no
    // cell before it, so it is placed as an ordinary cell.
    if (across == Merge::merged && previous != nullptr && previous->kind != PlacedKind::filler) {
      previous->span += span;
      previous->last_def = index;
      if (has_text(rows, content)) {
        if (previous->kind == PlacedKind::cell) {
          previous->more.push_back(content);
        } else {
          const Origin& o = here[static_cast<std::size_t>(previous->column)];
          table.rows[static_cast<std::size_t>(o.row)].cells[static_cast<std::size_t>(o.cell)].more.push_back(content);
        }
      }
      for (std::int32_t c = column; c <= last; ++c) here[static_cast<std::size_t>(c)] = here[static_cast<std::size_t>(previous->column)];
      column = last + 1;
      continue;
    }
    PlacedCell cell;
    cell.column = column;
    cell.span = span;
    cell.first_def = cell.last_def = def != nullptr ? index : -1;
    Origin origin{grid_row, static_cast<std::int32_t>(placed.size())};
    const Origin& up = above[static_cast<std::size_t>(column)];
    PlacedCell* top = up.row >= 0 ? &table.rows[static_cast<std::size_t>(up.row)].cells[static_cast<std::size_t>(up.cell)] : nullptr;
    // A vertically merged cell joins the cell above only when both start at the same column with
    // the same span. Otherwise it stays a cell with its own content. The covered cell takes the
    // origin of the top cell, so a third merged row also lengthens that top cell.
    if (down == Merge::merged && top != nullptr && top->column == column && top->span == span &&
        top->row_span < INT32_MAX) {
      ++top->row_span;
      cell.kind = PlacedKind::covered;
      if (has_text(rows, content)) top->more.push_back(content);
      origin = up;
    } else {
      cell.content = content;
    }
    for (std::int32_t c = column; c <= last; ++c) here[static_cast<std::size_t>(c)] = origin;
    placed.push_back(std::move(cell));
    column = last + 1;
  }
  // When the row's cells stop short of the table's width, one filler with no content covers the
  // remaining columns.
  if (column < columns) {
    PlacedCell filler;
    filler.kind = PlacedKind::filler;
    filler.column = column;
    filler.span = columns - column;
    placed.push_back(std::move(filler));
  }
  above.swap(here);
}

// Grid columns in which no cell begins (their boundary is one that merged cells cover in
// every row) join the column before them.
void drop_unstarted_columns(GridTable& table) {
  std::size_t columns = table.bounds.size();
  std::vector<char> starts(columns, 0);
  for (const GridRow& row : table.rows)
    for (const PlacedCell& cell : row.cells) starts[static_cast<std::size_t>(cell.column)] = 1;
  if (columns > 0) starts[0] = 1;
  std::vector<std::int32_t> index(columns);
  std::vector<std::int64_t> bounds;
  bounds.reserve(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    if (starts[c]) bounds.push_back(table.bounds[c]);
    else bounds.back() = table.bounds[c];
    index[c] = static_cast<std::int32_t>(bounds.size()) - 1;
  }
  // When every column is kept, the cells need no remapping.
  if (bounds.size() == columns) return;
  for (GridRow& row : table.rows) {
    for (PlacedCell& cell : row.cells) {
      std::int32_t first = index[static_cast<std::size_t>(cell.column)];
      std::int32_t last = index[static_cast<std::size_t>(cell.column + cell.span - 1)];
      cell.column = first;
      cell.span = last - first + 1;
    }
  }
  table.bounds.swap(bounds);
}

}  // namespace

// Example: rows whose rights are {1000, 2000} and {1500, 3000} share no boundary, so they become
// two tables. A row with no boundaries joins the table before it. Past max_grid_columns, a row
// starts a new table. defined is true when any row of the table had defined cells.
std::vector<GridTable> build_grid(const std::vector<CapturedRow>& rows) {
  // First the tables and their boundaries, then the cells on each table's grid.
  struct Span {
    std::size_t first = 0;
    std::size_t count = 0;
    GridTable table;
  };
  // A row's boundaries are worked out again where it is placed rather than kept for
  // every row of the table.
  std::vector<Span> spans;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const RowBounds b = row_bounds(rows[r]);
    bool shared = false;
    std::vector<std::int64_t> merged;
    bool joins = !spans.empty() && b.rights.size() <= max_grid_columns &&
                 spans.back().table.bounds.size() <= max_grid_columns;
    if (joins) {
      merged = merge_bounds(spans.back().table.bounds, b.rights, shared);
      joins = (shared || b.rights.empty()) && merged.size() <= max_grid_columns;
    }
    if (joins) {
      Span& s = spans.back();
      s.table.bounds.swap(merged);
      s.table.left = std::min(s.table.left, b.left);
      s.table.defined = s.table.defined || b.defined > 0;
      ++s.count;
    } else {
      Span s;
      s.first = r;
      s.count = 1;
      s.table.bounds = b.rights;
      s.table.left = b.left;
      s.table.defined = b.defined > 0;
      spans.push_back(std::move(s));
    }
  }
  std::vector<GridTable> tables;
  tables.reserve(spans.size());
  for (Span& s : spans) {
    GridTable& table = s.table;
    table.rows.reserve(s.count);
    // Every entry of above starts with no origin, so the first row of a table merges nothing
    // downward.
    std::vector<Origin> above(table.bounds.size());
    for (std::size_t r = s.first; r < s.first + s.count; ++r)
      place_row(rows, static_cast<std::int32_t>(r), row_bounds(rows[r]), table, above);
    drop_unstarted_columns(table);
    tables.push_back(std::move(table));
  }
  return tables;
}
