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

using LineState = MarkdownState::LineState;
using Held = MarkdownState::Held;
using TargetState = MarkdownState::TargetState;

// The longest entity name HTML has is 31 letters; past that a & starts none.
constexpr std::size_t entity_limit = 40;


bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ends_marker(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void write_escaped(MarkdownSink sink, const char* bytes, std::size_t length) {
  sink("\\", 1);
  sink(bytes, length);
}

// The held bytes go out; next is the byte after them, or 0 when markup follows.
void release(MarkdownState& md, MarkdownSink sink, unsigned char next) {
  if (md.held_kind == Held::entity) {
    if (next == ';' && md.held.size() > 1)
      write_escaped(sink, md.held.data(), md.held.size());
    else
      sink(md.held.data(), md.held.size());
  } else if (md.held_kind == Held::marker) {
    // Markup after the marker may be a line end: escaped to be safe.
    bool escape = next == 0 || ends_marker(next) ||
                  (next == static_cast<unsigned char>(md.held[0]) && md.held[0] != '+');
    if (escape)
      write_escaped(sink, md.held.data(), md.held.size());
    else
      sink(md.held.data(), md.held.size());
  }
  md.held.clear();
  md.held_kind = Held::none;
}

void hold(MarkdownState& md, Held kind, char c) {
  md.held_kind = kind;
  md.held.assign(1, c);
}

void write_byte(MarkdownState& md, MarkdownSink sink, unsigned char c) {
  char byte = static_cast<char>(c);
  if (md.line.line_start) {
    if (c == ' ' || c == '\t') return;  // an indent would make a code block
    md.line.line_start = false;
    if (c == '>') {
      write_escaped(sink, &byte, 1);
      md.line.previous = c;
      return;
    }
    if (c == '-' || c == '+' || c == '#' || c == '=') {
      hold(md, Held::marker, byte);
      md.line.previous = c;
      return;
    }
    if (c >= '0' && c <= '9') {
      sink(&byte, 1);
      md.line.digits = 1;
      md.line.previous = c;
      return;
    }
  } else if (md.line.digits > 0) {
    if (c >= '0' && c <= '9' && md.line.digits < 9) {
      ++md.line.digits;
      sink(&byte, 1);
      md.line.previous = c;
      return;
    }
    const bool mark = c == '.' || c == ')';
    md.line.digits = 0;
    if (mark) {
      hold(md, Held::marker, byte);
      md.line.previous = c;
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
      if (is_ascii_alnum(md.line.previous))
        sink(&byte, 1);  // inside a word: it opens no emphasis
      else
        write_escaped(sink, &byte, 1);
      break;
    case '|':
      if (md.in_table_row)
        write_escaped(sink, &byte, 1);
      else
        sink(&byte, 1);
      break;
    case '&':
      hold(md, Held::entity, byte);
      break;
    case '\n':
      sink(&byte, 1);
      md.line.line_start = true;
      break;
    default:
      sink(&byte, 1);
  }
  md.line.previous = c;
}

}  // namespace

void markdown_text(MarkdownState& md, const char* bytes, std::size_t length, MarkdownSink sink) {
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (md.held_kind == Held::entity && md.held.size() < entity_limit &&
        (is_ascii_alnum(c) || (c == '#' && md.held.size() == 1))) {
      md.held.push_back(static_cast<char>(c));
      continue;
    }
    if (md.held_kind != Held::none) release(md, sink, c);
    write_byte(md, sink, c);
  }
}

void markdown_settle(MarkdownState& md, MarkdownSink sink) {
  if (md.held_kind != Held::none) release(md, sink, 0);
}

void markdown_markup_written(MarkdownState& md, char last) {
  md.line.line_start = last == '\n';
  md.line.digits = 0;
  md.line.previous = 0;
}

void markdown_block_starts(MarkdownState& md) {
  md.line.line_start = true;
  md.line.digits = 0;
  md.line.previous = 0;
}

void markdown_table_row(MarkdownState& md, bool inside) { md.in_table_row = inside; }

void markdown_target_changed(MarkdownState& md, const void* from, const void* to) {
  TargetState* slot = nullptr;
  for (TargetState& s : md.saved)
    if (s.used && s.target == from) slot = &s;
  if (slot == nullptr) {
    slot = &md.saved[md.next_saved];
    md.next_saved = (md.next_saved + 1) % md.saved.size();
  }
  *slot = TargetState{from, true, md.line};
  md.line = LineState{};
  for (TargetState& s : md.saved) {
    if (s.used && s.target == to) {
      md.line = s.state;
      s.used = false;
      break;
    }
  }
}

void markdown_reset(MarkdownState& md) {
  md.line = LineState{};
  md.held.clear();
  md.held_kind = Held::none;
  md.in_table_row = false;
  md.saved = {};
  md.next_saved = 0;
}
