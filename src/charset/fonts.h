// The font table and the character-set switch for symbol and Greek fonts.
#pragma once

#include <cstdint>
#include <string>

struct Word;

struct FontEntry {
  std::int32_t number;
  std::string name;             // UTF-8
  std::int32_t code_page = 0;   // from \fcharset or \cpg; 0: the document's
};

void process_font_table(Word* first);
void select_font_charset(const char* font_text);
// Forgets every declared font (a new document).
void reset_font_table();
