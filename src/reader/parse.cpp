#include "reader/parse.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/diag.h"
#include "reader/word.h"

int input_line = 0;

namespace {

constexpr std::size_t kReadBlock = 1 << 16;

struct ReaderState {
  std::vector<unsigned char> buffer;
  std::size_t fill = 0;
  std::size_t position = 0;
  int pushed[3] = {-1, -1, -1};
  // The character most recently delivered; a backslash here turns a line feed into \par.
  int last_delivered = -1;
  // The byte count of the \binN word just read (0 after any other word).
  std::uint64_t raw_count = 0;
};

ReaderState reader;

// Marks the backslash just delivered as escaped (the second of "\\"), so that a line
// feed after it is an ordinary line feed and not a paragraph break.
void forget_backslash() { reader.last_delivered = -1; }

int next_control_or_text(std::FILE* stream) {
  int c;
  do {
    c = rtf_getc(stream);
  } while (c == '\n');
  return c;
}

}  // namespace

void rtf_reader_reset() { reader = ReaderState{}; }

namespace {

// Reads the next block of input into the buffer; false at end of input.
bool refill(std::FILE* stream) {
  if (reader.buffer.empty()) reader.buffer.resize(kReadBlock);
  reader.fill = std::fread(reader.buffer.data(), 1, reader.buffer.size(), stream);
  reader.position = 0;
  return reader.fill != 0;
}

// The next input byte as it stands in the file (no byte dropped or changed), without
// taking it; -1 at end of input.
int peek_raw(std::FILE* stream) {
  if (reader.pushed[0] != -1) return reader.pushed[0];
  if (reader.position >= reader.fill && !refill(stream)) return -1;
  return reader.buffer[reader.position];
}

void take_peeked() {
  if (reader.pushed[0] != -1) {
    reader.pushed[0] = reader.pushed[1];
    reader.pushed[1] = reader.pushed[2];
    reader.pushed[2] = -1;
  } else {
    ++reader.position;
  }
}

}  // namespace

int rtf_getc(std::FILE* stream) {
  REQUIRE_PARAM(stream, "parse");
  if (reader.pushed[0] != -1) {
    int c = reader.pushed[0];
    reader.pushed[0] = reader.pushed[1];
    reader.pushed[1] = reader.pushed[2];
    reader.pushed[2] = -1;
    reader.last_delivered = c;
    return c;
  }
  for (;;) {
    if (reader.position >= reader.fill && !refill(stream)) return -1;
    int c = reader.buffer[reader.position++];
    // Carriage returns are dropped; so are NUL bytes, which cannot live in a word's text.
    if (c == '\r' || c == 0) continue;
    if (c == '\n') {
      ++input_line;
      if (reader.last_delivered == '\\') {
        rtf_ungetc(' ');
        rtf_ungetc('r');
        rtf_ungetc('a');
        c = 'p';
      }
    }
    reader.last_delivered = c;
    return c;
  }
}

void rtf_ungetc(int c) {
  if (c == -1) return;  // end of input: the stack stays as it is
  if (reader.pushed[2] != -1) report_error("More than 3 ungot chars");
  reader.pushed[2] = reader.pushed[1];
  reader.pushed[1] = reader.pushed[0];
  reader.pushed[0] = c;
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
void take_text_run(std::string& text) {
  if (reader.pushed[0] != -1) return;
  const unsigned char* begin = reader.buffer.data() + reader.position;
  const unsigned char* end = reader.buffer.data() + reader.fill;
  const unsigned char* p = begin;
  while (p < end && !text_stops.stop[*p]) ++p;
  if (p == begin) return;
  text.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin));
  reader.position += static_cast<std::size_t>(p - begin);
  reader.last_delivered = p[-1];
}

// The parameter of \binN, whose first character (a digit or minus sign) is first. The
// bytes after it are taken as they stand in the file, so that the raw data begins
// exactly after the parameter and its delimiting space. Sets reader.raw_count; a
// negative count means no data.
void scan_raw_count(std::FILE* stream, int first, std::string& text) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 62;  // more than any file holds
  bool negative = first == '-';
  std::uint64_t count = negative ? 0 : static_cast<std::uint64_t>(first - '0');
  text.push_back(static_cast<char>(first));
  for (int c; is_digit(c = peek_raw(stream));) {
    take_peeked();
    text.push_back(static_cast<char>(c));
    count = std::min(kLimit, count * 10 + static_cast<std::uint64_t>(c - '0'));
  }
  if (peek_raw(stream) == ' ') take_peeked();
  reader.last_delivered = -1;
  reader.raw_count = negative ? 0 : count;
}

