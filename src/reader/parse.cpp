#include "reader/parse.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/diag.h"
#include "reader/word.h"

namespace {

constexpr std::size_t kReadBlock = 1 << 16;

// Marks the backslash just delivered as escaped (the second of "\\"), so that a line
// feed after it is an ordinary line feed and not a paragraph break.
void forget_backslash(Reader& rd) { rd.last_delivered = -1; }

int next_control_or_text(Reader& rd, std::FILE* stream) {
  int c;
  do {
    c = rtf_getc(rd, stream);
  } while (c == '\n');
  return c;
}

}  // namespace

namespace {

// Reads the next block of input into the buffer; false at end of input.
bool refill(Reader& rd, std::FILE* stream) {
  if (rd.buffer.empty()) rd.buffer.resize(kReadBlock);
  rd.fill = std::fread(rd.buffer.data(), 1, rd.buffer.size(), stream);
  rd.position = 0;
  return rd.fill != 0;
}

// The next input byte as it stands in the file (no byte dropped or changed), without
// taking it; -1 at end of input.
int peek_raw(Reader& rd, std::FILE* stream) {
  if (rd.pushed[0] != -1) return rd.pushed[0];
  if (rd.position >= rd.fill && !refill(rd, stream)) return -1;
  return rd.buffer[rd.position];
}

void take_peeked(Reader& rd) {
  if (rd.pushed[0] != -1) {
    rd.pushed[0] = rd.pushed[1];
    rd.pushed[1] = rd.pushed[2];
    rd.pushed[2] = -1;
  } else {
    ++rd.position;
  }
}

}  // namespace

int rtf_getc(Reader& rd, std::FILE* stream) {
  REQUIRE_PARAM(stream, "parse");
  if (rd.pushed[0] != -1) {
    int c = rd.pushed[0];
    rd.pushed[0] = rd.pushed[1];
    rd.pushed[1] = rd.pushed[2];
    rd.pushed[2] = -1;
    rd.last_delivered = c;
    return c;
  }
  for (;;) {
    if (rd.position >= rd.fill && !refill(rd, stream)) return -1;
    int c = rd.buffer[rd.position++];
    // Carriage returns are dropped; so are NUL bytes, which cannot live in a word's text.
    if (c == '\r' || c == 0) continue;
    if (c == '\n') {
      ++rd.line;
      if (rd.last_delivered == '\\') {
        rtf_ungetc(rd, ' ');
        rtf_ungetc(rd, 'r');
        rtf_ungetc(rd, 'a');
        c = 'p';
      }
    }
    rd.last_delivered = c;
    return c;
  }
}

void rtf_ungetc(Reader& rd, int c) {
  if (c == -1) return;  // end of input: the stack stays as it is
  if (rd.pushed[2] != -1) report_error("More than 3 ungot chars");
  rd.pushed[2] = rd.pushed[1];
  rd.pushed[1] = rd.pushed[0];
  rd.pushed[0] = c;
}

int hex_pair_value(const char* p) {
  auto digit = [](unsigned char c) -> int {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    return c > '9' ? c - 'a' + 10 : c - '0';
  };
  return digit(static_cast<unsigned char>(p[0])) * 16 + digit(static_cast<unsigned char>(p[1]));
}

namespace {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes that end or interrupt a run of text, or that the character reader changes.
struct TextStops {
  bool stop[256] = {};
  constexpr TextStops() {
    for (unsigned char c : {'{', '}', '\\', '\n', '\r', '\t', ' ', '\0'}) stop[c] = true;
  }
};
constexpr TextStops text_stops;

// Appends the ordinary text bytes waiting in the read buffer to text in one step; the
// character reader takes over at the first byte that needs its attention.
void take_text_run(Reader& rd, std::string& text) {
  if (rd.pushed[0] != -1) return;
  const unsigned char* begin = rd.buffer.data() + rd.position;
  const unsigned char* end = rd.buffer.data() + rd.fill;
  const unsigned char* p = begin;
  while (p < end && !text_stops.stop[*p]) ++p;
  if (p == begin) return;
  text.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin));
  rd.position += static_cast<std::size_t>(p - begin);
  rd.last_delivered = p[-1];
}

// The parameter of \binN, whose first character (a digit or minus sign) is first. The
// bytes after it are taken as they stand in the file, so that the raw data begins
// exactly after the parameter and its delimiting space. Sets rd.raw_count; a
// negative count means no data.
void scan_raw_count(Reader& rd, std::FILE* stream, int first, std::string& text) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 62;  // more than any file holds
  bool negative = first == '-';
  std::uint64_t count = negative ? 0 : static_cast<std::uint64_t>(first - '0');
  text.push_back(static_cast<char>(first));
  for (int c; is_digit(c = peek_raw(rd, stream));) {
    take_peeked(rd);
    text.push_back(static_cast<char>(c));
    count = std::min(kLimit, count * 10 + static_cast<std::uint64_t>(c - '0'));
  }
  if (peek_raw(rd, stream) == ' ') take_peeked(rd);
  rd.last_delivered = -1;
  rd.raw_count = negative ? 0 : count;
}

// Appends up to count bytes of the input to out, exactly as they stand in the file.
void read_raw_bytes(Reader& rd, std::FILE* stream, std::uint64_t count, std::string& out) {
  while (count > 0) {
    if (rd.pushed[0] != -1) {
      out.push_back(static_cast<char>(rd.pushed[0]));
      take_peeked(rd);
      --count;
      continue;
    }
    if (rd.position >= rd.fill && !refill(rd, stream)) break;
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, rd.fill - rd.position));
    const unsigned char* begin = rd.buffer.data() + rd.position;
    out.append(reinterpret_cast<const char*>(begin), n);
    rd.line += static_cast<int>(std::count(begin, begin + n, '\n'));
    rd.position += n;
    count -= n;
  }
  rd.last_delivered = -1;
}

