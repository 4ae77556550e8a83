// The pixel size a bitmap file gives itself (PNG, JPEG, GIF, BMP), read from its header.
#pragma once

#include <cstdio>

struct PixelSize {
  long width = 0;
  long height = 0;
};

// Reads from the start of file; false when its header gives no size.
bool image_pixel_size(std::FILE* file, PixelSize& size);
