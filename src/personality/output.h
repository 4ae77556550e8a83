// The output personality record, the tag writer and the output stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "reader/word.h"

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
};

OutputPersonality* personality_create();
// Releases a record and every text it owns. A run never does this (the record lives
// until the program ends); tests and tools that make records of their own do.
void personality_destroy(OutputPersonality* p);
// Counts changes to personality records (creation, release, character map entries), so
// that lookups derived from a record can tell when to start afresh.
std::uint64_t personality_revision();
// Replaces a tag's text (the record takes ownership of text).
void personality_set_tag(OutputPersonality* p, Tag tag, char* text);
// Sets the char_map text of a code point (the record takes ownership of text).
void personality_set_char(OutputPersonality* p, std::int32_t code, char* text);

// Output stream: standard output or the file set with out_set_target, written in large
// blocks. A failed write reports the name and the reason and ends the run with status 1;
// a reader that closed its pipe ends the run the way the broken-pipe signal does.
void out_set_target(int fd, const char* name);  // name nullptr: standard output
// Document text: with the personality's markdown_escapes set, escaped by Markdown's rules.
void out_write(const char* bytes, std::size_t length);
void out_text(const char* text);
void out_char(char c);
// Markup, never escaped: a text written into a string before and written again now, a
// link target. (Tags are markup as print_tag writes them.)
void out_write_markup(const char* bytes, std::size_t length);
void out_text_markup(const char* text);
// Between these two calls every byte written is the markup of tag (its writer's own
// loop, as print_tag's); they do not nest.
void out_tag_markup_begin();
void out_tag_markup_end(Tag tag);
void out_flush();
// The last byte written to the output stream, or -1 when nothing was written yet.
int out_last_byte();
// printf-style text into the output stream.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends the output from here on into target (nullptr: standard output again); returns
// the target it replaces. What is buffered goes to the old target first.
std::string* out_divert(std::string* target);
// Test hook: between these two calls the output goes into a string instead of stdout.
void out_capture_begin();
std::string out_capture_end();

// Writes a tag with its arguments; 0, or -1 when it holds more placeholders than arguments.
int print_tag(const char* tag, std::initializer_list<const char*> args = {});
// print_tag on current_personality's tag, with the "Tag name ... do not take so many
// arguments" report on standard error.
void write_tag(Tag tag, std::initializer_list<const char*> args = {});
bool tag_is_set(Tag tag);  // on current_personality
// The text of current_personality's tag with its placeholders filled (those without an
// argument left empty); empty for an unset tag.
std::string tag_text(Tag tag, std::initializer_list<const char*> args = {});
// Writes comment_begin and returns true; with comment_begin unset, writes nothing and
// returns false: the caller leaves out the comment's text and its end tag, since in a
// personality without comments the note would land in the document's text.
bool begin_comment();
// comment_begin, the text written directly, comment_end (nothing without comment_begin).
void write_comment(const char* text);

// A copy of tag with its first placeholder replaced by number; nullptr for a none tag.
char* substitute_number(const char* tag, long number);

void write_fontsize_begin(const OutputPersonality* p, int size);
void write_fontsize_end(const OutputPersonality* p, int size);

// Writes document text that is not converted through the code page (escaped braces and
// backslashes, link targets, information texts, font names): each ASCII byte whose code
// point has a char_map entry in current_personality is replaced by that entry, other bytes are
// written unchanged. This keeps document text from injecting markup.
void out_mapped_text(const char* text);
void out_mapped_bytes(const char* bytes, std::size_t length);
// The same mapping into a string (for texts handed to tags as arguments).
std::string mapped_text(const char* text);
