/*
 * Turns the captured rows of a table into the personality's table-layout tags. write_grid_tables
 * splits the rows into grid tables with build_grid, and write_table works out each grid column's
 * width as a fraction and as a percent. It then writes the table and column tags and each row
 * through write_row. write_row picks each placed cell's borders, builds its CSS and emits
 * horizontal rule tags by comparing its column edges with those of the row before, so rows must be
 * written in order with one shared edge vector. A per-file flag records whether any grid table was
 * written.
 */
#include "convert/table_write.h"

#include "convert/conversion.h"

#include <algorithm>
#include <cstdio>

#include "convert/color.h"
#include "convert/page_geometry.h"
#include "personality/output.h"
#include "convert/options.h"
#include "personality/tag_args.h"

namespace {

// tables_written stays true once any call of write_grid_tables built a table, until
// reset_grid_tables clears it.
struct TableWriteState : FileState {
  static constexpr StateSlot slot = StateSlot::table_write;
  bool tables_written = false;
};

TableWriteState& S(Conversion& cv) { return state_of<TableWriteState>(cv); }


// Formats one double with a printf pattern into a 48-byte buffer; longer output is cut off by
// snprintf.
std::string format(const char* pattern, double value) {
  char text[48];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string number(long long value) { return std::to_string(value); }

// A length in twips as points with at most two decimals ("0.5pt"), without printf.
std::string points(std::int64_t twips) {
  bool negative = twips < 0;
  // One point is 20 twips, so twips times 5 gives hundredths of a point: 10 twips gives 50,
  // written "0.5pt"; 45 gives 225, written "2.25pt".
  std::uint64_t hundredths = static_cast<std::uint64_t>(negative ? -twips : twips) * 5;  // 100/20
  std::string text = negative ? "-" : "";
  text += std::to_string(hundredths / 100);
  unsigned fraction = static_cast<unsigned>(hundredths % 100);
  if (fraction != 0) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    // A trailing zero digit is dropped, so 50 hundredths gives ".5", not ".50".
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  }
  return text + "pt";
}

// A colour of the table as #rrggbb; fallback for the automatic colour (index 0) and
// indexes the document did not declare.
std::string color_text(Conversion& cv, std::int32_t index, const char* fallback) {
  ColorEntry c{};
  // Index 0 or below, or an index color_of does not resolve, gives the fallback text unchanged.
  if (index <= 0 || !color_of(cv, index, c)) return fallback;
  return color_hex(c);
}

// Maps the border kind to a CSS border-style keyword; none and any unlisted value give "none".
const char* css_style(BorderKind kind) {
  switch (kind) {
    case BorderKind::solid: return "solid";
    case BorderKind::dbl: return "double";
    case BorderKind::dotted: return "dotted";
    case BorderKind::dashed: return "dashed";
    case BorderKind::groove: return "groove";
    case BorderKind::ridge: return "ridge";
    case BorderKind::inset: return "inset";
    case BorderKind::outset: return "outset";
    case BorderKind::none: break;
  }
  return "none";
}

// The borders of a placed cell: its definition's, else the row's table borders.
struct CellBorders {
  Border sides[4];
};

// Each side takes the cell's own border from its definition when set; the right side comes from
// last_def and the others from first_def, so a merged cell uses the definition of its last merged
// cell on the right. Otherwise the side takes one of the row's table borders. With a null row
// definition every side stays a default Border, which drawn() treats as not drawn.
CellBorders borders_of(const RowDef* def, const PlacedCell& cell, bool first_row, bool last_row,
                       std::int32_t columns) {
  CellBorders b;
  if (def == nullptr) return b;
  // first_def or last_def of -1, or past the definition's cells, gives null, so that side falls
  // back to the row's borders.
  auto side_def = [&](std::int32_t index, int side) -> const Border* {
    if (index < 0 || static_cast<std::size_t>(index) >= def->cells.size()) return nullptr;
    return &def->cells[static_cast<std::size_t>(index)].sides[side];
  };
  // Picks the row border per side: outer top (0) only on the first row, else the inner horizontal
  // (4); outer left (1) only at column 0, else the inner vertical (5); likewise bottom (2) and
  // right (3). Example: a cell at column 2 spanning 2 in a 4-column grid has 2+2 >= 4, so it takes
  // the outer right border 3.
  const int row_side[4] = {first_row ? 0 : 4, cell.column == 0 ? 1 : 5, last_row ? 2 : 4,
                           cell.column + cell.span >= columns ? 3 : 5};
  for (int side = 0; side < 4; ++side) {
    const Border* own = side_def(side == side_right ? cell.last_def : cell.first_def, side);
    if (own != nullptr && own->set) {
      b.sides[side] = *own;
    } else {
      b.sides[side] = def->sides[row_side[side]];
    }
  }
  return b;
}

bool drawn(const Border& b) { return b.set && b.kind != BorderKind::none; }

std::string border_css(Conversion& cv, const Border& b) {
  // Widths below 10 twips become 10, written "0.5pt". A double line gets at least 45 twips,
  // written "2.25pt".
  std::int32_t width = b.width < 10 ? 10 : b.width;
  if (b.kind == BorderKind::dbl && width < 45) width = 45;  // a double line needs room
  return points(width) + " " + css_style(b.kind) + " " + color_text(cv, b.color, "#000000");
}

// The cell's shading: the background pattern colour, or the mix the shading percentage
// makes of the foreground over the background.
std::string shading_css(Conversion& cv, const CellDef* def) {
  // Without a shading percentage only the background colour is used, or nothing. With one, the
  // shading mixes the foreground over the background, which default to black and white when their
  // index is 0 or below.
  if (def == nullptr) return "";
  if (def->shading <= 0) {
    if (def->background <= 0) return "";
    return color_text(cv, def->background, "");
  }
  ColorEntry back{255, 255, 255}, fore{0, 0, 0};
  if (def->background > 0) color_of(cv, def->background, back);
  if (def->foreground > 0) color_of(cv, def->foreground, fore);
  return color_hex(shade_color(back, fore, def->shading));
}

// Only a cell with text gets vertical alignment and side padding from the row gap. Covered cells
// get only borders and shading, which come from the definition of first_def when that index is in
// range.
std::string cell_css(Conversion& cv, const RowDef* def, const PlacedCell& cell, const CellBorders& borders) {
  const CellDef* cd = nullptr;
  if (def != nullptr && cell.first_def >= 0 && static_cast<std::size_t>(cell.first_def) < def->cells.size())
    cd = &def->cells[static_cast<std::size_t>(cell.first_def)];
  std::string css;
  if (cell.kind == PlacedKind::cell) {
    VerticalAlign v = cd != nullptr ? cd->valign : VerticalAlign::top;
    css = v == VerticalAlign::center ? "vertical-align:middle"
          : v == VerticalAlign::bottom ? "vertical-align:bottom"
                                       : "vertical-align:top";
    if (def != nullptr && def->gap > 0) css += ";padding:0 " + points(def->gap);
  }
  static const char* const names[4] = {"border-top:", "border-left:", "border-bottom:", "border-right:"};
  for (int side = 0; side < 4; ++side)
    if (drawn(borders.sides[side])) (css += css.empty() ? "" : ";") += names[side] + border_css(cv, borders.sides[side]);
  std::string shade = shading_css(cv, cd);
  if (!shade.empty()) (css += css.empty() ? "" : ";") += "background:" + shade;
  return css;
}

// Per-table data shared by the row and cell writers; the pointers refer to write_table's arguments
// and are valid only during that call.
struct Layout {
  const std::string* text;
  const std::vector<CapturedRow>* rows;
  const GridTable* table;
  std::vector<double> fractions;  // of the table's (or the cell's) text width, per column
  std::vector<double> percents;   // of the table's width, per column
  std::string vrule;              // the personality's vertical rule text
};

void write_content(Conversion& cv, const Layout& l, ContentRef ref) {
  // A reference with a negative row or cell (a filler, or a covered cell) writes nothing.
  // Otherwise the cell's range of the captured text goes out as markup.
  if (ref.row < 0 || ref.cell < 0) return;
  const CapturedCell& c = (*l.rows)[static_cast<std::size_t>(ref.row)].cells[static_cast<std::size_t>(ref.cell)];
  if (c.end > c.begin) out_write_markup(cv.output, l.text->data() + c.begin, c.end - c.begin);
}

// A fraction with four decimals ("0.2500"), without printf.
std::string fraction_text(double value) {
  // Zero, negative and NaN values all give "0.0000". Example: 0.05 scales to 500, whose digits
  // "500" are padded with one zero to "0.0500"; 1.5 gives "1.5000".
  if (!(value > 0)) return "0.0000";
  auto scaled = static_cast<std::uint64_t>(value * 10000 + 0.5);
  std::string text = std::to_string(scaled / 10000) + ".";
  std::string digits = std::to_string(scaled % 10000);
  text.append(4 - digits.size(), '0');
  return text + digits;
}

// The argument order is fixed, and write_cell reads span, row span and CSS as args[0], args[1] and
// args[2]. The fifth argument sums the fractions of the columns the cell spans.
std::vector<std::string> cell_args(const Layout& l, const PlacedCell& cell, const std::string& css,
                                   bool left_rule, bool right_rule) {
  double fraction = 0;
  for (std::int32_t c = cell.column; c < cell.column + cell.span; ++c) fraction += l.fractions[static_cast<std::size_t>(c)];
  return {number(cell.span), number(cell.row_span), css, number(cell.column + 1), fraction_text(fraction),
          left_rule ? l.vrule : std::string(), right_rule ? l.vrule : std::string()};
}

// Per grid column, which cell covers it and whether a border runs above and below it.
struct ColumnEdge {
  // Identifies the cell in this column, with the row index in the high 32 bits and the cell index
  // in the low 32 bits; -1 means a filler or no cell.
  std::int64_t owner = -1;
  bool top = false;
  bool bottom = false;
};

// A column gets a rule when the row above draws its bottom or the row below draws its top, unless
// one cell owns the column in both rows. Runs of ruled columns become one tag with 1-based first
// and last column. Example: columns 0-1 and 3 ruled give tags (1,2) and (4,4).
void write_rules(Conversion& cv, const std::vector<ColumnEdge>& above, const std::vector<ColumnEdge>& below) {
  std::size_t n = std::max(above.size(), below.size());
  std::size_t c = 0;
  while (c < n) {
    auto rule_at = [&](std::size_t i) {
      bool up = i < above.size() && above[i].bottom;
      bool down = i < below.size() && below[i].top;
      bool same = i < above.size() && i < below.size() && above[i].owner >= 0 && above[i].owner == below[i].owner;
      return (up || down) && !same;
    };
    if (!rule_at(c)) {
      ++c;
      continue;
    }
    std::size_t first = c;
    while (c < n && rule_at(c)) ++c;
    write_tag_numbered(cv.output, tag_table_layout_rule, {number(static_cast<long long>(first) + 1), number(static_cast<long long>(c))});
  }
}

// Every placed cell writes one span_column tag for each grid column past its first. A covered cell
// gets just its own tag, and a text cell writes its own content followed by the content of each
// merged cell.
void write_cell(Conversion& cv, const Layout& l, const PlacedCell& cell, const std::vector<std::string>& args) {
  if (cell.kind == PlacedKind::covered) {
    write_tag_numbered(cv.output, tag_table_layout_covered_cell, args);
  } else {
    write_tag_numbered(cv.output, tag_table_layout_cell_begin, args);
    if (cell.span > 1) write_tag_numbered(cv.output, tag_table_layout_colspan, {args[0]});
    if (cell.row_span > 1) write_tag_numbered(cv.output, tag_table_layout_rowspan, {args[1]});
    if (!args[2].empty()) write_tag_numbered(cv.output, tag_table_layout_cell_style, {args[2]});
    write_tag_numbered(cv.output, tag_table_layout_cell_content, args);
    write_content(cv, l, cell.content);
    for (const ContentRef& more : cell.more) write_content(cv, l, more);
    bool spans_rows = cell.row_span > 1 && tag_is_set(cv.output, tag_table_layout_rowspan_cell_end);
    write_tag_numbered(cv.output, spans_rows ? tag_table_layout_rowspan_cell_end : tag_table_layout_cell_end, args);
  }
  for (std::int32_t i = 1; i < cell.span; ++i) write_tag_numbered(cv.output, tag_table_layout_span_column, args);
}

// edges holds the previous row's column edges on entry and this row's on return, which is only
// updated when the personality has rule tags.
void write_row(Conversion& cv, const Layout& l, std::size_t index, std::vector<ColumnEdge>& edges) {
  const GridTable& t = *l.table;
  const GridRow& row = t.rows[index];
  const RowDef* def = (*l.rows)[static_cast<std::size_t>(row.row)].def.get();
  auto columns = static_cast<std::int32_t>(t.bounds.size());
  bool first = index == 0, last = index + 1 == t.rows.size();
  std::vector<CellBorders> borders;
  borders.reserve(row.cells.size());
  for (const PlacedCell& cell : row.cells) {
    if (cell.kind == PlacedKind::filler) {
      borders.push_back(CellBorders{});
    } else if (cell.kind == PlacedKind::covered) {
      // A covered cell draws the borders of the cell that covers it, but not on top.
      CellBorders b = borders_of(def, cell, first, last, columns);
      // The covering cell continues into a covered cell, so no top border is drawn there.
      b.sides[side_top] = Border{};
      borders.push_back(b);
    } else {
      borders.push_back(borders_of(def, cell, first, last, columns));
    }
  }
  bool rules = tag_is_set(cv.output, tag_table_layout_rule);
  if (rules) {
    std::vector<ColumnEdge> here(static_cast<std::size_t>(columns));
    for (std::size_t k = 0; k < row.cells.size(); ++k) {
      const PlacedCell& cell = row.cells[k];
      std::int64_t owner = cell.kind == PlacedKind::filler ? -1 : static_cast<std::int64_t>((std::uint64_t{index} << 32) | k);
      for (std::int32_t c = cell.column; c < cell.column + cell.span && c < columns; ++c) {
        ColumnEdge& e = here[static_cast<std::size_t>(c)];
        e.owner = owner;
        e.top = drawn(borders[k].sides[side_top]);
        e.bottom = drawn(borders[k].sides[side_bottom]);
        // A covered cell inherits the owner from the row above, so a row-spanning cell keeps one
        // owner down its rows and write_rules draws no rule through it. On the first row edges is
        // empty and the cell keeps its own id.
        if (cell.kind == PlacedKind::covered && !edges.empty()) e.owner = edges[static_cast<std::size_t>(c)].owner;
      }
    }
    // The rules above this row go out before its row-begin tag. After the swap, the next row is
    // compared with this one.
    write_rules(cv, edges, here);
    edges.swap(here);
  }
  write_tag_numbered(cv.output, tag_table_layout_row_begin, {number(static_cast<long long>(index) + 1)});
  for (std::size_t k = 0; k < row.cells.size(); ++k) {
    const PlacedCell& cell = row.cells[k];
    if (k > 0) write_tag_numbered(cv.output, tag_table_layout_cell_separator, {});
    // Only the first column reports a left rule. At an inner boundary, the next cell's left border
    // counts as this cell's right rule, so each boundary is ruled once.
    bool left = cell.column == 0 && drawn(borders[k].sides[side_left]);
    bool right = drawn(borders[k].sides[side_right]) ||
                 (k + 1 < row.cells.size() && drawn(borders[k + 1].sides[side_left]));
    std::string css = cell.kind == PlacedKind::filler ? std::string() : cell_css(cv, def, cell, borders[k]);
    write_cell(cv, l, cell, cell_args(l, cell, css, left, right));
  }
  write_tag_numbered(cv.output, tag_table_layout_row_end, {number(static_cast<long long>(index) + 1)});
  // A pipe table writes its header rule after the first row, with one rule cell per grid column.
  if (first && tag_is_set(cv.output, tag_table_rule_cell)) {
    for (std::int32_t c = 0; c < columns; ++c) write_tag(cv.output, tag_table_rule_cell);
    write_tag(cv.output, tag_table_rule_end);
  }
}

std::string table_css(const GridTable& t, const RowDef* def, double total) {
  std::string css = "border-collapse:collapse";
  // Width unit 2 is read as fiftieths of a percent, capped at 5000: width 2500 gives "50%". Unit 3
  // is read as twips: 7200 gives "360.0pt". Otherwise a grid from a row definition gives its own
  // total width.
  if (def != nullptr && def->width_unit == 2 && def->width > 0) {
    css += ";width:" + format("%.4g%%", std::min(def->width, 5000) / 50.0);
  } else if (def != nullptr && def->width_unit == 3 && def->width > 0) {
    css += ";width:" + format("%.1fpt", def->width / 20.0);
  } else if (t.defined) {
    css += ";width:" + format("%.1fpt", total / 20.0);
  }
  if (def != nullptr && def->align == RowAlign::center) {
    css += ";margin-left:auto;margin-right:auto";
  } else if (def != nullptr && def->align == RowAlign::right) {
    css += ";margin-left:auto;margin-right:0";
  } else if (def != nullptr && def->left > 0) {
    css += ";margin-left:" + format("%.1fpt", def->left / 20.0);
  }
  return css;
}

void write_table(Conversion& cv, const std::string& text, const std::vector<CapturedRow>& rows, const GridTable& t,
                 TablePlace place) {
  const bool nested = place == TablePlace::cell;
  Layout l{&text, &rows, &t, {}, {}, {}};
  if (tag_is_set(cv.output, tag_table_layout_vrule)) l.vrule = cv.personality->tags[tag_table_layout_vrule];
  std::size_t columns = t.bounds.size();
  // total is the grid's width in twips from the left boundary to the last right one. It becomes 1
  // when there are no columns or the width is not positive, so the divisions below stay finite.
  double total = columns > 0 ? static_cast<double>(t.bounds.back() - t.left) : 0;
  if (total <= 0) total = 1;
  // A table's columns are fractions of the text's width (the page's), or of the cell's.
  double scale = nested ? total : std::max(total, static_cast<double>(page_text_width(cv)));
  l.fractions.resize(columns);
  l.percents.resize(columns);
  std::int64_t previous = t.left;
  for (std::size_t c = 0; c < columns; ++c) {
    double width = static_cast<double>(t.bounds[c] - previous);
    previous = t.bounds[c];
    l.fractions[c] = width / scale;
    l.percents[c] = 100.0 * width / total;
  }
  // The first row's definition supplies the table-wide width, alignment and indent.
  const RowDef* def = t.rows.empty() ? nullptr : rows[static_cast<std::size_t>(t.rows.front().row)].def.get();
  bool nested_tags = place != TablePlace::text && tag_is_set(cv.output, tag_table_layout_nested_begin);
  // Arguments: table CSS, column count, width in points, and width as a fraction of the scale.
  // These same arguments go to the begin, column-list and end tags.
  std::vector<std::string> args{table_css(t, def, total), number(static_cast<long long>(columns)),
                                format("%.1f", total / 20.0), format("%.4f", total / scale)};
  write_tag_numbered(cv.output, nested_tags ? tag_table_layout_nested_begin : tag_table_layout_begin, args);
  write_tag_numbered(cv.output, tag_table_layout_columns_begin, args);
  for (std::size_t c = 0; c < columns; ++c)
    write_tag_numbered(cv.output, tag_table_layout_column,
                       {format("%.2f", l.percents[c]), format("%.4f", l.fractions[c]),
                        format("%.1f", (t.bounds[c] - (c == 0 ? t.left : t.bounds[c - 1])) / 20.0)});
  write_tag_numbered(cv.output, tag_table_layout_columns_end, args);
  std::vector<ColumnEdge> edges;
  for (std::size_t r = 0; r < t.rows.size(); ++r) write_row(cv, l, r, edges);
  // A final pass against an empty row draws the bottom rules of the last row.
  if (tag_is_set(cv.output, tag_table_layout_rule)) write_rules(cv, edges, {});
  write_tag_numbered(cv.output, nested_tags ? tag_table_layout_nested_end : tag_table_layout_end, args);
}

}  // namespace

