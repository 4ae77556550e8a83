// Personality files: a list of entries, each a name line followed by the value lines
// (lines opening with a TAB) of its value. '#' lines are comments and may stand
// anywhere, also between the value lines of one entry; empty lines are skipped.
// A name is a tag name, a decimal code point or a "<U...>" code point.
#include "personality/loader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charset/converter.h"
#include "support/diag.h"
#include "support/malloc.h"
#include "support/text.h"
#include "personality/output.h"

namespace {

// At most this many characters of a name line are read, its line end included.
constexpr std::size_t name_line_limit = 28;

// A value under construction, in a block that grows as needed.
struct ValueBuffer {
  char* data = nullptr;
  std::size_t length = 0;
  std::size_t capacity = 0;
};

bool append(ValueBuffer& v, const char* bytes, std::size_t n) {
  if (v.length + n + 1 > v.capacity) {
    std::size_t capacity = v.capacity != 0 ? v.capacity : 64;
    while (capacity < v.length + n + 1) capacity *= 2;
    v.data = static_cast<char*>(mem_resize(v.data, v.length, capacity));
    if (v.data == nullptr) return false;
    v.capacity = capacity;
  }
  std::memcpy(v.data + v.length, bytes, n);
  v.length += n;
  v.data[v.length] = '\0';
  return true;
}

bool append_char(ValueBuffer& v, char c) { return append(v, &c, 1); }

void count_line(int* line_number) {
  if (line_number != nullptr) ++*line_number;
}

// Reads the rest of a Unicode escape, after its "<U": up to and including the next
// '>', or up to the line end (left unread). Returns the first character after it.
int read_unicode_escape(std::FILE* f, ValueBuffer& v, bool& ok) {
  std::string digits;
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n') {
    if (c == '>') {
      c = std::getc(f);
      break;
    }
    if (c != '\0') digits.push_back(static_cast<char>(c));
  }
  char utf8[8];
  std::size_t n = encode_utf8_into(parse_hex_digits(digits.c_str()), utf8);
  ok = ok && append(v, utf8, n);
  return c;
}

// Reads one name line: the name without its line end, cut to 27 characters.
// A last line without a line end keeps all its characters.
void read_name_line(std::FILE* f, char (&name)[name_line_limit + 1]) {
  std::size_t n = 0;
  int c;
  while (n < name_line_limit && (c = std::getc(f)) != EOF) {
    name[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == name_line_limit && name[n - 1] != '\n') {
    skip_to_eol(f);
    --n;
  } else if (n > 0 && name[n - 1] == '\n') {
    --n;
  }
  name[n] = '\0';
}

// A name that reads completely as a signed decimal integer (leading white space and
// a sign allowed) that fits a code point.
bool read_decimal_name(const char* name, std::int32_t* code) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(name, &end, 10);
  if (end == name || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    return false;
  *code = static_cast<std::int32_t>(value);
  return true;
}

bool read_unicode_name(const char* name, std::int32_t* code) {
  if (name[0] != '<' || name[1] != 'U') return false;
  *code = parse_hex_digits(name + 2);
  return true;
}

// A name line that is a value line whose TAB became spaces (as when an example is
// copied from a rendered page): it begins with a blank, or a known name is followed by
// blanks and more text on the line.
bool spaces_for_tab(const char* name) {
  if (name[0] == ' ') return true;
  const char* blank = std::strchr(name, ' ');
  if (blank == nullptr || blank[std::strspn(blank, " ")] == '\0') return false;
  std::string head(name, static_cast<std::size_t>(blank - name));
  Tag tag = tag_by_name(head.c_str());
  std::int32_t code = 0;
  return (tag != tag_count && tag_settable_from_file(tag)) || read_decimal_name(head.c_str(), &code) ||
         read_unicode_name(head.c_str(), &code);
}

// Skips the value lines (and comment lines among them) after a name line.
void skip_value_lines(std::FILE* f, int* line_number) {
  for (;;) {
    int c = std::getc(f);
    if (c != '#' && c != '\t') {
      if (c != EOF) std::ungetc(c, f);
      return;
    }
    skip_to_eol(f);
    count_line(line_number);
  }
}

}  // namespace

