// Bitmaps: the source rectangle cut out, the raster operation applied as far as a picture
// on a white page shows it, and a PNG placed on the destination's parallelogram. A mask
// drawn with AND (or a 1-bit mask with OR) and the image drawn after it onto the same
// place with XOR or OR become one image, transparent where the mask is white.
#include <algorithm>
#include <cmath>

#include "metafile/playback.h"

namespace {

enum RopIndex : unsigned { rop_black = 0x00, rop_not_source_copy = 0x33, rop_source_invert = 0x66,
                           rop_source_and = 0x88, rop_pattern_where_clear = 0xB8, rop_merge_copy = 0xC0,
                           rop_source_copy = 0xCC, rop_pattern_where_set = 0xE2, rop_source_paint = 0xEE };

bool light(const std::uint8_t* p) { return p[0] * 299 + p[1] * 587 + p[2] * 114 >= 128 * 1000; }

bool dark(const std::uint8_t* p) { return p[0] + p[1] + p[2] < 24; }

// The pixels inside source (whole pixels), and the part of the unit square they cover.
bool cut(const Pixels& all, const Rect& source, Pixels& out, Rect& covered) {
  Rect s = normalised(source);
  if (!(s.x1 - s.x0 > 0) || !(s.y1 - s.y0 > 0)) return false;
  const double x0 = std::clamp(std::floor(s.x0), 0.0, static_cast<double>(all.width));
  const double y0 = std::clamp(std::floor(s.y0), 0.0, static_cast<double>(all.height));
  const double x1 = std::clamp(std::ceil(s.x1), 0.0, static_cast<double>(all.width));
  const double y1 = std::clamp(std::ceil(s.y1), 0.0, static_cast<double>(all.height));
  if (x1 <= x0 || y1 <= y0) return false;
  covered = Rect{(x0 - s.x0) / (s.x1 - s.x0), (y0 - s.y0) / (s.y1 - s.y0), (x1 - s.x0) / (s.x1 - s.x0),
                 (y1 - s.y0) / (s.y1 - s.y0)};
  const auto cx0 = static_cast<std::size_t>(x0), cy0 = static_cast<std::size_t>(y0);
  const auto w = static_cast<std::size_t>(x1 - x0), h = static_cast<std::size_t>(y1 - y0);
  if (cx0 == 0 && cy0 == 0 && w == static_cast<std::size_t>(all.width) && h == static_cast<std::size_t>(all.height)) {
    out = all;
    return true;
  }
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.rgba.resize(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* from = all.rgba.data() + ((cy0 + y) * static_cast<std::size_t>(all.width) + cx0) * 4;
    std::copy(from, from + w * 4, out.rgba.begin() + static_cast<std::ptrdiff_t>(y * w * 4));
  }
  return true;
}

// The map of the unit square onto the output parallelogram of the covered part.
Affine placement(const Playback& pb, const BitmapDraw& draw, const Rect& covered) {
  const Point o = to_output(pb, draw.origin);
  const Point x = apply_linear(pb.transform, draw.x_side), y = apply_linear(pb.transform, draw.y_side);
  Affine a{x.x, x.y, y.x, y.y, o.x, o.y};
  const Affine part{covered.x1 - covered.x0, 0, 0, covered.y1 - covered.y0, covered.x0, covered.y0};
  return then(part, a);
}

bool same_place(const Affine& a, const Affine& b, double tolerance) {
  return std::fabs(a.e - b.e) <= tolerance && std::fabs(a.f - b.f) <= tolerance &&
         std::fabs(a.a - b.a) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
         std::fabs(a.c - b.c) <= tolerance && std::fabs(a.d - b.d) <= tolerance;
}

void write_image(Playback& pb, const ClipState& clip, const std::string& mime, const std::string& file,
                 const Affine& place, double opacity) {
  std::string element = "<image";
  if (place.b == 0 && place.c == 0 && place.a > 0 && place.d > 0) {
    element += " x=\"" + svg_number(place.e) + "\" y=\"" + svg_number(place.f) + "\" width=\"" +
               svg_number(place.a) + "\" height=\"" + svg_number(place.d) + "\"";
  } else {
    element += " width=\"1\" height=\"1\" transform=\"matrix(" + svg_fine_number(place.a) + " " +
               svg_fine_number(place.b) + " " + svg_fine_number(place.c) + " " + svg_fine_number(place.d) + " " +
               svg_number(place.e) + " " + svg_number(place.f) + ")\"";
  }
  element += " preserveAspectRatio=\"none\"";
  if (opacity < 1) element += " opacity=\"" + svg_number(std::max(0.0, opacity)) + "\"";
  element += " xlink:href=\"data:" + mime + ";base64," + base64(file) + "\"/>";
  const Point corners[4] = {apply(place, {0, 0}), apply(place, {1, 0}), apply(place, {0, 1}), apply(place, {1, 1})};
  Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
  }
  canvas_element(pb.canvas, clip, element, box);
}

