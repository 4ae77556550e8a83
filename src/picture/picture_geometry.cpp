// Picture sizes: goal size, else natural size, then cropping and scaling.
#include "picture/picture_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwipsPerPixel = 15;
constexpr double kTwipsPerHundredthMm = 1440.0 / 2540.0;
constexpr double kMostPixels = 1e6;  // a bound that keeps every figure in range

// The natural size of one side in twips; 0 when nothing gives it.
double natural_twips(std::int32_t goal, std::int32_t words, bool metafile, std::int64_t file_pixels) {
  if (goal > 0) return goal;
  if (words > 0) return words * (metafile ? kTwipsPerHundredthMm : kTwipsPerPixel);
  if (file_pixels > 0) return static_cast<double>(file_pixels) * kTwipsPerPixel;
  return 0;
}

double scale_of(std::int32_t percent) { return percent > 0 ? percent / 100.0 : 1.0; }

long pixels(double twips) {
  return static_cast<long>(std::lround(std::clamp(twips / kTwipsPerPixel, -kMostPixels, kMostPixels)));
}

}  // namespace

bool picture_display_box(const PictureGeometry& g, bool metafile, std::int64_t file_width,
                         std::int64_t file_height, DisplayBox& box) {
  box = {};
  const double width = natural_twips(g.goal_width, g.width, metafile, file_width);
  const double height = natural_twips(g.goal_height, g.height, metafile, file_height);
  if (width <= 0 || height <= 0) return false;
  const double sx = scale_of(g.scale_x), sy = scale_of(g.scale_y);
  double shown_width = width - g.crop_left - g.crop_right;
  double shown_height = height - g.crop_top - g.crop_bottom;
  if (shown_width <= 0 || shown_height <= 0) {  // cropped away: show it whole
    shown_width = width;
    shown_height = height;
  } else {
    box.left = pixels(-g.crop_left * sx);
    box.top = pixels(-g.crop_top * sy);
  }
  box.image_width = std::max(1L, pixels(width * sx));
  box.image_height = std::max(1L, pixels(height * sy));
  box.width = std::max(1L, pixels(shown_width * sx));
  box.height = std::max(1L, pixels(shown_height * sy));
  return true;
}
