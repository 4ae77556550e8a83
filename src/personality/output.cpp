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
#include "convert/options.h"
#include "personality/markdown_text.h"

// ---------------------------------------------------------------------------
// Tag names

namespace {

const char* const tag_names[tag_count] = {
#define TAG(id, name) name,
#include "personality/tags.def"
#undef TAG
};

}  // namespace

bool tag_settable_from_file(Tag tag) {
  return tag >= 0 && tag < tag_count && tag != tag_chars_nonbreaking_hyphen &&
         tag != tag_chars_optional_hyphen;
}

const char* tag_name(Tag tag) { return (tag >= 0 && tag < tag_count) ? tag_names[tag] : ""; }

Tag tag_by_name(const char* name) {
  if (name == nullptr) return tag_count;
  for (int i = 0; i < tag_count; ++i) {
    if (std::strcmp(tag_names[i], name) == 0) return static_cast<Tag>(i);
  }
  return tag_count;
}

// ---------------------------------------------------------------------------
// The record

namespace {
std::uint64_t revision = 0;
}  // namespace

std::uint64_t personality_revision() { return revision; }

OutputPersonality* personality_create() {
  ++revision;
  void* block = mem_alloc(sizeof(OutputPersonality));
  if (block == nullptr) report_error("cannot allocate output personality");
  OutputPersonality* p = new (block) OutputPersonality;
  for (char*& t : p->tags) t = nullptr;
  return p;
}

void personality_destroy(OutputPersonality* p) {
  if (p == nullptr) return;
  ++revision;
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
  if (p->tags[tag] != text) mem_free(p->tags[tag]);
  p->tags[tag] = text;
}

void personality_set_char(OutputPersonality* p, std::int32_t code, char* text) {
  REQUIRE_PARAM(p, "output");
  ++revision;
  const char* old = int_string_find(p->char_map, code);
  int_string_set(p->char_map, code, text);
  if (old != nullptr && old != text) mem_free(const_cast<char*>(old));
}

// ---------------------------------------------------------------------------
// Output stream

