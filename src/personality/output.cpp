// The output personality record, the tag writer, the font-size choice and the
// buffered output stream that every converted byte goes through.
#include "personality/output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "support/diag.h"
#include "support/malloc.h"
#include "personality/markdown_text.h"

// ---------------------------------------------------------------------------
// Tag names

namespace {

// The names are in the order of tags.def and are indexed by Tag value.
const char* const tag_names[tag_count] = {
#define TAG(id, name) name,
#include "personality/tags.def"
#undef TAG
};

}  // namespace

// The two hyphen tags are rejected here, so a personality file cannot set them.
bool tag_settable_from_file(Tag tag) {
  return tag >= 0 && tag < tag_count && tag != tag_chars_nonbreaking_hyphen &&
         tag != tag_chars_optional_hyphen;
}

// An out-of-range tag gives an empty name rather than nullptr.
const char* tag_name(Tag tag) { return (tag >= 0 && tag < tag_count) ? tag_names[tag] : ""; }

// This is a linear search by exact name; tag_count is returned for no match, and also for nullptr.
Tag tag_by_name(const char* name) {
  if (name == nullptr) return tag_count;
  for (int i = 0; i < tag_count; ++i) {
    if (std::strcmp(tag_names[i], name) == 0) return static_cast<Tag>(i);
  }
  return tag_count;
}

// ---------------------------------------------------------------------------
// The record

OutputPersonality* personality_create() {
  void* block = mem_alloc(sizeof(OutputPersonality));
  if (block == nullptr) report_error("cannot allocate output personality");
  // The record is constructed in a mem_alloc block, so personality_destroy runs the destructor and
  // mem_free by hand instead of delete.
  OutputPersonality* p = new (block) OutputPersonality;
  // A null tag text means the tag is unset; the writers test this everywhere.
  for (char*& t : p->tags) t = nullptr;
  return p;
}

void personality_destroy(OutputPersonality* p) {
  if (p == nullptr) return;
  for (char* t : p->tags) mem_free(t);
  for (auto& entry : p->char_map) mem_free(const_cast<char*>(entry.second));
  p->~OutputPersonality();
  mem_free(p);
}

void personality_set_tag(OutputPersonality* p, Tag tag, char* text) {
  REQUIRE_PARAM(p, "output");
  if (tag < 0 || tag >= tag_count) {
    mem_free(text);
    return;
  }
  // The record takes ownership of text. Setting the pointer it already holds must not free it.
  if (p->tags[tag] != text) mem_free(p->tags[tag]);
  p->tags[tag] = text;
}

void personality_set_char(OutputPersonality* p, std::int32_t code, char* text) {
  REQUIRE_PARAM(p, "output");
  // The revision rises on every call, even when the same text is stored again.
  ++p->revision;
  const char* old = int_string_find(p->char_map, code);
  int_string_set(p->char_map, code, text);
  // The old text is freed only after the map holds the new one, and never when both are the same
  // pointer.
  if (old != nullptr && old != text) mem_free(const_cast<char*>(old));
}

// ---------------------------------------------------------------------------
// Output stream


namespace {

constexpr std::size_t out_capacity = 1 << 17;

}  // namespace

Output::Output(OutputPersonality* p, const OutputSink& s, const Messages& m)
    : personality(p), sink(s), messages(m), buffer(new char[out_capacity]) {}

