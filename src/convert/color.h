// The colour table declared by the document and the colour control words.
#pragma once

struct Conversion;

#include <cstdint>

struct ColorEntry {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// Forgets every declared colour (a new document).
void reset_color_table(Conversion& cv);

#include <string>

// A colour of the table as "#rrggbb"; empty when the table has no such entry.
std::string color_text(Conversion& cv, std::int32_t index);
// The colour of that entry is dark: text on it is drawn light.
bool color_is_dark(Conversion& cv, std::int32_t index);
bool color_entry_is_dark(const ColorEntry& c);
// The entry of that index; false when the table has none.
bool color_of(Conversion& cv, std::int32_t index, ColorEntry& out);
// The colour as #rrggbb.
std::string color_hex(const ColorEntry& c);
// A shading: the pattern colour laid over the fill at share ten-thousandths (0 to 10000).
ColorEntry shade_color(const ColorEntry& fill, const ColorEntry& pattern, int share);
