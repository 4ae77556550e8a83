// Reads an RTF document held in memory into a word tree, for tests.
#pragma once

#include <cstdio>
#include <string>

#include "reader/parse.h"
#include "reader/word.h"

inline Word* read_text(const std::string& text) {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  rtf_reader_reset();
  input_line = 0;
  Word* root = read_word_tree(f);
  std::fclose(f);
  return root;
}