namespace {

// While output is diverted to a string, bytes bypass the sink and the failure flag. After the
// first sink error, the buffer is dropped, every later write is ignored, and fail_run ends the run
// with status 1.
void write_out(Output& output, const char* bytes, std::size_t length) {
  if (output.captured != nullptr) {
    output.captured->append(bytes, length);
    return;
  }
  if (output.failed) return;
  if (output.sink.write == nullptr) return;
  if (output.sink.write(output.sink.user, bytes, length) != 0) {
    output.failed = true;
    output.used = 0;
    fail_run(1, "");
  }
}

// Document text is escaped by Markdown's rules when the personality asks for it.
bool escapes_markdown(Output& output) {
  return output.personality != nullptr &&
         output.personality->tags[tag_markdown_escapes] != nullptr;
}

// total and last count every byte given to the buffer, even bytes that are written straight
// through. With 131072 bytes of room and 131000 used, 100 more bytes flush the 131000 and start
// the buffer again with the 100. A chunk of at least the whole capacity goes straight to the sink
// after the flush.
void buffer_bytes(Output& output, const char* bytes, std::size_t length) {
  if (length == 0) return;
  output.total += length;
  output.last = static_cast<unsigned char>(bytes[length - 1]);
  if (length <= out_capacity - output.used) {
    std::memcpy(output.buffer.get() + output.used, bytes, length);
    output.used += length;
    return;
  }
  if (output.used > 0) {
    std::size_t used = output.used;
    // The buffer counts as empty before the sink is called, so nothing buffered is written twice,
    // whatever write_out does.
    output.used = 0;
    write_out(output, output.buffer.get(), used);
  }
  if (length < out_capacity) {
    std::memcpy(output.buffer.get(), bytes, length);
    output.used = length;
  } else {
    write_out(output, bytes, length);
  }
}

// Escaped Markdown bytes go straight into the buffer, not back through out_write, which would
// escape them again.
void buffer_sink(void* to, const char* bytes, std::size_t length) {
  buffer_bytes(*static_cast<Output*>(to), bytes, length);
}

// Markup follows: text held back by the Markdown escapes goes out first.
void settle_text(Output& output) {
  // Inside markup the held text was already settled when the markup began.
  if (output.markup_depth == 0 && escapes_markdown(output)) markdown_settle(output.md, MarkdownSink{buffer_sink, &output});
}

// Markup was written (or nothing, when !any).
void note_markup(Output& output, bool any) {
  if (any && output.markup_depth == 0 && escapes_markdown(output))
    markdown_markup_written(output.md, static_cast<char>(output.last));
}

}  // namespace

// Held Markdown bytes (a possible entity or list marker) must reach the buffer before it is
// emptied.
void out_flush(Output& output) {
  settle_text(output);
  if (output.used == 0) return;
  std::size_t length = output.used;
  output.used = 0;
  write_out(output, output.buffer.get(), length);
}

int out_last_byte(Output& output) { return output.last; }

// Everything written so far goes to the old target before the switch. The Markdown line state is
// then swapped per target, and the old target is returned so that the caller can restore it.
std::string* out_divert(Output& output, std::string* target) {
  settle_text(output);
  out_flush(output);
  std::string* previous = output.captured;
  output.captured = target;
  if (escapes_markdown(output)) markdown_target_changed(output.md, previous, target);
  return previous;
}

void out_write(Output& output, const char* bytes, std::size_t length) {
  if (length == 0) return;
  // Markdown escaping applies only to document text, that is, only at markup depth 0.
  if (output.markup_depth == 0 && escapes_markdown(output)) {
    markdown_text(output.md, bytes, length, MarkdownSink{buffer_sink, &output});
    return;
  }
  buffer_bytes(output, bytes, length);
}

void out_write_markup(Output& output, const char* bytes, std::size_t length) {
  settle_text(output);
  // Raising the depth makes out_write pass the markup bytes unescaped.
  ++output.markup_depth;
  out_write(output, bytes, length);
  --output.markup_depth;
  note_markup(output, length > 0);
}

void out_text_markup(Output& output, const char* text) {
  if (text != nullptr) out_write_markup(output, text, std::strlen(text));
}

namespace {

// What the Markdown escapes learn from a tag: a list item's or note's mark begins a
// block, a table row holds cells.
void markdown_tag_written(Output& output, Tag tag) {
  switch (tag) {
    case tag_pointlist_item_begin:
    case tag_numericlist_item_begin:
    case tag_note_begin:
      markdown_block_starts(output.md);
      break;
    case tag_table_row_begin:
    case tag_table_layout_row_begin:
      markdown_table_row(output.md, true);
      break;
    case tag_table_row_end:
    case tag_table_end:
    case tag_table_layout_row_end:
    case tag_table_layout_end:
      markdown_table_row(output.md, false);
      break;
    default:
      break;
  }
}

}  // namespace

// This must be paired with out_tag_markup_end. Recording total lets the end tell whether any bytes
// came in between.
void out_tag_markup_begin(Output& output) {
  settle_text(output);
  ++output.markup_depth;
  output.tag_markup_start = output.total;
}

void out_tag_markup_end(Output& output, Tag tag) {
  --output.markup_depth;
  note_markup(output, output.total != output.tag_markup_start);
  if (output.markup_depth == 0 && escapes_markdown(output)) markdown_tag_written(output, tag);
}

void out_text(Output& output, const char* text) {
  if (text != nullptr) out_write(output, text, std::strlen(text));
}

void out_char(Output& output, char c) {
  if (output.markup_depth == 0 && escapes_markdown(output)) {
    markdown_text(output.md, &c, 1, MarkdownSink{buffer_sink, &output});
    return;
  }
  // This is a fast path for one plain byte; a full buffer is flushed first.
  if (output.used == out_capacity) out_flush(output);
  ++output.total;
  output.buffer[output.used++] = c;
  output.last = static_cast<unsigned char>(c);
}