// Appends up to count bytes of the input to out, exactly as they stand in the file.
void read_raw_bytes(std::FILE* stream, std::uint64_t count, std::string& out) {
  while (count > 0) {
    if (reader.pushed[0] != -1) {
      out.push_back(static_cast<char>(reader.pushed[0]));
      take_peeked();
      --count;
      continue;
    }
    if (reader.position >= reader.fill && !refill(stream)) break;
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, reader.fill - reader.position));
    const unsigned char* begin = reader.buffer.data() + reader.position;
    out.append(reinterpret_cast<const char*>(begin), n);
    input_line += static_cast<int>(std::count(begin, begin + n, '\n'));
    reader.position += n;
    count -= n;
  }
  reader.last_delivered = -1;
}

// Scans the rest of a control word (control mode) or a text run (text mode) into text.
void scan_word(std::FILE* stream, int x, bool control, std::string& text) {
  bool numeric = false;
  for (;; x = rtf_getc(stream)) {
    switch (x) {
      case -1:
        return;
      case '{':
      case '}':
      case '\\':
        rtf_ungetc(x);
        return;
      case '\n':
        if (control) return;
        continue;
      case ';':
        if (control) {
          rtf_ungetc(x);
          return;
        }
        text.push_back(';');
        continue;
      case ' ':
        if (!control) rtf_ungetc(x);
        return;
      case '\t':  // a tab in the text is a word of its own; it delimits no control word
        rtf_ungetc(x);
        return;
      default:
        break;
    }
    if (!control) {
      text.push_back(static_cast<char>(x));
      take_text_run(text);
    } else if (!numeric) {
      // A control word's name is letters: any other character after them ends the word
      // and is text ("\\plain, normal").
      if (!is_letter(x) && !is_digit(x) && x != '-' && text.size() > 1 && is_letter(text[1])) {
        rtf_ungetc(x);
        return;
      }
      if ((is_digit(x) || x == '-') && text == "\\bin") {
        scan_raw_count(stream, x, text);
        return;
      }
      if (is_digit(x) || x == '-') numeric = true;
      text.push_back(static_cast<char>(x));
    } else if (is_digit(x)) {
      text.push_back(static_cast<char>(x));
    } else {
      rtf_ungetc(x);
      return;
    }
  }
}

// Reads one word whose first character is c into text (never empty afterwards).
void read_word(std::FILE* stream, int c, std::string& text) {
  if (c == ' ') {
    int d;
    do {
      d = rtf_getc(stream);
    } while (d == ' ');
    rtf_ungetc(d);
    text.push_back(' ');
    return;
  }
  if (c == ';' || c == '\t') {
    text.push_back(static_cast<char>(c));
    return;
  }
  if (c != '\\') {
    scan_word(stream, c, false, text);
    return;
  }
  text.push_back('\\');
  int d = rtf_getc(stream);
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
      forget_backslash();
      return;
    case '\'':
      text.push_back('\'');
      for (int i = 0; i < 2; ++i) {
        int h = rtf_getc(stream);
        text.push_back(static_cast<char>(h == -1 ? 255 : h));
      }
      return;
    default:
      scan_word(stream, d, true, text);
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

namespace {
std::size_t groups_open_at_end = 0;
}  // namespace

std::size_t groups_left_open() { return groups_open_at_end; }

// Reads the whole document. Groups are kept on an explicit stack, so nesting depth is
// limited only by memory; end of input closes every open group.
Word* read_word_tree(std::FILE* stream, const ReadWatcher* watcher, ReadPruning pruning) {
  REQUIRE_PARAM(stream, "parse");
  const ReadWatcher none;
  const ReadWatcher& watch = watcher != nullptr ? *watcher : none;
  const bool prune = pruning == ReadPruning::drop_repeats;
  std::vector<OpenList> open{{nullptr, nullptr, nullptr, {}}};
  std::string text;
  for (;;) {
    int c = next_control_or_text(stream);
    if (c == -1) break;
    if (c == '}') {
      if (open.size() == 1) break;  // an unmatched brace ends the document
      OpenList done = open.back();
      open.pop_back();
      done.group->child = done.first;
      if (watch.group_end != nullptr) watch.group_end(watch.context);
      continue;
    }
    if (c == '{') {
      Word* group = word_create(nullptr);
      append(open.back(), group);
      open.push_back({group, nullptr, nullptr, {}});
      if (watch.group_begin != nullptr) watch.group_begin(watch.context);
      continue;
    }
    text.clear();
    read_word(stream, c, text);
    if (watch.word != nullptr) watch.word(watch.context, text.c_str());
    HashIndex index = hash_intern(text.data(), text.size());
    OpenList& list = open.back();
    if (!prune || !prune_drops(list.prune, text.c_str(), index))
      append(list, word_create_interned(index));
    if (reader.raw_count != 0) {
      std::uint64_t count = reader.raw_count;
      reader.raw_count = 0;
      text.clear();
      read_raw_bytes(stream, count, text);
      if (!text.empty()) append(open.back(), word_create_raw(text.data(), text.size()));
    }
  }
  groups_open_at_end = open.size() - 1;
  while (open.size() > 1) {
    open.back().group->child = open.back().first;
    open.pop_back();
    if (watch.group_end != nullptr) watch.group_end(watch.context);
  }
  return open.front().first;
}
