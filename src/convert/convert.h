// The conversion driver and tree walk.
#pragma once

struct Conversion;

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/handler.h"

struct Word;

// Converts the document. language: the document's language when it was read ahead
// (survey_language); without it the language is read from the tree, when the
// personality asks for it.
void convert_document(Conversion& cv, Word* root, const std::string* language = nullptr);
// The name of the input file (nullptr: standard input), for a title the document lacks.
void set_document_name(Conversion& cv, const char* input_name);
void start_body(Conversion& cv);
void write_text(Conversion& cv, const char* text);
void write_banner(Conversion& cv);

// Prepares the output for text at the current point of the walk: the body, the table
// cell and the alignment block of the paragraph, and the character attributes in effect.
// Everything that writes document content calls it first.
void begin_content(Conversion& cv);
// The same but for the character attributes: for tags that stand between blocks.
void settle_paragraph(Conversion& cv);
// The body, the page header before the first text, and the section's break and columns.
void settle_page(Conversion& cv);
// Only the body and the tables (a break between paragraphs: a table ends before it).
void settle_table_structure(Conversion& cv);
// The replacement characters after a \u escape at the current point of the walk (\ucN).
std::int32_t current_unicode_skip_count(Conversion& cv);
// The word the walk takes next in the group `up` levels out from the one being walked
// (0: this group); nullptr past the outermost group or at a group's end.
const Word* next_word_of_group(Conversion& cv, std::size_t up);

// The alignment block of the current paragraph: opened for alignment (none for
// align_left), after ending an open one of another alignment; level is the nesting level
// of the group that asks for it.
void settle_alignment(Conversion& cv, Alignment alignment, std::size_t level);
void end_alignment_block(Conversion& cv);
// At the end of the group of that level: ends the alignment block it (or a group inside
// it) opened, unless the enclosing group goes on with the same alignment.
void leave_alignment(Conversion& cv, std::size_t level, Alignment outer);

// Tables, nested depth levels deep (0: no table). The table, row and cell blocks of
// each level are opened as needed; deeper tables are ended.
void settle_tables(Conversion& cv, int depth);
void end_table_cell(Conversion& cv, int depth);  // \cell (depth 1) and \nestcell
void end_table_row(Conversion& cv, int depth);   // \row (depth 1) and \nestrow
void reset_tables(Conversion& cv);
bool table_cell_open(Conversion& cv);  // the output stands in a table cell
// The output stands in a cell of a pipe table (a personality with the header rule tags),
// held or captured, whose rows stand on one line each.
bool pipe_table_cell_open(Conversion& cv);
bool table_open(Conversion& cv);       // ... or in a table
