// The conversion driver and tree walk.
#pragma once

#include "convert/handler.h"

struct Word;

void convert_document(Word* root);
void start_body();
void write_text(const char* text);
void write_banner();

// Paragraph alignment tags.
void begin_alignment(Alignment alignment);
void end_alignment(Alignment alignment);

// Tables.
void begin_table();
void finish_table();
void start_table_cell();
void end_table_cell();  // the walk's handling of \cell
void end_table_row();   // the walk's handling of \row
