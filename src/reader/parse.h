// The RTF tokenizer: bytes to the word tree.
#pragma once

#include <cstdio>

struct Word;

extern int input_line;

// Points the reader at a new stream and forgets any buffered or pushed-back input.
void rtf_reader_reset();
int rtf_getc(std::FILE* stream);
void rtf_ungetc(int c);
Word* read_word_tree(std::FILE* stream);
int hex_pair_value(const char* two_chars);
