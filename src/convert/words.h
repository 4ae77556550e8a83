// Reading control words inside destinations that are read as a whole (style sheet,
// list tables, paragraph numbering).
#pragma once

struct Conversion;

#include <cstdint>
#include <cstring>

struct ControlWordParts {
  const char* name = nullptr;  // after the backslash
  std::size_t name_length = 0;
  bool has_param = false;
  std::int32_t param = 0;

  bool is(const char* word) const {
    return std::strlen(word) == name_length && std::strncmp(name, word, name_length) == 0;
  }
};

// Splits a control word's text ("\levelstartat3") into its name and parameter (held to
// the 32-bit range). False for text that is no control word, and for control symbols.
bool split_control_word(const char* text, ControlWordParts& parts);
