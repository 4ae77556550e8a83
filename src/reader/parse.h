// The RTF tokenizer: bytes to the word tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "support/diag.h"

struct Word;
struct WordStore;

// One document's reading: the input buffered from its stream, the line reached, and the
// store its word tree is built in.
struct Reader {
  explicit Reader(WordStore& store) : words(store) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  WordStore& words;
  std::vector<unsigned char> buffer;
  std::size_t fill = 0;
  std::size_t position = 0;
  int pushed[3] = {-1, -1, -1};
  // The character most recently delivered; a backslash here turns a line feed into \par.
  int last_delivered = -1;
  // The byte count of the \binN word just read (0 after any other word).
  std::uint64_t raw_count = 0;
  int line = 0;  // the input line reached, for error messages
  // The groups that the end of the input closed (0 for a document whose braces balance).
  std::size_t groups_open_at_end = 0;
  // The groups nested deeper than max_group_depth, read as part of the group around them.
  std::size_t groups_past_depth = 0;
};

// The deepest nesting of groups the reader keeps: far beyond any real document (whose
// groups nest a few dozen deep), and small enough that the state of every level of a
// conversion costs a few megabytes at most.
constexpr std::size_t max_group_depth = 10000;

int rtf_getc(Reader& rd, std::FILE* stream);
void rtf_ungetc(Reader& rd, int c);

// Sees the document while the reader builds its tree, in document order: each opening
// brace, the text of each word (not the raw bytes after \binN), and each closing brace,
// also of the groups that the end of the input closes. A look at the whole document
// costs no second walk over the tree this way. Members left nullptr are not called.
struct ReadWatcher {
  void* context = nullptr;
  void (*group_begin)(void* context) = nullptr;
  void (*word)(void* context, const char* text) = nullptr;
  void (*group_end)(void* context) = nullptr;
};

enum class ReadPruning { keep_all, drop_repeats };

// Reads the whole document into a word tree; watcher (optional) sees it on the way.
// drop_repeats leaves out what prune_word_tree would take out afterwards.
Word* read_word_tree(Reader& rd, std::FILE* stream, const ReadWatcher* watcher = nullptr,
                     ReadPruning pruning = ReadPruning::keep_all);
int hex_pair_value(const char* two_chars);