void out_printf(Output& output, const char* format, ...) {
  char local[512];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  // The copy of the arguments allows a second formatting pass, because this call uses up args.
  int length = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof local) {
    out_write(output, local, static_cast<std::size_t>(length));
  } else {
    // The extra byte holds the terminating NUL written by vsnprintf; only length bytes are sent.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    out_write(output, text.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

// ---------------------------------------------------------------------------
// Tag writing

int print_tag(Output& output, const char* tag, std::initializer_list<const char*> args) {
  // Each unescaped '%' takes the next argument in order, so "<h%>" with {"2"} writes "<h2>". "\%"
  // writes a literal '%'. Arguments are written as markup, unescaped. Extra arguments are ignored.
  // A '%' with no argument left is dropped and makes the result -1.
  if (tag == nullptr) return 0;
  settle_text(output);
  ++output.markup_depth;
  int status = 0;
  const std::uint64_t before = output.total;
  const char* const* next_arg = args.begin();
  const char* run = tag;  // start of the plain bytes not yet written
  const char* p = tag;
  // One pass over the tag: most tags are short and hold no placeholder.
  for (char c; (c = *p) != '\0'; ++p) {
    if (c != '%') continue;
    if (p != tag && p[-1] == '\\') {
      // An escaped percent sign: drop the backslash, the '%' starts the next run.
      out_write(output, run, static_cast<std::size_t>(p - 1 - run));
      run = p;
      continue;
    }
    out_write(output, run, static_cast<std::size_t>(p - run));
    if (next_arg != args.end()) {
      out_text(output, *next_arg);
      ++next_arg;
    } else {
      status = -1;
    }
    run = p + 1;
  }
  out_write(output, run, static_cast<std::size_t>(p - run));
  --output.markup_depth;
  note_markup(output, output.total != before);
  return status;
}

// This does the same substitution as print_tag but into a string. A '%' with no argument left is
// dropped silently, and an unset tag gives an empty string.
std::string tag_text(Output& output, Tag tag, std::initializer_list<const char*> args) {
  std::string text;
  const char* p = output.personality->tags[tag];
  if (p == nullptr) return text;
  const char* const* next_arg = args.begin();
  for (; *p != '\0'; ++p) {
    if (*p != '%') {
      text += *p;
    } else if (!text.empty() && p[-1] == '\\') {
      // The backslash was already copied, so it is replaced by the percent sign.
      text.back() = '%';  // an escaped percent sign
    } else if (next_arg != args.end()) {
      text += *next_arg++;
    }
  }
  return text;
}

namespace {

[[gnu::noinline, gnu::cold]] void report_surplus_placeholders(Output& output, Tag tag) {
  std::string text = "Tag name \"";
  text += tag_name(tag);
  text += "\" do not take so many arguments";
  report_note(output.messages, text.c_str());
}

void write_tag_of(Output& output, const OutputPersonality* p, Tag tag,
                  std::initializer_list<const char*> args = {}) {
  if (print_tag(output, p->tags[tag], args) != 0) report_surplus_placeholders(output, tag);
  // The Markdown state learns of the tag only when the tag was set and was written outside other
  // markup.
  if (p->tags[tag] != nullptr && output.markup_depth == 0 && escapes_markdown(output)) markdown_tag_written(output, tag);
}

}  // namespace

void write_tag(Output& output, Tag tag, std::initializer_list<const char*> args) {
  REQUIRE_PARAM(output.personality, "output");
  // An unset or out-of-range tag writes nothing.
  if (tag < 0 || tag >= tag_count || output.personality->tags[tag] == nullptr) return;
  write_tag_of(output, output.personality, tag, args);
}

bool tag_is_set(Output& output, Tag tag) {
  return output.personality != nullptr && tag >= 0 && tag < tag_count &&
         output.personality->tags[tag] != nullptr;
}

// The result tells the caller whether a comment was opened and so needs its end tag.
bool begin_comment(Output& output) {
  if (!tag_is_set(output, tag_comment_begin)) return false;
  write_tag(output, tag_comment_begin);
  return true;
}

void write_comment(Output& output, const char* text) {
  if (!begin_comment(output)) return;
  out_text(output, text);
  write_tag(output, tag_comment_end);
}

// The first unescaped '%' becomes the decimal number, later ones are dropped, and "\%" becomes
// '%'. For example, "page %." with 12 gives "page 12.". The caller owns the result. The allocation
// is large enough because the output never exceeds the tag's length plus the digits.
char* substitute_number(const char* tag, long number) {
  if (tag == nullptr) return nullptr;
  std::size_t length = std::strlen(tag);
  char digits[24];
  int digit_count = std::snprintf(digits, sizeof digits, "%ld", number);
  char* result = static_cast<char*>(mem_alloc(length + static_cast<std::size_t>(digit_count) + 1));
  if (result == nullptr) report_error("out of memory in strdup()");
  char* out = result;
  bool substituted = false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = tag[i];
    // tag[i + 1] is at most the terminating NUL, so this read stays inside the string.
    if (c == '\\' && tag[i + 1] == '%') continue;
    if (c == '%' && !(i > 0 && tag[i - 1] == '\\')) {
      if (!substituted) {
        std::memcpy(out, digits, static_cast<std::size_t>(digit_count));
        out += digit_count;
        substituted = true;
      }
      continue;
    }
    *out++ = c;
  }
  *out = '\0';
  return result;
}

