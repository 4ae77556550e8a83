// Row definitions: the row and cell properties that \trowd ... \cellx set (widths,
// merges, borders, shading, vertical alignment), kept per table nesting level. Word writes
// a row's definition before or after the row's text; the row takes the definition in
// effect when it ends.
#pragma once

struct Conversion;

#include <cstdint>
#include <memory>
#include <vector>

enum class BorderKind : std::uint8_t { none, solid, dbl, dotted, dashed, groove, ridge, inset, outset };

struct Border {
  BorderKind kind = BorderKind::none;
  std::int32_t width = 0;   // twips; 0: the thinnest line
  std::int32_t color = -1;  // colour table index; -1: automatic (black)
  bool set = false;         // the definition names this side
  bool operator==(const Border&) const = default;
};

enum BorderSide : int { side_top = 0, side_left = 1, side_bottom = 2, side_right = 3 };

enum class Merge : std::uint8_t { none, first, merged };
enum class VerticalAlign : std::uint8_t { top, center, bottom };

struct CellDef {
  std::int32_t right = 0;  // \cellx: the cell's right boundary in twips
  Merge horizontal = Merge::none;
  Merge vertical = Merge::none;
  Border sides[4];
  std::int32_t background = -1;  // \clcbpat
  std::int32_t foreground = -1;  // \clcfpat
  std::int32_t shading = 0;      // \clshdng, in hundredths of a percent
  VerticalAlign valign = VerticalAlign::top;
  bool operator==(const CellDef&) const = default;
};

enum class RowAlign : std::uint8_t { left, center, right };

struct RowDef {
  std::int32_t left = 0;  // \trleft
  std::int32_t gap = 0;   // \trgaph: half the space between cells
  RowAlign align = RowAlign::left;
  std::int32_t width = 0;       // \trwWidth
  std::int32_t width_unit = 0;  // \trftsWidth: 2 fiftieths of a percent, 3 twips
  Border sides[6];              // \trbrdrt, l, b, r, then h (between rows), v (between cells)
  std::vector<CellDef> cells;
  bool operator==(const RowDef&) const = default;
};

// The definition rows of that nesting level (1: top level) end with.
// A shared copy: rows that end with the same definition share one, also when the
// document wrote it again for each row.
std::shared_ptr<const RowDef> row_definition(Conversion& cv, int depth);
void reset_row_definitions(Conversion& cv);
// Keeps the definitions in effect and starts afresh (a page header's tables); restore
// puts the kept ones back. One is kept at a time: a second save replaces the first.
void save_row_definitions(Conversion& cv);
void restore_row_definitions(Conversion& cv);

// A control word of a row definition, with its parameter; false when it is none.
// depth: the nesting level of the table paragraphs around it; in_nested_props: inside
// the nested-table properties group, whose definitions are of a nested table.
bool row_definition_word(Conversion& cv, const char* name, bool has_param, std::int32_t param, int depth,
                         bool in_nested_props);
