// The colour table declared by the document and the colour control words.
#pragma once

#include <cstdint>

struct ColorEntry {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// Forgets every declared colour (a new document).
void reset_color_table();
