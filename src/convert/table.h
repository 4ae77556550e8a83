// Tables, nested depth levels deep (0: no table). The table, row and cell blocks of
// each level are opened as needed; deeper tables are ended.
#pragma once

struct Conversion;

void settle_tables(Conversion& cv, int depth);
void end_table_cell(Conversion& cv, int depth);  // \cell (depth 1) and \nestcell
void end_table_row(Conversion& cv, int depth);   // \row (depth 1) and \nestrow
void reset_tables(Conversion& cv);
bool table_cell_open(Conversion& cv);  // the output stands in a table cell
// The output stands in a cell of a pipe table (a personality with the header rule tags),
// held or captured, whose rows stand on one line each.
bool pipe_table_cell_open(Conversion& cv);
bool table_open(Conversion& cv);       // ... or in a table
