// Document text in Markdown: a backslash goes only before what a Markdown reader would
// otherwise take for markup, judged from the text around it. The output stream hands
// every byte of document text here when the personality sets markdown_escapes; markup
// (tags, texts written again) goes past it and tells it where lines begin.
#pragma once

#include <array>
#include <cstddef>
#include <string>

// Where escaped text goes.
struct MarkdownSink {
  void (*write)(void* to, const char* bytes, std::size_t length);
  void* to;
  void operator()(const char* bytes, std::size_t length) const { write(to, bytes, length); }
};

// What the escapes know of the text written so far.
struct MarkdownState {
  struct LineState {
    bool line_start = true;      // no text yet since the line or block began
    int digits = 0;              // digits that began the line, while nothing else followed
    unsigned char previous = 0;  // the previous text byte; 0 after markup
  };
  enum class Held { none, entity, marker };
  struct TargetState {
    const void* target = nullptr;
    bool used = false;
    LineState state;
  };

  LineState line;
  Held held_kind = Held::none;
  std::string held;
  bool in_table_row = false;
  // The states of the targets written before, a few at a time (notes and held tables
  // nest shallowly); a target not found starts at the start of a line.
  std::array<TargetState, 8> saved;
  std::size_t next_saved = 0;
};

// Document text, written escaped through sink. A few bytes may be held back until the
// next text shows what they are (an entity name, a list marker).
void markdown_text(MarkdownState& md, const char* bytes, std::size_t length, MarkdownSink sink);
// Before markup or a change of output target: held bytes go out, escaped where they
// could still be read as markup.
void markdown_settle(MarkdownState& md, MarkdownSink sink);
// Markup was written; last is its last byte (a line feed begins a line).
void markdown_markup_written(MarkdownState& md, char last);
// A block's content begins after markup that does not end a line (a list item's mark,
// a note's label): the text is at the start of a block, as after a line feed.
void markdown_block_starts(MarkdownState& md);
// Between the start and the end of a table row, | is escaped.
void markdown_table_row(MarkdownState& md, bool inside);
// The output goes to another target (nullptr: standard output): each target keeps its
// own place in its lines.
void markdown_target_changed(MarkdownState& md, const void* from, const void* to);
// A new conversion: every target starts at the start of a line.
void markdown_reset(MarkdownState& md);