// Escapes in value lines, applied left to right; "before" means the raw character read
// just before, among the value lines of the entry (the opening TAB and the line ends do
// not count; nothing stands before the first character or after a Unicode escape):
//   backslash          kept only after a backslash, otherwise dropped
//   n after backslash  a line feed
//   <U...>             the UTF-8 of the hexadecimal code point, unless the '<' follows a
//                      single backslash; the escape ends after '>' or at the line end
//   other <            written before the character after it; at a line end it moves
//                      past the joining line feed, at the end of the value it is dropped
char* read_tag_value(std::FILE* f, int* line_number) {
  REQUIRE_PARAM(f, "output");
  ValueBuffer v;
  bool ok = append(v, "", 0);
  int prev = 0;   // the raw character before the current one; 0: none
  int prev2 = 0;  // the one before that
  bool pending_lt = false;
  bool first_line = true;

  while (ok) {
    int c = std::getc(f);
    if (c == '#') {
      skip_to_eol(f);
      count_line(line_number);
      continue;
    }
    if (c != '\t') {
      if (c != EOF) std::ungetc(c, f);
      break;
    }
    count_line(line_number);
    if (!first_line) {
      ok = append_char(v, '\n');
      if (pending_lt) ok = ok && append_char(v, '<');
      pending_lt = false;
    }
    first_line = false;

    c = std::getc(f);
    while (ok && c != '\n' && c != EOF) {
      if (c == '<') {
        int next = std::getc(f);
        bool escaped = prev == '\\' && prev2 != '\\';
        if (next == 'U' && !escaped) {
          c = read_unicode_escape(f, v, ok);
          prev = prev2 = 0;
          continue;
        }
        prev2 = prev;
        prev = '<';
        if (next == '\n' || next == EOF) {
          pending_lt = true;
        } else {
          ok = append_char(v, '<');
        }
        c = next;
        continue;
      }
      if (c == '\\') {
        if (prev == '\\') ok = append_char(v, '\\');
      } else if (c == 'n' && prev == '\\') {
        ok = append_char(v, '\n');
      } else {
        ok = append_char(v, static_cast<char>(c));
      }
      prev2 = prev;
      prev = c;
      c = std::getc(f);
    }
  }
  if (!ok) {
    mem_free(v.data);
    return nullptr;  // the caller reports that memory ran out
  }
  return v.data;
}

// After an unknown name the value lines that follow it are skipped rather than read
// as names of their own: a misspelt tag name in a hand-written file then draws one
// message instead of one for every line of its value.
namespace {

void report_file_error(const Messages& messages, const char* path, int error) {
  std::string text = path;
  text += ": ";
  text += std::strerror(error);
  report_note(messages, text.c_str());
}

}  // namespace

OutputPersonality* load_personality(OutputPersonality* p, const char* path,
                                    const Messages& messages) {
  if (p == nullptr) p = personality_create();
  REQUIRE_PARAM(path, "output");
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) {
    report_file_error(messages, path, errno);
    return p;
  }
  // A directory opens for reading here but holds no entries: report it as unreadable.
  struct stat info;
  if (fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(f);
    report_file_error(messages, path, EISDIR);
    return p;
  }
  OutputPersonality* result = load_personality_from(p, f, path, messages);
  std::fclose(f);
  return result;
}

OutputPersonality* load_personality_text(OutputPersonality* p, const char* text,
                                         std::size_t length, const char* label,
                                         const Messages& messages) {
  if (p == nullptr) p = personality_create();
  if (length == 0) return p;
  std::FILE* f = fmemopen(const_cast<char*>(text), length, "r");
  if (f == nullptr) return nullptr;
  OutputPersonality* result = load_personality_from(p, f, label, messages);
  std::fclose(f);
  return result;
}

OutputPersonality* load_personality_from(OutputPersonality* p, std::FILE* f, const char* path,
                                         const Messages& messages) {
  int line = 0;
  bool spaces_reported = false;
  for (;;) {
    int c = std::getc(f);
    if (c == EOF) break;
    if (c == '#') {
      skip_to_eol(f);
      ++line;
      continue;
    }
    ++line;
    if (c == '\n') continue;
    std::ungetc(c, f);

    char name[name_line_limit + 1];
    read_name_line(f, name);
    int name_line = line;
    Tag tag = tag_by_name(name);
    std::int32_t code = 0;
    bool is_tag = tag != tag_count && tag_settable_from_file(tag);
    if (!is_tag && !read_decimal_name(name, &code) && !read_unicode_name(name, &code)) {
      if (!spaces_for_tab(name)) {
        char text[name_line_limit + 4200];
        std::snprintf(text, sizeof text, "mivra: unknown name \"%s\" in line %d of \"%.4096s\"",
                      name, name_line, path);
        report_note(messages, text);
      } else if (!spaces_reported) {
        // Once for the file: every value line of a copied example looks like this.
        std::string text = "mivra: line " + std::to_string(name_line) + " of \"" + path +
                           "\" uses spaces where a personality file has a TAB: names begin at"
                           " the line start, value lines with a TAB; lines like it are left out";
        report_note(messages, text.c_str());
        spaces_reported = true;
      }
      skip_value_lines(f, &line);
      continue;
    }
    char* value = read_tag_value(f, &line);
    if (value == nullptr) return nullptr;
    if (is_tag) {
      personality_set_tag(p, tag, value);
    } else {
      personality_set_char(p, code, value);
    }
  }
  return p;
}
