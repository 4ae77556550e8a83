// How the levels of a list number their items.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "convert/number_format.h"

constexpr int list_level_count = 9;

// How one level of a list numbers its items.
struct LevelFormat {
  NumberStyle style = NumberStyle::decimal;
  std::int32_t start = 1;
  // What an item of the level shows (\leveltext), in UTF-8: the bytes 1 to 9 stand for the
  // numbers of levels 0 to 8. Without one, an item shows its number and a full stop.
  std::string text;
  bool has_text = false;
  bool legal = false;       // the numbers of the other levels are shown as decimals
  bool no_restart = false;  // an item of an outer level does not start the level again
};
using LevelFormats = std::array<LevelFormat, list_level_count>;
