// The fonts a metafile names, as an SVG viewer should find them: the name itself, then the
// free fonts made with its metrics, then a generic family; and the vertical metrics the
// writer placed the text with.
#pragma once

#include <cstdint>
#include <string>

struct FontFace {
  std::string families;  // the font-family value, names quoted as CSS wants them
  double ascent = 0.9;   // above the baseline, in ems (the Windows ascent)
  double descent = 0.212;
  double average_width = 0.5;  // the average character width, in ems
  bool width_known = false;    // average_width is the font's own (a width asked for can scale it)
  bool symbol = false;         // characters of the Symbol font, to map to Unicode
};

// name: the face name as UTF-8; charset and pitch_and_family: the logical font's fields.
FontFace font_face(const std::string& name, int charset, int pitch_and_family);

// The code page of a font character set for its 8-bit text (1252 when none fits).
int charset_text_code_page(int charset);
