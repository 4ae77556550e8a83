// Document text in Markdown: a backslash goes only before what a Markdown reader would
// otherwise take for markup, judged from the text around it. The output stream hands
// every byte of document text here when the personality sets markdown_escapes; markup
// (tags, texts written again) goes past it and tells it where lines begin.
#pragma once

#include <cstddef>

using MarkdownSink = void (*)(const char* bytes, std::size_t length);

// Document text, written escaped through sink. A few bytes may be held back until the
// next text shows what they are (an entity name, a list marker).
void markdown_text(const char* bytes, std::size_t length, MarkdownSink sink);
// Before markup or a change of output target: held bytes go out, escaped where they
// could still be read as markup.
void markdown_settle(MarkdownSink sink);
// Markup was written; last is its last byte (a line feed begins a line).
void markdown_markup_written(char last);
// A block's content begins after markup that does not end a line (a list item's mark,
// a note's label): the text is at the start of a block, as after a line feed.
void markdown_block_starts();
// Between the start and the end of a table row, | is escaped.
void markdown_table_row(bool inside);
// The output goes to another target (nullptr: standard output): each target keeps its
// own place in its lines.
void markdown_target_changed(const void* from, const void* to);
// A new conversion: every target starts at the start of a line.
void markdown_reset();
