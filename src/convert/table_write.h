// Writes captured tables on their grids through the table layout tags: column widths,
// cells with their spans, borders, shading and vertical alignment, and rules where the
// document draws borders between rows.
#pragma once

struct Conversion;

#include <string>
#include <vector>

#include "convert/table_grid.h"

// True when the personality writes tables on their grids (it sets table_layout_cell_begin).
bool table_layout_wanted(Conversion& cv);
// Where a table stands: in the text, in a cell of another table, or in a box of its own
// such as a page header (written with the nested tags, when set, at the text's scale).
enum class TablePlace { text, cell, box };
// Writes the tables of the captured rows; text holds the cells' output.
void write_grid_tables(Conversion& cv, const std::string& text, const std::vector<CapturedRow>& rows,
                       TablePlace place);

// A table was written on its grid since the conversion began (for the preamble).
bool grid_tables_written(Conversion& cv);
void reset_grid_tables(Conversion& cv);
