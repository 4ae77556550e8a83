// Writing systems that need support in the output's preamble. When a personality sets
// a script_* tag, the output after document_begin is held back until the document ends,
// then written after the script tags of the writing systems its text uses.
#pragma once

struct Conversion;

#include <string>

enum ScriptSet : unsigned {
  script_set_cyrillic = 1u << 0,
  script_set_greek = 1u << 1,
  script_set_cjk = 1u << 2,
};

// The writing systems whose letters occur in UTF-8 text (invalid bytes are passed over).
unsigned scripts_in(const std::string& text);

// Begins holding the output back when current_personality sets any script tag.
void scripts_hold_output(Conversion& cv);
// Writes the script tags for what the held output uses, then the held output.
void scripts_release_output(Conversion& cv);