// ---------------------------------------------------------------------------
// Font sizes

namespace {

// The begin tag of a size tag pair; its end tag is the next one in the record.
struct SizeStep {
  int max_size;  // the condition of the approximate choice: size <= max_size
  Tag begin;
};

constexpr int exact_sizes[] = {8, 10, 12, 14, 18, 24, 36, 48};
constexpr Tag exact_tags[] = {tag_fontsize8_begin,  tag_fontsize10_begin, tag_fontsize12_begin,
                              tag_fontsize14_begin, tag_fontsize18_begin, tag_fontsize24_begin,
                              tag_fontsize36_begin, tag_fontsize48_begin};
// For example, size 16 matches no exact size. If the generic tag is also unset, 16 first fits the
// step 20, so fontsize18 is chosen when set. Sizes above 41 fit no step.
constexpr SizeStep approximate_steps[] = {
    {8, tag_fontsize8_begin},   {10, tag_fontsize10_begin}, {12, tag_fontsize12_begin},
    {15, tag_fontsize14_begin}, {20, tag_fontsize18_begin}, {29, tag_fontsize24_begin},
    {41, tag_fontsize36_begin},
};
// Size 50 with fontsize48 unset falls to here and tries 12 first.
constexpr Tag last_resort[] = {tag_fontsize12_begin, tag_fontsize14_begin, tag_fontsize10_begin,
                               tag_fontsize18_begin, tag_fontsize8_begin};

// Writes the size tag of the begin (offset 0) or end (offset 1) side. Both sides run
// the same choice over their own tags, so a personality that sets its size tags in
// pairs closes every size it opened with the matching end tag.
void write_fontsize(Output& output, const OutputPersonality* p, int size, int offset) {
  // The end tag must directly follow its begin tag in the Tag order for offset 1 to reach it.
  auto side = [offset](Tag begin) { return static_cast<Tag>(begin + offset); };
  auto is_set = [p](Tag t) { return p->tags[t] != nullptr; };

  for (std::size_t i = 0; i < std::size(exact_sizes); ++i) {
    if (size == exact_sizes[i] && is_set(side(exact_tags[i]))) {
      write_tag_of(output, p, side(exact_tags[i]));
      return;
    }
  }
  // The generic size tag receives the exact size as its '%' argument and takes precedence over
  // every approximate choice.
  if (is_set(side(tag_fontsize_begin))) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", size);
    write_tag_of(output, p, side(tag_fontsize_begin), {digits});
    return;
  }
  for (const SizeStep& step : approximate_steps) {
    if (size <= step.max_size && is_set(side(step.begin))) {
      write_tag_of(output, p, side(step.begin));
      return;
    }
  }
  if (size >= 41 && is_set(side(tag_fontsize48_begin))) {
    write_tag_of(output, p, side(tag_fontsize48_begin));
    return;
  }
  // Last resort: the nearest common size this personality offers at all. With none of
  // them the size is left unmarked.
  for (Tag t : last_resort) {
    if (is_set(side(t))) {
      write_tag_of(output, p, side(t));
      return;
    }
  }
}

}  // namespace

void write_fontsize_begin(Output& output, const OutputPersonality* p, int size) {
  if (p == nullptr) internal_error("output", __LINE__);
  write_fontsize(output, p, size, 0);
}

void write_fontsize_end(Output& output, const OutputPersonality* p, int size) {
  if (p == nullptr) internal_error("output", __LINE__);
  write_fontsize(output, p, size, 1);
}
