// Markdown escapes by context. Anywhere: * ` [ ] < \ ~ (emphasis, code, links, html,
// strikethrough), _ that could open emphasis (not after a letter or digit), & before an
// entity name and its semicolon, | inside a table row. At the start of a line or block:
// the spaces and tabs that would indent it (not written), > (quote), # - + = before a
// space or the end (heading, item, rule, underline), and the . or ) after up to nine
// digits before a space or the end (numbered item).
#include "personality/markdown_text.h"

#include <array>
#include <string>

namespace {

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

// The longest entity name HTML has is 31 letters; past that a & starts none.
constexpr std::size_t entity_limit = 40;

LineState line;
Held held_kind = Held::none;
std::string held;
bool in_table_row = false;
// The states of the targets written before, a few at a time (notes and held tables
// nest shallowly); a target not found starts at the start of a line.
std::array<TargetState, 8> saved;
std::size_t next_saved = 0;

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ends_marker(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void write_escaped(MarkdownSink sink, const char* bytes, std::size_t length) {
  sink("\\", 1);
  sink(bytes, length);
}

// The held bytes go out; next is the byte after them, or 0 when markup follows.
void release(MarkdownSink sink, unsigned char next) {
  if (held_kind == Held::entity) {
    if (next == ';' && held.size() > 1)
      write_escaped(sink, held.data(), held.size());
    else
      sink(held.data(), held.size());
  } else if (held_kind == Held::marker) {
    // Markup after the marker may be a line end: escaped to be safe.
    bool escape = next == 0 || ends_marker(next) ||
                  (next == static_cast<unsigned char>(held[0]) && held[0] != '+');
    if (escape)
      write_escaped(sink, held.data(), held.size());
    else
      sink(held.data(), held.size());
  }
  held.clear();
  held_kind = Held::none;
}

void hold(Held kind, char c) {
  held_kind = kind;
  held.assign(1, c);
}

void write_byte(MarkdownSink sink, unsigned char c) {
  char byte = static_cast<char>(c);
  if (line.line_start) {
    if (c == ' ' || c == '\t') return;  // an indent would make a code block
    line.line_start = false;
    if (c == '>') {
      write_escaped(sink, &byte, 1);
      line.previous = c;
      return;
    }
    if (c == '-' || c == '+' || c == '#' || c == '=') {
      hold(Held::marker, byte);
      line.previous = c;
      return;
    }
    if (c >= '0' && c <= '9') {
      sink(&byte, 1);
      line.digits = 1;
      line.previous = c;
      return;
    }
  } else if (line.digits > 0) {
    if (c >= '0' && c <= '9' && line.digits < 9) {
      ++line.digits;
      sink(&byte, 1);
      line.previous = c;
      return;
    }
    const bool mark = c == '.' || c == ')';
    line.digits = 0;
    if (mark) {
      hold(Held::marker, byte);
      line.previous = c;
      return;
    }
  }
  switch (c) {
    case '*':
    case '`':
    case '[':
    case ']':
    case '<':
    case '\\':
    case '~':
      write_escaped(sink, &byte, 1);
      break;
    case '_':
      if (is_ascii_alnum(line.previous))
        sink(&byte, 1);  // inside a word: it opens no emphasis
      else
        write_escaped(sink, &byte, 1);
      break;
    case '|':
      if (in_table_row)
        write_escaped(sink, &byte, 1);
      else
        sink(&byte, 1);
      break;
    case '&':
      hold(Held::entity, byte);
      break;
    case '\n':
      sink(&byte, 1);
      line.line_start = true;
      break;
    default:
      sink(&byte, 1);
  }
  line.previous = c;
}

}  // namespace

void markdown_text(const char* bytes, std::size_t length, MarkdownSink sink) {
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (held_kind == Held::entity && held.size() < entity_limit &&
        (is_ascii_alnum(c) || (c == '#' && held.size() == 1))) {
      held.push_back(static_cast<char>(c));
      continue;
    }
    if (held_kind != Held::none) release(sink, c);
    write_byte(sink, c);
  }
}

void markdown_settle(MarkdownSink sink) {
  if (held_kind != Held::none) release(sink, 0);
}

void markdown_markup_written(char last) {
  line.line_start = last == '\n';
  line.digits = 0;
  line.previous = 0;
}

void markdown_block_starts() {
  line.line_start = true;
  line.digits = 0;
  line.previous = 0;
}

void markdown_table_row(bool inside) { in_table_row = inside; }

void markdown_target_changed(const void* from, const void* to) {
  TargetState* slot = nullptr;
  for (TargetState& s : saved)
    if (s.used && s.target == from) slot = &s;
  if (slot == nullptr) {
    slot = &saved[next_saved];
    next_saved = (next_saved + 1) % saved.size();
  }
  *slot = TargetState{from, true, line};
  line = LineState{};
  for (TargetState& s : saved) {
    if (s.used && s.target == to) {
      line = s.state;
      s.used = false;
      break;
    }
  }
}

void markdown_reset() {
  line = LineState{};
  held.clear();
  held_kind = Held::none;
  in_table_row = false;
  saved = {};
  next_saved = 0;
}