void write_pixels(Playback& pb, const ClipState& clip, const Pixels& pixels, const Affine& place, double opacity) {
  if (pixels.width <= 0 || pixels.height <= 0) return;
  if (!spend(pb, pixels.rgba.size() * 4)) return;
  write_image(pb, clip, "image/png", encode_png(pixels), place, opacity);
}

// Pixels the test picks made transparent.
template <typename Test>
void clear_where(Pixels& p, Test test) {
  for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    if (test(p.rgba.data() + i)) p.rgba[i + 3] = 0;
}

// The image where the mask is dark; the mask sampled at the image's size.
void apply_mask(Pixels& image, const Pixels& mask) {
  for (int y = 0; y < image.height; ++y) {
    const int my = static_cast<int>(static_cast<long long>(y) * mask.height / image.height);
    for (int x = 0; x < image.width; ++x) {
      const int mx = static_cast<int>(static_cast<long long>(x) * mask.width / image.width);
      const std::uint8_t* m = mask.rgba.data() + (static_cast<std::size_t>(my) * mask.width + mx) * 4;
      if (light(m)) image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] = 0;
    }
  }
}

void paint(Pixels& p, Color c, bool where_light) {
  for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    std::uint8_t* q = p.rgba.data() + i;
    if (light(q) == where_light) {
      q[0] = c.r;
      q[1] = c.g;
      q[2] = c.b;
    } else {
      q[3] = 0;
    }
  }
}

}  // namespace

void release_held_bitmap(Playback& pb) {
  if (!pb.held.active) return;
  HeldBitmap held = std::move(pb.held);
  pb.held = HeldBitmap();
  // A mask alone, ANDed onto the page: its white leaves the page as it was.
  clear_where(held.pixels, light);
  write_pixels(pb, held.clip, held.pixels, held.place, 1);
}

void draw_bitmap(Playback& pb, const Bitmap& bitmap, const BitmapDraw& draw) {
  if (pb.over_limit) return;
  const unsigned rop = (draw.rop >> 16) & 0xFFu;
  if (!bitmap.embedded.empty()) {
    release_held_bitmap(pb);
    if (!spend(pb, bitmap.embedded.size())) return;
    write_image(pb, pb.dc.clip, bitmap.mime, bitmap.embedded, placement(pb, draw, Rect{0, 0, 1, 1}), draw.opacity);
    return;
  }
  Pixels pixels;
  Rect covered;
  if (!cut(bitmap.pixels, draw.source, pixels, covered)) return;
  if (!spend(pb, pixels.rgba.size())) return;
  const Affine place = placement(pb, draw, covered);
  if (draw.transparent_key) {
    const Color k = draw.key;
    clear_where(pixels, [k](const std::uint8_t* p) { return p[0] == k.r && p[1] == k.g && p[2] == k.b; });
  }
  const bool one_bit = bitmap.bits_per_pixel == 1;
  if (rop == rop_source_and || (rop == rop_source_paint && one_bit)) {
    release_held_bitmap(pb);
    pb.held = HeldBitmap{true, std::move(pixels), place, pb.dc.clip, rop};
    return;
  }
  if ((rop == rop_source_invert || rop == rop_source_paint) && pb.held.active &&
      same_place(pb.held.place, place, pb.pixel)) {
    // After an AND mask the image shows where the mask is black; after a mask ORed on (it
    // whitens where it is white), an image ORed on shows where it is not black.
    if (pb.held.rop == rop_source_and)
      apply_mask(pixels, pb.held.pixels);
    else
      clear_where(pixels, dark);
    const ClipState clip = pb.held.clip;
    pb.held = HeldBitmap();
    write_pixels(pb, clip, pixels, place, draw.opacity);
    return;
  }
  release_held_bitmap(pb);
  switch (rop) {
    case rop_not_source_copy:
      for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k) pixels.rgba[i + k] = static_cast<std::uint8_t>(255 - pixels.rgba[i + k]);
      break;
    case rop_source_invert:
    case rop_source_paint: clear_where(pixels, dark); break;  // black leaves the page as it was
    case rop_pattern_where_clear: paint(pixels, pb.dc.brush.color, false); break;
    case rop_pattern_where_set: paint(pixels, pb.dc.brush.color, true); break;
    case rop_merge_copy: {
      const Color c = pb.dc.brush.color;
      for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4) {
        pixels.rgba[i] = static_cast<std::uint8_t>(pixels.rgba[i] * c.r / 255);
        pixels.rgba[i + 1] = static_cast<std::uint8_t>(pixels.rgba[i + 1] * c.g / 255);
        pixels.rgba[i + 2] = static_cast<std::uint8_t>(pixels.rgba[i + 2] * c.b / 255);
      }
      break;
    }
    default: break;
  }
  write_pixels(pb, pb.dc.clip, pixels, place, draw.opacity);
}
