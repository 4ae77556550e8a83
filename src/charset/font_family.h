// The generic family a browser or typesetter falls back to for a font: from the family
// word of the font's declaration, its pitch, or else its name.
#pragma once

#include <string>

enum class FontFamilyWord { none, roman, swiss, modern, script, decor, tech, nil };

// "serif", "sans-serif", "monospace", "cursive" or "fantasy"; never empty.
const char* generic_font_family(FontFamilyWord family, bool fixed_pitch, const std::string& name);
// The family word of a control word's name ("froman" ...), none for another word.
FontFamilyWord font_family_word(const char* name);
