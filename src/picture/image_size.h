// The pixel size a bitmap file gives itself (PNG, JPEG, GIF, BMP), read from its header.
#pragma once

#include <cstdint>
#include <cstdio>

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Reads from the start of file; false when its header gives no size.
bool image_pixel_size(std::FILE* file, PixelSize& size);
