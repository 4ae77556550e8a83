// The control-word table and its lookup.
#pragma once

struct Conversion;

#include <cstdint>

#include "convert/handler.h"

struct Word;

struct ControlWordEntry {
  const char* name;
  ControlWordHandler action;
  const char* debug_name;
};

// A destination marked with \* that is read rather than skipped: list tables and
// paragraph numbering (by the handler of their name) and notes; next is the word after
// the \*.
bool destination_read_whole(const Word* next);

// The parameter of a control word: an optional minus and decimal digits, held to the
// 32-bit limits.
std::int32_t read_parameter(const char* p);

HandlerResult dispatch_control_word(Conversion& cv, Word* w, const char* text, Alignment alignment);
