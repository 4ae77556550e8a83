// The font table and the character-set switch for symbol and Greek fonts.
#pragma once

struct Conversion;

#include <cstdint>
#include <string>

struct Word;

struct FontEntry {
  std::int32_t number;
  std::string name;             // UTF-8
  std::int32_t code_page = 0;   // from \fcharset or \cpg; 0: the document's
  const char* generic = "sans-serif";  // the generic family it falls back to
};

// The font written on the body, or nullptr (none, or the personality writes none); its
// name as shown in shown_name.
const FontEntry* body_font(Conversion& cv, std::string* shown_name);
// The font of that number is the body's (written on the body, so that text in it needs
// no font of its own) and no other font is in effect.
bool is_body_font(Conversion& cv, std::int32_t number);
// What follows a font's name in the personality's font list: the free faces with its
// metrics (font_compatible, when set), then its generic family.
std::string font_fallbacks(Conversion& cv, const std::string& name, const char* generic);
// The font of that number (nullptr when the table has none).
const FontEntry* find_font(Conversion& cv, std::int32_t number);

void process_font_table(Conversion& cv, Word* first);
// The font in effect is scoped by groups: a group starts with its parent's font, and
// leaving it puts the parent's font's code page back in force.
// Whether the symbol font's code page is in force: its private-use characters U+F020
// to U+F0FF then stand for the font's bytes 0x20 to 0xFF.
bool symbol_code_page_in_force(Conversion& cv);
void enter_font_scope(Conversion& cv);
void leave_font_scope(Conversion& cv);
// Forgets every declared font (a new document).
void reset_font_table(Conversion& cv);
