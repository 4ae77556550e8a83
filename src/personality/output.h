// The output personality record, the tag writer and the output stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <memory>

#include "personality/markdown_text.h"
#include "support/diag.h"
#include "support/int_string.h"

enum Tag : int {
#define TAG(id, name) tag_##id,
#include "personality/tags.def"
#undef TAG
  tag_count
};

// Names a personality file may set: every tag but the two hyphen characters.
bool tag_settable_from_file(Tag tag);
const char* tag_name(Tag tag);
// The tag of that file name, or tag_count when there is none.
Tag tag_by_name(const char* name);

struct OutputPersonality {
  char* tags[tag_count];   // owned texts (mem_alloc); nullptr is unset
  IntStringList char_map;  // code point -> replacement text (owned by the record)
  // Counts changes to the character map, so that lookups derived from the record can
  // tell when to start afresh.
  std::uint64_t revision = 0;
};

OutputPersonality* personality_create();
// Releases a record and every text it owns. A run never does this (the record lives
// until the program ends); tests and tools that make records of their own do.
void personality_destroy(OutputPersonality* p);
// Replaces a tag's text (the record takes ownership of text).
void personality_set_tag(OutputPersonality* p, Tag tag, char* text);
// Sets the char_map text of a code point (the record takes ownership of text).
void personality_set_char(OutputPersonality* p, std::int32_t code, char* text);

// Where the converted bytes go: write returns 0 to go on, non-zero to stop the
// conversion (status 1; the writer has said why, or the caller does).
struct OutputSink {
  int (*write)(void* user, const char* bytes, std::size_t length) = nullptr;
  void* user = nullptr;
};

// The output stream of one conversion, written to its sink in large blocks.
struct Output {
  Output(OutputPersonality* p, const OutputSink& s, const Messages& m);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  OutputPersonality* personality;
  OutputSink sink;
  Messages messages;
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
  std::string* captured = nullptr;  // set while the output is diverted into a string
  bool failed = false;              // the sink stopped; later bytes are dropped
  int last = -1;                    // the last byte written, -1 before the first
  int markup_depth = 0;             // > 0: the bytes written are markup, never escaped
  std::uint64_t total = 0;          // bytes written so far
  std::uint64_t tag_markup_start = 0;
  MarkdownState md;
};
// Document text: with the personality's markdown_escapes set, escaped by Markdown's rules.
void out_write(Output& output, const char* bytes, std::size_t length);
void out_text(Output& output, const char* text);
void out_char(Output& output, char c);
// Markup, never escaped: a text written into a string before and written again now, a
// link target. (Tags are markup as print_tag writes them.)
void out_write_markup(Output& output, const char* bytes, std::size_t length);
void out_text_markup(Output& output, const char* text);
// Between these two calls every byte written is the markup of tag (its writer's own
// loop, as print_tag's); they do not nest.
void out_tag_markup_begin(Output& output);
void out_tag_markup_end(Output& output, Tag tag);
void out_flush(Output& output);
// The last byte written to the output stream, or -1 when nothing was written yet.
int out_last_byte(Output& output);
// printf-style text into the output stream.
void out_printf(Output& output, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Sends the output from here on into target (nullptr: standard output again); returns
// the target it replaces. What is buffered goes to the old target first.
std::string* out_divert(Output& output, std::string* target);

// Writes a tag with its arguments; 0, or -1 when it holds more placeholders than arguments.
int print_tag(Output& output, const char* tag, std::initializer_list<const char*> args = {});
// print_tag on current_personality's tag, with the "Tag name ... do not take so many
// arguments" report on standard error.
void write_tag(Output& output, Tag tag, std::initializer_list<const char*> args = {});
bool tag_is_set(Output& output, Tag tag);  // on current_personality
// The text of current_personality's tag with its placeholders filled (those without an
// argument left empty); empty for an unset tag.
std::string tag_text(Output& output, Tag tag, std::initializer_list<const char*> args = {});
// Writes comment_begin and returns true; with comment_begin unset, writes nothing and
// returns false: the caller leaves out the comment's text and its end tag, since in a
// personality without comments the note would land in the document's text.
bool begin_comment(Output& output);
// comment_begin, the text written directly, comment_end (nothing without comment_begin).
void write_comment(Output& output, const char* text);

// A copy of tag with its first placeholder replaced by number; nullptr for a none tag.
char* substitute_number(const char* tag, long number);

void write_fontsize_begin(Output& output, const OutputPersonality* p, int size);
void write_fontsize_end(Output& output, const OutputPersonality* p, int size);

// Writes document text that is not converted through the code page (escaped braces and
// backslashes, link targets, information texts, font names): each ASCII byte whose code
// point has a char_map entry in current_personality is replaced by that entry, other bytes are
// written unchanged. This keeps document text from injecting markup.
void out_mapped_text(Output& output, const char* text);
void out_mapped_bytes(Output& output, const char* bytes, std::size_t length);
// The same mapping into a string (for texts handed to tags as arguments).
std::string mapped_text(Output& output, const char* text);
