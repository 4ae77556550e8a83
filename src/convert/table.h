// Tables, nested depth levels deep (0: no table). The table, row and cell blocks of
// each level are opened as needed; deeper tables are ended.
#pragma once

struct Conversion;

void settle_tables(Conversion& cv, int depth);
void end_table_cell(Conversion& cv, int depth);  // \cell (depth 1) and \nestcell
void end_table_row(Conversion& cv, int depth);   // \row (depth 1) and \nestrow
void reset_tables(Conversion& cv);
