// The labels of list items: the number or bullet that each item shows, built from the
// texts that the list tables and the older paragraph numbering give.
#pragma once

struct Conversion;

#include <array>
#include <cstdint>
#include <string>

#include "convert/level_format.h"

struct Word;

// The words of a {\leveltext ...} group (after \leveltext) as a level's text: its length
// byte left out, the text up to ";" in UTF-8, the placeholders \'00 to \'08 as the bytes 1
// to 9. With symbol_bytes, the bytes are those of a symbol font (a bullet's): each
// stands for the character of its number, whatever the code page.
std::string read_level_text(Conversion& cv, const Word* first, bool symbol_bytes);
// The text of a group of the paragraph numbering or a list mark ({\pntxtb ...},
// {\listtext ...}), in UTF-8, up to a tab.
std::string read_group_text(Conversion& cv, const Word* first, bool symbol_bytes);
// The bullet a text shows: characters of symbol fonts (Symbol, Wingdings) as the bullets
// they draw.
std::string bullet_text(const std::string& text);

// The numbers of an item and the levels above it, as the item shows them.
using LevelNumbers = std::array<std::int64_t, list_level_count>;
// The label of an item of the level: its level's text with each placeholder replaced by
// the number of its level in that level's style; a bullet level's text.
std::string item_label(const LevelFormats& levels, int level, const LevelNumbers& numbers);
// The label in the output's characters (the personality's character map).
std::string label_output_text(Conversion& cv, const std::string& label);
