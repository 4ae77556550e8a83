// Pixels as a PNG file and a data: URL, for the bitmaps a metafile draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Top-down rows of 8-bit red, green, blue and alpha.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The PNG file of the pixels: RGB when every pixel is opaque, RGBA otherwise.
std::string encode_png(const Pixels& pixels);
std::string base64(const std::string& bytes);
