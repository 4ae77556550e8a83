// Reads an RTF document held in memory into a word tree, for tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "reader/parse.h"
#include "reader/word.h"
#include "test_messages.h"

using WordStorePtr = std::unique_ptr<WordStore, void (*)(WordStore*)>;

// A word store whose warnings go to standard error.
inline WordStorePtr make_word_store() {
  return WordStorePtr(word_store_create(stderr_messages()), word_store_destroy);
}

// Reads text with rd (a reader reads one document).
inline Word* read_text(Reader& rd, const std::string& text, const ReadWatcher* watcher = nullptr,
                       ReadPruning pruning = ReadPruning::keep_all) {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  Word* root = read_word_tree(rd, f, watcher, pruning);
  std::fclose(f);
  return root;
}

// Reads text with a fresh reader into store.
inline Word* read_text(WordStore& store, const std::string& text,
                       const ReadWatcher* watcher = nullptr,
                       ReadPruning pruning = ReadPruning::keep_all) {
  Reader rd(store);
  return read_text(rd, text, watcher, pruning);
}
