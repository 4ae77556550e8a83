// The generic family a browser or typesetter falls back to for a font: from the family
// word of the font's declaration, its pitch, or else its name.
#pragma once

#include <string>

enum class FontFamilyWord { none, roman, swiss, modern, script, decor, tech, nil };

// "serif", "sans-serif", "monospace", "cursive" or "fantasy"; never empty. A well-known
// face's own family wins over the declaration's family word and pitch (Arial declared
// \froman is sans-serif).
const char* generic_font_family(FontFamilyWord family, bool fixed_pitch, const std::string& name);
// The free fonts that systems ship with the metrics of the named face (Liberation Sans
// and Arimo for Arial), so that a line breaks where the document breaks it; a null-ended
// list, empty for a face that has none. Names like "Arial CE" or "Times New Roman Cyr"
// are the face in another character set.
const char* const* metric_compatible_fonts(const std::string& name);
// The family word of a control word's name ("froman" ...), none for another word.
FontFamilyWord font_family_word(const char* name);