bool grid_tables_written(Conversion& cv) { return S(cv).tables_written; }

void reset_grid_tables(Conversion& cv) { S(cv).tables_written = false; }

// Layout is wanted when the personality defines the layout cell-begin tag.
bool table_layout_wanted(Conversion& cv) { return tag_is_set(cv.output, tag_table_layout_cell_begin); }

void write_grid_tables(Conversion& cv, const std::string& text, const std::vector<CapturedRow>& rows,
                       TablePlace place) {
  auto& st = S(cv);
  // In a cell of a pipe table whose personality has no nested-table tags, the nested table writes
  // only its cells' text, in order, and no grid is built.
  if (place == TablePlace::cell && tag_is_set(cv.output, tag_table_rule_cell) && !tag_is_set(cv.output, tag_table_layout_nested_begin)) {
    // A pipe table's cell stands on its row's line: a table nested in it gives its
    // cells' text one after another.
    for (const CapturedRow& row : rows)
      for (const CapturedCell& cell : row.cells)
        if (cell.end > cell.begin) out_write_markup(cv.output, text.data() + cell.begin, cell.end - cell.begin);
    return;
  }
  std::vector<GridTable> tables = build_grid(rows);
  // The flag is only ever set here, never cleared, so it records any table written since the last
  // reset.
  st.tables_written = st.tables_written || !tables.empty();
  for (const GridTable& t : tables) write_table(cv, text, rows, t, place);
}

FileState* make_state_table_write() { return new TableWriteState(); }