// Scans the rest of a control word (control mode) or a text run (text mode) into text.
void scan_word(Reader& rd, std::FILE* stream, int x, bool control, std::string& text) {
  bool numeric = false;
  for (;; x = rtf_getc(rd, stream)) {
    switch (x) {
      case -1:
        return;
      case '{':
      case '}':
      case '\\':
        rtf_ungetc(rd, x);
        return;
      case '\n':
        if (control) return;
        continue;
      case ';':
        if (control) {
          rtf_ungetc(rd, x);
          return;
        }
        text.push_back(';');
        continue;
      case ' ':
        if (!control) rtf_ungetc(rd, x);
        return;
      case '\t':  // a tab in the text is a word of its own; it delimits no control word
        rtf_ungetc(rd, x);
        return;
      default:
        break;
    }
    if (!control) {
      text.push_back(static_cast<char>(x));
      take_text_run(rd, text);
    } else if (!numeric) {
      // A control word's name is letters: any other character after them ends the word
      // and is text ("\\plain, normal").
      if (!is_letter(x) && !is_digit(x) && x != '-' && text.size() > 1 && is_letter(text[1])) {
        rtf_ungetc(rd, x);
        return;
      }
      if ((is_digit(x) || x == '-') && text == "\\bin") {
        scan_raw_count(rd, stream, x, text);
        return;
      }
      if (is_digit(x) || x == '-') numeric = true;
      text.push_back(static_cast<char>(x));
    } else if (is_digit(x)) {
      text.push_back(static_cast<char>(x));
    } else {
      rtf_ungetc(rd, x);
      return;
    }
  }
}

// Reads one word whose first character is c into text (never empty afterwards).
void read_word(Reader& rd, std::FILE* stream, int c, std::string& text) {
  if (c == ' ') {
    int d;
    do {
      d = rtf_getc(rd, stream);
    } while (d == ' ');
    rtf_ungetc(rd, d);
    text.push_back(' ');
    return;
  }
  if (c == ';' || c == '\t') {
    text.push_back(static_cast<char>(c));
    return;
  }
  if (c != '\\') {
    scan_word(rd, stream, c, false, text);
    return;
  }
  text.push_back('\\');
  int d = rtf_getc(rd, stream);
  switch (d) {
    case '-':
    case '_':
    case '{':
    case '}':
    case '~':
      text.push_back(static_cast<char>(d));
      return;
    case '\\':
      text.push_back('\\');
      forget_backslash(rd);
      return;
    case '\'':
      text.push_back('\'');
      for (int i = 0; i < 2; ++i) {
        int h = rtf_getc(rd, stream);
        text.push_back(static_cast<char>(h == -1 ? 255 : h));
      }
      return;
    default:
      scan_word(rd, stream, d, true, text);
      return;
  }
}

struct OpenList {
  Word* group;  // the group node whose list this is; nullptr for the document
  Word* first;
  Word* last;
  PruneList prune;
};

void append(OpenList& list, Word* w) {
  if (list.last == nullptr)
    list.first = w;
  else
    list.last->next = w;
  list.last = w;
}

}  // namespace

// Reads the whole document. Groups are kept on an explicit stack; braces that would nest
// deeper than max_group_depth are read as no group at all, each with its closing brace,
// so that nesting costs nothing past the limit. End of input closes every open group.
Word* read_word_tree(Reader& rd, std::FILE* stream, const ReadWatcher* watcher, ReadPruning pruning) {
  REQUIRE_PARAM(stream, "parse");
  const ReadWatcher none;
  const ReadWatcher& watch = watcher != nullptr ? *watcher : none;
  const bool prune = pruning == ReadPruning::drop_repeats;
  std::vector<OpenList> open{{nullptr, nullptr, nullptr, {}}};
  std::string text;
  std::size_t ignored_open = 0;  // braces past the depth limit still open
  for (;;) {
    int c = next_control_or_text(rd, stream);
    if (c == -1) break;
    if (c == '}') {
      if (ignored_open > 0) {
        --ignored_open;
        continue;
      }
      if (open.size() == 1) break;  // an unmatched brace ends the document
      OpenList done = open.back();
      open.pop_back();
      done.group->child = done.first;
      if (watch.group_end != nullptr) watch.group_end(watch.context);
      continue;
    }
    if (c == '{') {
      if (open.size() > max_group_depth) {
        ++ignored_open;
        ++rd.groups_past_depth;
        continue;
      }
      Word* group = word_create(rd.words, nullptr);
      append(open.back(), group);
      open.push_back({group, nullptr, nullptr, {}});
      if (watch.group_begin != nullptr) watch.group_begin(watch.context);
      continue;
    }
    text.clear();
    read_word(rd, stream, c, text);
    if (watch.word != nullptr) watch.word(watch.context, text.c_str());
    HashIndex index = hash_intern(rd.words, text.data(), text.size());
    OpenList& list = open.back();
    if (!prune || !prune_drops(list.prune, text.c_str(), index))
      append(list, word_create_interned(rd.words, index));
    if (rd.raw_count != 0) {
      std::uint64_t count = rd.raw_count;
      rd.raw_count = 0;
      text.clear();
      read_raw_bytes(rd, stream, count, text);
      if (!text.empty()) append(open.back(), word_create_raw(rd.words, text.data(), text.size()));
    }
  }
  rd.groups_open_at_end = open.size() - 1 + ignored_open;
  while (open.size() > 1) {
    open.back().group->child = open.back().first;
    open.pop_back();
    if (watch.group_end != nullptr) watch.group_end(watch.context);
  }
  return open.front().first;
}
