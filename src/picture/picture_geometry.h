// The size a document gives a picture: its goal size, scaling and cropping, worked out in
// CSS pixels (15 twips each) for the output.
#pragma once

#include <cstdint>

// The picture's size words as read (0: not given).
struct PictureGeometry {
  std::int32_t width = 0;        // \picw: pixels, or a metafile's extent in 0.01 mm
  std::int32_t height = 0;       // \pich
  std::int32_t goal_width = 0;   // \picwgoal, twips
  std::int32_t goal_height = 0;  // \pichgoal
  std::int32_t scale_x = 100;    // \picscalex, percent
  std::int32_t scale_y = 100;    // \picscaley
  std::int32_t crop_left = 0;    // \piccropl ... twips; negative values add space
  std::int32_t crop_right = 0;
  std::int32_t crop_top = 0;
  std::int32_t crop_bottom = 0;
};

// The displayed picture, in CSS pixels.
struct DisplayBox {
  long width = 0;         // the space the picture takes (after cropping and scaling)
  long height = 0;
  long image_width = 0;   // the whole picture, scaled, before cropping
  long image_height = 0;
  long left = 0;          // where the whole picture's corner stands in the space
  long top = 0;
  bool cropped() const { return left != 0 || top != 0 || width != image_width || height != image_height; }
};

// The displayed box, or false when neither the words nor the file give a size. metafile
// says that \picw and \pich are 0.01 mm; file_width and file_height are the file's own
// pixel size (0: unknown), used when no size word is given.
bool picture_display_box(const PictureGeometry& geometry, bool metafile, std::int64_t file_width,
                         std::int64_t file_height, DisplayBox& box);
