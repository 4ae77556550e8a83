// Device-independent bitmaps as metafiles hold them: every header form, depths of 1 to 32
// bits with their palettes and masks, run-length coded rows, and embedded JPEG or PNG.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "metafile/bytes.h"
#include "metafile/png.h"

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Bitmap {
  Pixels pixels;          // decoded rows, top-down (empty when embedded is set)
  std::string embedded;   // a JPEG or PNG file the bitmap carries whole
  const char* mime = "";  // its type
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  bool bottom_up = false;  // rows were stored bottom-up (a source rectangle counts from the bottom)
};

struct DibOptions {
  bool palette_indices = false;           // the colour table holds palette indices
  const std::vector<Color>* palette = nullptr;  // the palette those indices point into
  bool alpha = false;                     // 32-bit pixels carry (premultiplied) alpha
  std::size_t pixel_limit = 0;            // the most pixels decoded
};

// The size of the header, masks and colour table at the start of a packed bitmap; 0
// when the header cannot be read.
std::size_t dib_header_size(Bytes info, bool palette_indices);
// Decodes the bitmap of header info and pixel bits; false (bitmap unusable) when the
// header is not one, the size is out of reason or over the limit.
bool decode_dib(Bytes info, Bytes bits, const DibOptions& options, Bitmap& out);
// A device-dependent monochrome or colour bitmap of the old form (width, height, bytes
// per row, planes, bits per pixel, then rows top-down); 1-bit pixels take the two colours.
bool decode_device_bitmap(Bytes record, Color zero, Color one, std::size_t pixel_limit, Bitmap& out);