namespace {

constexpr std::size_t out_capacity = 1 << 17;
char out_buffer[out_capacity];
std::size_t out_used = 0;
std::string* out_captured = nullptr;  // set while a test captures the output
int out_fd = STDOUT_FILENO;
const char* out_name = nullptr;  // nullptr: standard output
bool out_failed = false;         // a write failed; later bytes are dropped

[[noreturn]] void fail_output(int error) {
  out_failed = true;
  out_used = 0;
  if (error == EPIPE) {
    // The reader went away (| head): end as quietly as the default signal would.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    end_run(1);
  }
  if (out_name == nullptr) {
    std::fprintf(stderr, "mivra: cannot write standard output: %s\n", std::strerror(error));
  } else {
    std::fprintf(stderr, "mivra: cannot write '%s': %s\n", out_name, std::strerror(error));
  }
  end_run(1);
}

void write_out(const char* bytes, std::size_t length) {
  if (out_captured != nullptr) {
    out_captured->append(bytes, length);
    return;
  }
  if (out_failed) return;
  while (length > 0) {
    ssize_t written = ::write(out_fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail_output(written < 0 ? errno : EIO);
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}
int out_last = -1;                     // the last byte written, -1 before the first
int markup_depth = 0;                  // > 0: the bytes written are markup, never escaped
std::uint64_t out_total = 0;           // bytes written so far

// Document text is escaped by Markdown's rules when the personality asks for it.
bool escapes_markdown() {
  return current_personality != nullptr &&
         current_personality->tags[tag_markdown_escapes] != nullptr;
}

void buffer_bytes(const char* bytes, std::size_t length) {
  if (length == 0) return;
  out_total += length;
  out_last = static_cast<unsigned char>(bytes[length - 1]);
  if (length <= out_capacity - out_used) {
    std::memcpy(out_buffer + out_used, bytes, length);
    out_used += length;
    return;
  }
  if (out_used > 0) {
    std::size_t used = out_used;
    out_used = 0;
    write_out(out_buffer, used);
  }
  if (length < out_capacity) {
    std::memcpy(out_buffer, bytes, length);
    out_used = length;
  } else {
    write_out(bytes, length);
  }
}

// Markup follows: text held back by the Markdown escapes goes out first.
void settle_text() {
  if (markup_depth == 0 && escapes_markdown()) markdown_settle(buffer_bytes);
}

// Markup was written (or nothing, when !any).
void note_markup(bool any) {
  if (any && markup_depth == 0 && escapes_markdown())
    markdown_markup_written(static_cast<char>(out_last));
}

}  // namespace

void out_set_target(int fd, const char* name) {
  out_flush();
  out_fd = fd;
  out_name = name;
  out_failed = false;
}

void out_flush() {
  settle_text();
  if (out_used == 0) return;
  std::size_t length = out_used;
  out_used = 0;
  write_out(out_buffer, length);
}

int out_last_byte() { return out_last; }

std::string* out_divert(std::string* target) {
  settle_text();
  out_flush();
  std::string* previous = out_captured;
  out_captured = target;
  if (escapes_markdown()) markdown_target_changed(previous, target);
  return previous;
}

void out_write(const char* bytes, std::size_t length) {
  if (length == 0) return;
  if (markup_depth == 0 && escapes_markdown()) {
    markdown_text(bytes, length, buffer_bytes);
    return;
  }
  buffer_bytes(bytes, length);
}

void out_write_markup(const char* bytes, std::size_t length) {
  settle_text();
  ++markup_depth;
  out_write(bytes, length);
  --markup_depth;
  note_markup(length > 0);
}

void out_text_markup(const char* text) {
  if (text != nullptr) out_write_markup(text, std::strlen(text));
}

namespace {

// What the Markdown escapes learn from a tag: a list item's or note's mark begins a
// block, a table row holds cells.
void markdown_tag_written(Tag tag) {
  switch (tag) {
    case tag_pointlist_item_begin:
    case tag_numericlist_item_begin:
    case tag_note_begin:
      markdown_block_starts();
      break;
    case tag_table_row_begin:
    case tag_table_layout_row_begin:
      markdown_table_row(true);
      break;
    case tag_table_row_end:
    case tag_table_end:
    case tag_table_layout_row_end:
    case tag_table_layout_end:
      markdown_table_row(false);
      break;
    default:
      break;
  }
}

std::uint64_t tag_markup_start = 0;

}  // namespace

void out_tag_markup_begin() {
  settle_text();
  ++markup_depth;
  tag_markup_start = out_total;
}

void out_tag_markup_end(Tag tag) {
  --markup_depth;
  note_markup(out_total != tag_markup_start);
  if (markup_depth == 0 && escapes_markdown()) markdown_tag_written(tag);
}

void out_text(const char* text) {
  if (text != nullptr) out_write(text, std::strlen(text));
}

void out_char(char c) {
  if (markup_depth == 0 && escapes_markdown()) {
    markdown_text(&c, 1, buffer_bytes);
    return;
  }
  if (out_used == out_capacity) out_flush();
  ++out_total;
  out_buffer[out_used++] = c;
  out_last = static_cast<unsigned char>(c);
}

void out_printf(const char* format, ...) {
  char local[512];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof local) {
    out_write(local, static_cast<std::size_t>(length));
  } else {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    out_write(text.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

void out_capture_begin() {
  out_flush();
  if (out_captured == nullptr) out_captured = new std::string;
}

std::string out_capture_end() {
  std::string result;
  if (out_captured != nullptr) {
    out_flush();
    result.swap(*out_captured);
    delete out_captured;
    out_captured = nullptr;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Tag writing

int print_tag(const char* tag, std::initializer_list<const char*> args) {
  if (tag == nullptr) return 0;
  settle_text();
  ++markup_depth;
  int status = 0;
  const std::uint64_t before = out_total;
  const char* const* next_arg = args.begin();
  const char* run = tag;  // start of the plain bytes not yet written
  const char* p = tag;
  // One pass over the tag: most tags are short and hold no placeholder.
  for (char c; (c = *p) != '\0'; ++p) {
    if (c != '%') continue;
    if (p != tag && p[-1] == '\\') {
      // An escaped percent sign: drop the backslash, the '%' starts the next run.
      out_write(run, static_cast<std::size_t>(p - 1 - run));
      run = p;
      continue;
    }
    out_write(run, static_cast<std::size_t>(p - run));
    if (next_arg != args.end()) {
      out_text(*next_arg);
      ++next_arg;
    } else {
      status = -1;
    }
    run = p + 1;
  }
  out_write(run, static_cast<std::size_t>(p - run));
  --markup_depth;
  note_markup(out_total != before);
  return status;
}

std::string tag_text(Tag tag, std::initializer_list<const char*> args) {
  std::string text;
  const char* p = current_personality->tags[tag];
  if (p == nullptr) return text;
  const char* const* next_arg = args.begin();
  for (; *p != '\0'; ++p) {
    if (*p != '%') {
      text += *p;
    } else if (!text.empty() && p[-1] == '\\') {
      text.back() = '%';  // an escaped percent sign
    } else if (next_arg != args.end()) {
      text += *next_arg++;
    }
  }
  return text;
}

namespace {

void report_surplus_placeholders(Tag tag) {
  std::fprintf(stderr, "Tag name \"%s\" do not take so many arguments", tag_name(tag));
}

void write_tag_of(const OutputPersonality* p, Tag tag,
                  std::initializer_list<const char*> args = {}) {
  if (print_tag(p->tags[tag], args) != 0) report_surplus_placeholders(tag);
  if (p->tags[tag] != nullptr && markup_depth == 0 && escapes_markdown()) markdown_tag_written(tag);
}

}  // namespace

void write_tag(Tag tag, std::initializer_list<const char*> args) {
  REQUIRE_PARAM(current_personality, "output");
  if (tag < 0 || tag >= tag_count) return;
  write_tag_of(current_personality, tag, args);
}

bool tag_is_set(Tag tag) {
  return current_personality != nullptr && tag >= 0 && tag < tag_count &&
         current_personality->tags[tag] != nullptr;
}

bool begin_comment() {
  if (!tag_is_set(tag_comment_begin)) return false;
  write_tag(tag_comment_begin);
  return true;
}

void write_comment(const char* text) {
  if (!begin_comment()) return;
  out_text(text);
  write_tag(tag_comment_end);
}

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
constexpr SizeStep approximate_steps[] = {
    {8, tag_fontsize8_begin},   {10, tag_fontsize10_begin}, {12, tag_fontsize12_begin},
    {15, tag_fontsize14_begin}, {20, tag_fontsize18_begin}, {29, tag_fontsize24_begin},
    {41, tag_fontsize36_begin},
};
constexpr Tag last_resort[] = {tag_fontsize12_begin, tag_fontsize14_begin, tag_fontsize10_begin,
                               tag_fontsize18_begin, tag_fontsize8_begin};

// Writes the size tag of the begin (offset 0) or end (offset 1) side. Both sides run
// the same choice over their own tags, so a personality that sets its size tags in
// pairs closes every size it opened with the matching end tag.
void write_fontsize(const OutputPersonality* p, int size, int offset) {
  auto side = [offset](Tag begin) { return static_cast<Tag>(begin + offset); };
  auto is_set = [p](Tag t) { return p->tags[t] != nullptr; };

  for (std::size_t i = 0; i < std::size(exact_sizes); ++i) {
    if (size == exact_sizes[i] && is_set(side(exact_tags[i]))) {
      write_tag_of(p, side(exact_tags[i]));
      return;
    }
  }
  if (is_set(side(tag_fontsize_begin))) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", size);
    write_tag_of(p, side(tag_fontsize_begin), {digits});
    return;
  }
  for (const SizeStep& step : approximate_steps) {
    if (size <= step.max_size && is_set(side(step.begin))) {
      write_tag_of(p, side(step.begin));
      return;
    }
  }
  if (size >= 41 && is_set(side(tag_fontsize48_begin))) {
    write_tag_of(p, side(tag_fontsize48_begin));
    return;
  }
  // Last resort: the nearest common size this personality offers at all. With none of
  // them the size is left unmarked.
  for (Tag t : last_resort) {
    if (is_set(side(t))) {
      write_tag_of(p, side(t));
      return;
    }
  }
}

}  // namespace

void write_fontsize_begin(const OutputPersonality* p, int size) {
  if (p == nullptr) internal_error("output", __LINE__);
  write_fontsize(p, size, 0);
}

void write_fontsize_end(const OutputPersonality* p, int size) {
  if (p == nullptr) internal_error("output", __LINE__);
  write_fontsize(p, size, 1);
}
