// The control-word table and its lookup.
#pragma once

#include "convert/handler.h"

struct Word;

struct ControlWordEntry {
  const char* name;
  ControlWordHandler action;
  const char* debug_name;
};

HandlerResult dispatch_control_word(Word* w, const char* text, Alignment alignment);
