// Pens and brushes as SVG stroke and fill attributes; shapes, regions and pattern blits.
#include <algorithm>
#include <cmath>

#include "metafile/playback.h"

namespace {

// Only the binary raster modes that change a colour or skip drawing are named. Any other mode,
// including the 13 that pattern_blit sets, draws colours as they are.
enum Rop2 { r2_black = 1, r2_not_copy_pen = 4, r2_nop = 11, r2_white = 16 };

// r2_nop never reaches here with an effect, because stroke_attributes and fill_value return
// nothing for it first.
Color pen_color(const Playback& pb, Color c) {
  switch (pb.dc.rop2) {
    case r2_black: return Color{0, 0, 0};
    case r2_white: return Color{255, 255, 255};
    case r2_not_copy_pen:
      return Color{static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
                   static_cast<std::uint8_t>(255 - c.b)};
    default: return c;
  }
}

std::string color_text(Color c) { return svg_color(c.r, c.g, c.b); }

// The pen's width in output units, at least a pixel.
double pen_width(const Playback& pb) {
  const Pen& pen = pb.dc.pen;
  double width = 0;
  if (pen.width > 0 && !pen.cosmetic)
    width = pen.width * (pb.emf ? mean_scale(pb.transform) : length(apply_linear(pb.transform, {1, 0})));
  return std::max(width, pb.pixel);
}

// The two tables are indexed by the style itself, and counts gives how many lengths each style
// has. Pens up to 1.5 pixels wide get fixed lengths in pixels; wider ones get lengths in multiples
// of the width, so a dash at width 4 gives "12 4". User dashes are scaled with a floor of a
// quarter pixel. An empty result means a solid line.
std::string dash_array(const Playback& pb, unsigned line, double width) {
  static const double cosmetic[5][6] = {{0}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
  static const double geometric[5][6] = {{0}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
  static const int counts[5] = {0, 2, 2, 4, 6};
  std::vector<double> lengths;
  if (line >= ps_dash && line <= ps_dash_dot_dot) {
    const bool thin = width <= pb.pixel * 1.5;
    for (int i = 0; i < counts[line]; ++i)
      lengths.push_back(thin ? cosmetic[line][i] * pb.pixel : geometric[line][i] * width);
  } else if (line == ps_alternate) {
    lengths = {pb.pixel, pb.pixel};
  } else if (line == ps_user_style) {
    const double scale = pb.dc.pen.cosmetic ? pb.pixel : mean_scale(pb.transform);
    for (double d : pb.dc.pen.dashes) lengths.push_back(std::max(d * scale, pb.pixel / 4));
  }
  std::string out;
  for (double d : lengths) {
    if (!out.empty()) out += ' ';
    out += svg_number(std::max(d, 0.01));
  }
  return out;
}

// Returns an empty string and a width of 0 for a null pen or r2_nop; draw_path uses the width to
// grow the bounding box. Cap 0x100 is square and 0x200 keeps the SVG default butt; any other cap
// is round. Join 0x1000 is bevel and 0x2000 is miter with a limit of at least 1; any other join is
// round.
std::string stroke_attributes(const Playback& pb, double& width) {
  const Pen& pen = pb.dc.pen;
  const unsigned line = pen.style & 0xFu;
  width = 0;
  if (line == ps_null || pb.dc.rop2 == r2_nop) return std::string();
  width = pen_width(pb);
  std::string a = " stroke=\"" + color_text(pen_color(pb, pen.color)) + "\" stroke-width=\"" + svg_number(width) + "\"";
  const unsigned cap = pen.style & 0xF00u, join = pen.style & 0xF000u;
  a += cap == 0x100u ? " stroke-linecap=\"square\"" : cap == 0x200u ? "" : " stroke-linecap=\"round\"";
  if (join == 0x1000u) {
    a += " stroke-linejoin=\"bevel\"";
  } else if (join == 0x2000u) {
    a += " stroke-miterlimit=\"" + svg_number(std::max(1.0, pb.dc.miter_limit)) + "\"";
  } else {
    a += " stroke-linejoin=\"round\"";
  }
  const std::string dashes = dash_array(pb, line, width);
  if (!dashes.empty()) a += " stroke-dasharray=\"" + dashes + "\"";
  return a;
}

// Reaches make_hatch through canvas_definition's void pointer. size is the tile side and line is
// the stroke width, both in output units.
struct HatchContext {
  unsigned hatch;
  Color color, background;
  bool opaque;
  double size, line;
};

// Hatch 0 is horizontal, 1 vertical, 2 and 3 the two diagonals, 4 a cross, and any other value
// both diagonals. User-space tiles keep the spacing the same on every shape. An opaque hatch
// paints its background under the lines.
std::string make_hatch(const std::string& id, const void* context) {
  const auto* h = static_cast<const HatchContext*>(context);
  const std::string s = svg_number(h->size), half = svg_number(h->size / 2);
  std::string d;
  switch (h->hatch) {
    case 0: d = "M0 " + half + "H" + s; break;
    case 1: d = "M" + half + " 0V" + s; break;
    case 2: d = "M0 0L" + s + " " + s; break;
    case 3: d = "M0 " + s + "L" + s + " 0"; break;
    case 4: d = "M0 " + half + "H" + s + "M" + half + " 0V" + s; break;
    default: d = "M0 0L" + s + " " + s + "M0 " + s + "L" + s + " 0"; break;
  }
  std::string p = "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" + s + "\" height=\"" + s + "\">";
  if (h->opaque) p += "<rect width=\"" + s + "\" height=\"" + s + "\" fill=\"" + color_text(h->background) + "\"/>";
  p += "<path d=\"" + d + "\" stroke=\"" + color_text(h->color) + "\" stroke-width=\"" + svg_number(h->line) +
       "\" fill=\"none\"/></pattern>";
  return p;
}

// png holds the tile image already base64-encoded; width and height are in output units.
struct BitmapPatternContext {
  std::string png;  // base64
  double width, height;
};

std::string make_bitmap_pattern(const std::string& id, const void* context) {
  const auto* b = static_cast<const BitmapPatternContext*>(context);
  const std::string w = svg_number(b->width), h = svg_number(b->height);
  return "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" + w + "\" height=\"" + h +
         "\"><image width=\"" + w + "\" height=\"" + h + "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64," +
         b->png + "\"/></pattern>";
}

// A pattern brush's pixels, a 1-bit pattern in the text and background colours.
Pixels pattern_pixels(const Playback& pb, const Brush& brush) {
  // Monochrome pixels whose channel sum is at least 384 take the background colour, and the rest
  // take the text colour: white (765) becomes bk_color and black (0) becomes text_color.
  Pixels p = brush.pattern->pixels;
  if (brush.monochrome) {
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
      const bool set = p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2] >= 384;
      const Color c = set ? pb.dc.bk_color : pb.dc.text_color;
      p.rgba[i] = c.r;
      p.rgba[i + 1] = c.g;
      p.rgba[i + 2] = c.b;
    }
  }
  return p;
}

// Returns empty for a null brush, for r2_nop, or when spend refuses the pattern pixels. The hatch
// key joins hatch, colour, background (or "-" when transparent) and size, so equal brushes give
// equal keys. Hatches are 8 pixels square with one-pixel lines and are opaque in background mode
// 2. Bitmap tiles are sized in output pixels, not by the transform. Any other brush, including a
// pattern with no bitmap, falls back to a solid colour.
std::string fill_value(Playback& pb, const Brush& brush) {
  if (brush.style == bs_null || pb.dc.rop2 == r2_nop) return std::string();
  if (brush.style == bs_hatched) {
    HatchContext h{brush.hatch % 6, pen_color(pb, brush.color), pb.dc.bk_color, pb.dc.bk_mode == 2, 8 * pb.pixel,
                   pb.pixel};
    const std::string key = "h" + std::to_string(h.hatch) + color_text(h.color) +
                            (h.opaque ? color_text(h.background) : std::string("-")) + svg_number(h.size);
    return "url(#" + canvas_definition(pb.canvas, key, make_hatch, &h) + ")";
  }
  if ((brush.style == bs_pattern || brush.style == bs_dib_pattern || brush.style == bs_dib_pattern_pt) &&
      brush.pattern != nullptr && brush.pattern->width > 0) {
    BitmapPatternContext b;
    if (!brush.pattern->embedded.empty()) {
      b.png = base64(brush.pattern->embedded);
    } else {
      const Pixels pixels = pattern_pixels(pb, brush);
      if (!spend(pb, pixels.rgba.size())) return std::string();
      b.png = base64(encode_png(pixels));
    }
    b.width = brush.pattern->width * pb.pixel;
    b.height = brush.pattern->height * pb.pixel;
    const std::string key = "b" + svg_number(b.width) + "x" + svg_number(b.height) + b.png;
    return "url(#" + canvas_definition(pb.canvas, key, make_bitmap_pattern, &b) + ")";
  }
  return color_text(pen_color(pb, brush.color));
}

// Fill mode 2 keeps SVG's default nonzero rule; every other mode gets evenodd.
std::string fill_attributes(Playback& pb, const Brush& brush) {
  const std::string value = fill_value(pb, brush);
  if (value.empty()) return " fill=\"none\"";
  std::string a = " fill=\"" + value + "\"";
  if (pb.dc.fill_mode != 2) a += " fill-rule=\"evenodd\"";
  return a;
}

Rect grown(Rect r, double by) { return Rect{r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

}  // namespace

// A high byte of 1 picks a logical palette entry by the low 16 bits, and an entry out of range
// gives black. Any other value is read as red, green and blue from the low three bytes, so
// 0x00FF8000 gives r 0, g 0x80, b 0xFF.
Color color_ref(const Playback& pb, std::uint32_t value) {
  if ((value >> 24) == 1) {  // an index into the logical palette
    const std::size_t index = value & 0xFFFFu;
    if (index < pb.dc.palette.size()) return pb.dc.palette[index];
    return Color{};
  }
  return Color{static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
               static_cast<std::uint8_t>((value >> 16) & 0xFF)};
}

// The held bitmap is written out first, so a pending mask comes before later drawing. Work is
// spent even when nothing ends up drawn. The box grows by half the stroke width.
void draw_path(Playback& pb, const PathData& path, bool fill, bool stroke) {
  if (path.empty || pb.over_limit) return;
  release_held_bitmap(pb);
  spend(pb, path.points + 1);
  double width = 0;
  const std::string strokes = stroke ? stroke_attributes(pb, width) : std::string();
  std::string fills = fill ? fill_attributes(pb, pb.dc.brush) : std::string(" fill=\"none\"");
  if (strokes.empty() && fills == " fill=\"none\"") return;
  canvas_path(pb.canvas, pb.dc.clip, path.d, fills + strokes, grown(path.box, width / 2), !fill);
}

void fill_with_brush(Playback& pb, const PathData& path, const Brush& brush) {
  if (path.empty || pb.over_limit) return;
  release_held_bitmap(pb);
  spend(pb, path.points + 1);
  const std::string fills = fill_attributes(pb, brush);
  if (fills == " fill=\"none\"") return;
  canvas_path(pb.canvas, pb.dc.clip, path.d, fills, path.box, false);
}

// Inside a path bracket, the figure is only added to pb.path and nothing is drawn.
void shape(Playback& pb, const PathData& figure, bool fill, bool stroke) {
  if (pb.in_path) {
    spend(pb, figure.points + 1);
    path_append(pb.path, figure);
    return;
  }
  draw_path(pb, figure, fill, stroke);
}

// Each output rectangle becomes one closed subpath of the fill. The frame's width and height are
// transformed and kept to at least a pixel, and the work counted by combine_regions is spent.
void draw_region(Playback& pb, const std::vector<Rect>& output_rects, const Brush* fill, const Brush* frame,
                 Point frame_size) {
  if (output_rects.empty()) return;
  PathData path;
  for (const Rect& r : output_rects) {
    path_move(path, Point{r.x0, r.y0});
    path_line(path, Point{r.x1, r.y0});
    path_line(path, Point{r.x1, r.y1});
    path_line(path, Point{r.x0, r.y1});
    path_close(path);
  }
  if (fill != nullptr) fill_with_brush(pb, path, *fill);
  if (frame != nullptr) {
    // The frame: the region less the region shrunk by the frame's width and height.
    const Point d = apply_linear(pb.transform, frame_size);
    const double w = std::max(std::fabs(d.x), pb.pixel), h = std::max(std::fabs(d.y), pb.pixel);
    std::vector<Rect> inner;
    for (const Rect& r : output_rects) inner.push_back(Rect{r.x0 + w, r.y0 + h, r.x1 - w, r.y1 - h});
    std::size_t work = 0;
    std::vector<Rect> ring = combine_regions(output_rects, inner, RegionOp::subtract, work);
    spend(pb, work);
    PathData border;
    for (const Rect& r : ring) {
      path_move(border, Point{r.x0, r.y0});
      path_line(border, Point{r.x1, r.y0});
      path_line(border, Point{r.x1, r.y1});
      path_line(border, Point{r.x0, r.y1});
      path_close(border);
    }
    fill_with_brush(pb, border, *frame);
  }
}

// ROP 0x00 fills black and 0xFF fills white; 0x55, 0x5A and 0xAA draw nothing, and every other ROP
// fills with the current brush. rop2 is set to 13 for the fill so the context's mode neither
// changes the colour nor stops it, and it is restored afterwards.
void pattern_blit(Playback& pb, Rect logical, std::uint32_t rop) {
  const unsigned index = (rop >> 16) & 0xFFu;
  Brush brush = pb.dc.brush;
  switch (index) {
    case 0x00: brush = Brush(); brush.color = Color{0, 0, 0}; break;
    case 0xFF: brush = Brush(); brush.color = Color{255, 255, 255}; break;
    case 0x55: case 0x5A: case 0xAA: return;  // inversions and no-ops leave the picture as it is
    default: break;
  }
  PathData path;
  add_rectangle(path, pb.transform, logical);
  const int rop2 = pb.dc.rop2;
  pb.dc.rop2 = 13;
  fill_with_brush(pb, path, brush);
  pb.dc.rop2 = rop2;
}

// A one-pixel square at the output point, built with the identity transform since the point is
// already in output units.
void set_pixel(Playback& pb, Point logical, Color color) {
  const Point p = to_output(pb, logical);
  PathData path;
  add_rectangle(path, Affine(), Rect{p.x, p.y, p.x + pb.pixel, p.y + pb.pixel});
  Brush brush;
  brush.color = color;
  fill_with_brush(pb, path, brush);
}
