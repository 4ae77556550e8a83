// The RTF tokenizer: bytes to the word tree.
#pragma once

#include <cstddef>
#include <cstdio>

struct Word;

extern int input_line;

// Points the reader at a new stream and forgets any buffered or pushed-back input.
void rtf_reader_reset();
int rtf_getc(std::FILE* stream);
void rtf_ungetc(int c);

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
Word* read_word_tree(std::FILE* stream, const ReadWatcher* watcher = nullptr,
                     ReadPruning pruning = ReadPruning::keep_all);
int hex_pair_value(const char* two_chars);
// The groups that the end of the input closed in the last read_word_tree (0 for a
// document whose braces balance).
std::size_t groups_left_open();
