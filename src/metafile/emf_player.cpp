// EMF records: a type and a size, 32-bit fields; paths between BeginPath and EndPath;
// objects at the handle the record names, stock objects with the high bit set.
#include <algorithm>
#include <cmath>

#include "metafile/fonts.h"
#include "metafile/players.h"

namespace {

// Only the record types this player acts on are named; any other type reaches the default of the
// dispatch and is skipped.
enum Type : std::uint32_t {
  e_header = 1, e_poly_bezier = 2, e_polygon = 3, e_polyline = 4, e_poly_bezier_to = 5, e_polyline_to = 6,
  e_poly_polyline = 7, e_poly_polygon = 8, e_set_window_ext = 9, e_set_window_org = 10, e_set_viewport_ext = 11,
  e_set_viewport_org = 12, e_eof = 14, e_set_pixel = 15, e_set_map_mode = 17, e_set_bk_mode = 18,
  e_set_poly_fill_mode = 19, e_set_rop2 = 20, e_set_text_align = 22, e_set_text_color = 24, e_set_bk_color = 25,
  e_offset_clip_rgn = 26, e_move_to = 27, e_exclude_clip_rect = 29, e_intersect_clip_rect = 30,
  e_scale_viewport_ext = 31, e_scale_window_ext = 32, e_save_dc = 33, e_restore_dc = 34,
  e_set_world_transform = 35, e_modify_world_transform = 36, e_select_object = 37, e_create_pen = 38,
  e_create_brush = 39, e_delete_object = 40, e_angle_arc = 41, e_ellipse = 42, e_rectangle = 43,
  e_round_rect = 44, e_arc = 45, e_chord = 46, e_pie = 47, e_select_palette = 48, e_create_palette = 49,
  e_set_palette_entries = 50, e_line_to = 54, e_arc_to = 55, e_poly_draw = 56, e_set_arc_direction = 57,
  e_set_miter_limit = 58, e_begin_path = 59, e_end_path = 60, e_close_figure = 61, e_fill_path = 62,
  e_stroke_and_fill_path = 63, e_stroke_path = 64, e_select_clip_path = 67, e_abort_path = 68,
  e_fill_rgn = 71, e_frame_rgn = 72, e_paint_rgn = 74, e_ext_select_clip_rgn = 75, e_bit_blt = 76,
  e_stretch_blt = 77, e_mask_blt = 78, e_plg_blt = 79, e_set_dibits_to_device = 80, e_stretch_dibits = 81,
  e_create_font = 82, e_ext_text_out_a = 83, e_ext_text_out_w = 84, e_poly_bezier16 = 85, e_polygon16 = 86,
  e_polyline16 = 87, e_poly_bezier_to16 = 88, e_polyline_to16 = 89, e_poly_polyline16 = 90,
  e_poly_polygon16 = 91, e_poly_draw16 = 92, e_create_mono_brush = 93, e_create_dib_pattern_brush = 94,
  e_ext_create_pen = 95, e_poly_text_out_a = 96, e_poly_text_out_w = 97, e_small_text_out = 108,
  e_alpha_blend = 114, e_transparent_blt = 116, e_gradient_fill = 118,
};

// bytes holds the whole record, type and size included, so every offset counts from the record's
// start and 8 is the first field after the size.
struct Record {
  Bytes bytes;
  std::uint32_t type;
  std::int32_t i(std::size_t at) const { return bytes.i32(at); }
  std::uint32_t u(std::size_t at) const { return bytes.u32(at); }
  Point point(std::size_t at) const { return Point{static_cast<double>(i(at)), static_cast<double>(i(at + 4))}; }
  Rect rect(std::size_t at) const {
    return Rect{static_cast<double>(i(at)), static_cast<double>(i(at + 4)), static_cast<double>(i(at + 8)),
                static_cast<double>(i(at + 12))};
  }
};

// Short points take 4 bytes and full ones 8. Count is first checked against the record size, so
// count * step cannot overflow. Data that runs short gives an empty vector, which callers detect
// by comparing the size with the count.
std::vector<Point> points_at(const Record& r, std::size_t at, std::size_t count, bool small) {
  std::vector<Point> points;
  const std::size_t step = small ? 4 : 8;
  if (count > r.bytes.size / step || !r.bytes.has(at, count * step)) return points;
  points.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t p = at + k * step;
    if (small)
      points.push_back(Point{static_cast<double>(r.bytes.i16(p)), static_cast<double>(r.bytes.i16(p + 2))});
    else
      points.push_back(r.point(p));
  }
  return points;
}

// The offset and size are read from the record and refer to it. A zero size, or a span that does
// not fit inside the record, gives an empty Bytes.
Bytes part(const Record& r, std::size_t offset_at, std::size_t size_at) {
  const std::uint32_t offset = r.u(offset_at), size = r.u(size_at);
  if (size == 0 || !r.bytes.has(offset, size)) return Bytes{nullptr, 0};
  return r.bytes.sub(offset, size);
}

// The decoder may use no more pixels than the smaller of the per-image limit and what is left. The
// decoded area is then taken from what is left, stopping at zero: 1000 left minus a 40 x 30 image
// leaves 0, not an underflow.
bool read_dib(Playback& pb, const Record& r, std::size_t bmi_at, std::size_t bits_at, bool palette_indices,
              bool alpha, Bitmap& bitmap) {
  const Bytes info = part(r, bmi_at, bmi_at + 4), bits = part(r, bits_at, bits_at + 4);
  if (info.size == 0) return false;
  DibOptions o;
  o.palette_indices = palette_indices;
  o.palette = &pb.dc.palette;
  o.alpha = alpha;
  o.pixel_limit = std::min(pb.pixel_limit, pb.pixels_left);
  if (!decode_dib(info, bits, o, bitmap)) return false;
  pb.pixels_left -= std::min(pb.pixels_left, static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height));
  return true;
}

// All six values are rejected together: a single value that is not finite or exceeds 1e9 in size
// gives the identity.
Affine read_xform(const Record& r, std::size_t at) {
  Affine a{r.bytes.f32(at), r.bytes.f32(at + 4), r.bytes.f32(at + 8), r.bytes.f32(at + 12), r.bytes.f32(at + 16),
           r.bytes.f32(at + 20)};
  const double values[6] = {a.a, a.b, a.c, a.d, a.e, a.f};
  for (double v : values)
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return Affine();
  return a;
}

// The pixels of a source rectangle given in the source context's coordinates.
Rect source_rect(const Record& r, std::size_t xform_at, Point origin, Point size) {
  // Two opposite corners are mapped; the rectangle is not normalised, so a flipping transform
  // gives x1 < x0.
  const Affine x = read_xform(r, xform_at);
  const Point a = apply(x, origin), b = apply(x, Point{origin.x + size.x, origin.y + size.y});
  return Rect{a.x, a.y, b.x, b.y};
}

// A region's rectangles (RGNDATA: a 32-byte header, then left, top, right, bottom each).
std::vector<Rect> read_region(const Record& r, std::size_t at, std::size_t size) {
  std::vector<Rect> rects;
  // The count sits 8 bytes into the header. Reading stops at that count, at the end of the given
  // size, or at 65536 rectangles: a size of 64 holds at most two.
  if (!r.bytes.has(at, size) || size < 32) return rects;
  const std::size_t count = r.u(at + 8);
  for (std::size_t k = 0; k < count && 32 + 16 * (k + 1) <= size && rects.size() < 65536; ++k)
    rects.push_back(r.rect(at + 32 + 16 * k));
  return rects;
}

// Each entry is 4 bytes, of which the first three are taken as red, green and blue. Reading stops
// at 4096 entries or at the end of the record.
std::vector<Color> read_palette(const Record& r, std::size_t at, std::size_t count) {
  std::vector<Color> colors;
  for (std::size_t k = 0; k < count && r.bytes.has(at + 4 * k, 4) && k < 4096; ++k)
    colors.push_back(Color{r.bytes.data[at + 4 * k], r.bytes.data[at + 4 * k + 1], r.bytes.data[at + 4 * k + 2]});
  return colors;
}

// Inside a path a move also starts a new figure at the mapped point.
void set_position(Playback& pb, Point p) {
  pb.dc.position = p;
  if (pb.in_path) path_move(pb.path, to_output(pb, p));
}

// Lines or curves from the current position (the "To" records).
void draw_from_position(Playback& pb, const std::vector<Point>& points, bool curves) {
  if (points.empty()) return;
  PathData figure;
  PathData& path = pb.in_path ? pb.path : figure;
  // Outside a path the lines form a fresh figure from the current position. Inside a path they
  // continue the open figure, and a move is added only when no figure is open.
  if (!pb.in_path || !path.figure_open) path_move(path, to_output(pb, pb.dc.position));
  if (curves)
    add_beziers(path, pb.transform, points, true);
  else
    for (const Point& p : points) path_line(path, to_output(pb, p));
  // Curves use points in threes, so the position goes to the end of the last whole curve: 7 points
  // use 6 and end at points[5].
  const std::size_t used = curves ? points.size() / 3 * 3 : points.size();
  if (used > 0) pb.dc.position = points[used - 1];
  // Outside a path the figure is drawn at once, stroked and not filled.
  if (!pb.in_path) draw_path(pb, figure, false, true);
}

void poly_records(Playback& pb, const Record& r, bool small) {
  const std::size_t count = r.u(24);
  const std::vector<Point> points = points_at(r, 28, count, small);
  // The short record types sit 83 above their full ones, so 86 maps to 3, a polygon, and 89 to 6,
  // polyline-to.
  const std::uint32_t t = small ? r.type - (e_poly_bezier16 - e_poly_bezier) : r.type;
  PathData path;
  switch (t) {
    case e_polygon:
    case e_polyline:
      add_polyline(path, pb.transform, points, t == e_polygon);
      shape(pb, path, t == e_polygon, true);
      break;
    case e_poly_bezier:
      add_beziers(path, pb.transform, points, false);
      shape(pb, path, false, true);
      break;
    case e_poly_bezier_to: draw_from_position(pb, points, true); break;
    case e_polyline_to: draw_from_position(pb, points, false); break;
    default: break;
  }
}

// The polygon count is at 24, the total number of points at 28, then one count per polygon from
// 32, then the points. Every point must be readable. A count that runs past the points stops the
// loop, and the polygons already added are still drawn.
void poly_poly(Playback& pb, const Record& r, bool small, bool closed) {
  const std::size_t polys = r.u(24), total = r.u(28);
  if (polys > r.bytes.size / 4 || !r.bytes.has(32, polys * 4)) return;
  const std::vector<Point> points = points_at(r, 32 + 4 * polys, total, small);
  if (points.size() != total) return;
  PathData path;
  std::size_t at = 0;
  for (std::size_t k = 0; k < polys; ++k) {
    const std::size_t n = r.u(32 + 4 * k);
    if (n > points.size() - at) break;
    add_polyline(path, pb.transform, std::vector<Point>(points.begin() + static_cast<std::ptrdiff_t>(at),
                                                         points.begin() + static_cast<std::ptrdiff_t>(at + n)),
                 closed);
    at += n;
  }
  shape(pb, path, closed, true);
}

// After the points comes one type byte per point. Bits 6 both set mean a move, bit 4 alone means a
// curve using this point and the next two, and anything else is a line. Bit 1 closes the figure. A
// curve with fewer than two points after it is drawn as a line.
void poly_draw(Playback& pb, const Record& r, bool small) {
  const std::size_t count = r.u(24);
  const std::vector<Point> points = points_at(r, 28, count, small);
  const std::size_t types_at = 28 + count * (small ? 4 : 8);
  if (points.size() != count || !r.bytes.has(types_at, count)) return;
  PathData figure;
  PathData& path = pb.in_path ? pb.path : figure;
  if (!path.figure_open) path_move(path, to_output(pb, pb.dc.position));
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned kind = r.bytes.data[types_at + k];
    const Point p = points[k];
    if ((kind & 6) == 6) {
      path_move(path, to_output(pb, p));
    } else if ((kind & 6) == 4 && k + 2 < count) {
      path_curve(path, to_output(pb, p), to_output(pb, points[k + 1]), to_output(pb, points[k + 2]));
      k += 2;
    } else {
      path_line(path, to_output(pb, p));
    }
    // After a curve, k has moved to the curve's last point, so the position is its end.
    pb.dc.position = points[std::min(k, count - 1)];
    if (kind & 1) path_close(path);
  }
  if (!pb.in_path) draw_path(pb, figure, false, true);
}

void arc_record(Playback& pb, const Record& r) {
  const ArcKind kind = r.type == e_pie ? ArcKind::pie : r.type == e_chord ? ArcKind::chord : ArcKind::open;
  PathData figure;
  // An ArcTo joins the path or a figure from the current position, and the position becomes the
  // arc's end as reported by add_arc.
  if (r.type == e_arc_to) {
    PathData& path = pb.in_path ? pb.path : figure;
    if (!path.figure_open) path_move(path, to_output(pb, pb.dc.position));
    Point end;
    add_arc(path, pb.transform, r.rect(8), r.point(24), r.point(32), pb.dc.arcs_clockwise, kind, true, &end);
    pb.dc.position = end;
    if (!pb.in_path) draw_path(pb, figure, false, true);
    return;
  }
  add_arc(figure, pb.transform, r.rect(8), r.point(24), r.point(32), pb.dc.arcs_clockwise, kind, false);
  // Pies and chords are closed shapes; a plain arc is open.
  shape(pb, figure, kind != ArcKind::open, true);
}

void angle_arc(Playback& pb, const Record& r) {
  PathData figure;
  PathData& path = pb.in_path ? pb.path : figure;
  // Like the other To records, this starts at the current position unless the open path has a
  // figure, and it leaves the position at the end add_angle_arc reports.
  if (!path.figure_open) path_move(path, to_output(pb, pb.dc.position));
  Point end;
  add_angle_arc(path, pb.transform, r.point(8), r.u(16), r.bytes.f32(20), r.bytes.f32(24), &end);
  pb.dc.position = end;
  if (!pb.in_path) draw_path(pb, figure, false, true);
}

Font read_font(const Record& r) {
  Font f;
  // The font's fields begin at 12, after the type, size and handle.
  const std::size_t at = 12;
  f.height = r.i(at);
  f.width = r.i(at + 4);
  f.escapement = r.i(at + 8);
  f.weight = r.i(at + 16);
  f.italic = r.bytes.u8(at + 20) != 0;
  f.underline = r.bytes.u8(at + 21) != 0;
  f.strikeout = r.bytes.u8(at + 22) != 0;
  f.charset = r.bytes.u8(at + 23);
  f.pitch_and_family = r.bytes.u8(at + 27);
  // The face name is up to 32 UTF-16 units and ends at a zero. Each unit is encoded on its own, so
  // surrogate halves become U+FFFD.
  for (std::size_t k = 0; k < 32; ++k) {
    const char32_t c = r.bytes.u16(at + 28 + 2 * k);
    if (c == 0) break;
    append_utf8(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c, f.face);
  }
  return f;
}

Pen read_ext_pen(Playback& pb, const Record& r) {
  Pen pen;
  pen.style = r.u(28);
  pen.width = r.u(32);
  // The pen counts as cosmetic when the type bits under 0xF0000 are zero.
  pen.cosmetic = (pen.style & 0xF0000u) == 0;
  const std::uint32_t brush_style = r.u(36);
  pen.color = color_ref(pb, r.u(40));
  // A null brush replaces the style's low four bits with the null style, so the pen draws nothing.
  if (brush_style == bs_null) pen.style = (pen.style & ~0xFu) | ps_null;
  const std::size_t entries = r.u(48);
  // At most 16 dash lengths are read, and only those present in the record.
  for (std::size_t k = 0; k < entries && k < 16 && r.bytes.has(52 + 4 * k, 4); ++k) pen.dashes.push_back(r.u(52 + 4 * k));
  return pen;
}

void create_pattern_brush(Playback& pb, const Record& r, std::uint32_t index, bool mono) {
  GdiObject o;
  o.kind = ObjectKind::brush;
  auto bitmap = std::make_shared<Bitmap>();
  // The bitmap's offsets are at 16 and 24, and a usage field of 1 at 12 means the pixels are
  // palette indices. If decoding fails, a gray solid brush still fills the handle, so a later
  // select finds a brush there.
  if (read_dib(pb, r, 16, 24, r.u(12) == 1, false, *bitmap)) {
    o.brush.style = mono ? bs_pattern : bs_dib_pattern_pt;
    o.brush.pattern = bitmap;
    o.brush.monochrome = mono;
  } else {
    o.brush.color = Color{128, 128, 128};
  }
  put_object(pb, index, std::move(o));
}

void text_record(Playback& pb, const Record& r, std::size_t at, bool wide) {
  TextRun run;
  run.reference = r.point(at);
  // Offsets at at+12 and at+36 refer to the record's start, not to this block; at is 36 for a
  // single text and 40 + 40k for the kth text of a poly text record.
  const std::size_t count = r.u(at + 8), string_at = r.u(at + 12);
  run.options = r.u(at + 16);
  run.rect = r.rect(at + 20);
  const std::size_t dx_at = r.u(at + 36);
  const std::size_t unit = wide ? 2 : 1;
  // Comparing count with the record size first keeps count * unit from overflowing.
  if (count > r.bytes.size || !r.bytes.has(string_at, count * unit)) return;
  const Font& font = pb.dc.font;
  const FontFace face = font_face(font.face, font.charset, font.pitch_and_family);
  if (wide) {
    std::u16string units;
    for (std::size_t k = 0; k < count; ++k) units.push_back(static_cast<char16_t>(r.bytes.u16(string_at + 2 * k)));
    run.text = decode_utf16_text(pb.charmaps, units, face.symbol);
  } else {
    const std::string bytes(reinterpret_cast<const char*>(r.bytes.data + string_at), count);
    run.text = decode_8bit_text(pb.charmaps, bytes, charset_text_code_page(font.charset), face.symbol);
  }
  // With this option the spacing entries are x and y pairs of 8 bytes, and only the x parts are
  // summed.
  const std::size_t step = (run.options & eto_pdy) ? 8 : 4;
  if (dx_at != 0 && r.bytes.has(dx_at, count * step)) {
    std::size_t k = 0;
    // units gives how many code units each decoded character used. A surrogate pair or a multibyte
    // character therefore gets the sum of its entries as one advance. Advances are read only when
    // the whole array is present.
    for (std::size_t n : run.text.units) {
      double advance = 0;
      for (std::size_t j = 0; j < n; ++j, ++k) advance += r.i(dx_at + step * k);
      run.advances.push_back(advance);
    }
  }
  draw_text(pb, run);
}

void small_text(Playback& pb, const Record& r) {
  TextRun run;
  run.reference = r.point(8);
  const std::size_t count = r.u(16);
  const std::uint32_t options = r.u(20);
  // Bit 0x100 means the record has no rectangle and bit 0x200 means 8-bit characters; both are
  // cleared before the options reach draw_text.
  run.options = options & ~0x300u;
  std::size_t at = 36;
  if (!(options & 0x100u)) {
    run.rect = r.rect(36);
    at += 16;
  }
  const bool narrow = (options & 0x200u) != 0;
  if (count > r.bytes.size || !r.bytes.has(at, count * (narrow ? 1 : 2))) return;
  const Font& font = pb.dc.font;
  const FontFace face = font_face(font.face, font.charset, font.pitch_and_family);
  if (narrow) {
    run.text = decode_8bit_text(pb.charmaps, std::string(reinterpret_cast<const char*>(r.bytes.data + at), count),
                                charset_text_code_page(font.charset), face.symbol);
  } else {
    std::u16string units;
    for (std::size_t k = 0; k < count; ++k) units.push_back(static_cast<char16_t>(r.bytes.u16(at + 2 * k)));
    run.text = decode_utf16_text(pb.charmaps, units, face.symbol);
  }
  draw_text(pb, run);
}

void blit_record(Playback& pb, const Record& r) {
  BitmapDraw draw;
  Bitmap bitmap;
  switch (r.type) {
    case e_bit_blt:
    case e_stretch_blt:
    case e_alpha_blend:
    case e_transparent_blt:
    case e_mask_blt: {
      // Destination at 24, size at 32, raster op at 40, source origin at 44, source transform at
      // 52, bitmap usage at 80 and bitmap parts from 84.
      const Point dest = r.point(24), size{static_cast<double>(r.i(32)), static_cast<double>(r.i(36))};
      const std::uint32_t rop = r.u(40);
      const bool alpha_blend = r.type == e_alpha_blend;
      // Without a bitmap, only BitBlt and StretchBlt paint, with the brush; the other kinds draw
      // nothing.
      if (r.u(88) == 0) {  // no source bitmap: the brush alone
        if (r.type == e_bit_blt || r.type == e_stretch_blt)
          pattern_blit(pb, Rect{dest.x, dest.y, dest.x + size.x, dest.y + size.y}, rop);
        return;
      }
      // For alpha blends the op field packs the blend: a top byte of 1 asks for per-pixel alpha,
      // and bits 16 to 23 give the constant opacity, so 128 gives about 0.5.
      const bool with_alpha = alpha_blend && (rop >> 24) == 1;
      if (!read_dib(pb, r, 84, 92, r.u(80) == 1, with_alpha, bitmap)) return;
      Point source_size = size;
      if (r.type != e_bit_blt && r.type != e_mask_blt)
        source_size = Point{static_cast<double>(r.i(100)), static_cast<double>(r.i(104))};
      draw.origin = dest;
      draw.x_side = Point{size.x, 0};
      draw.y_side = Point{0, size.y};
      draw.source = source_rect(r, 52, r.point(44), source_size);
      // Alpha blends and transparent blits draw as plain copies with the same fixed op that
      // SetDIBitsToDevice uses below; a transparent blit's op field holds its key colour instead.
      draw.rop = alpha_blend || r.type == e_transparent_blt ? 0xCC0020u : rop;
      if (alpha_blend) draw.opacity = ((rop >> 16) & 0xFFu) / 255.0;
      if (r.type == e_transparent_blt) {
        draw.transparent_key = true;
        draw.key = color_ref(pb, rop);
      }
      if (r.type == e_mask_blt) {
        Bitmap mask;
        if (read_dib(pb, r, 112, 120, false, false, mask) && mask.width == bitmap.width &&
            mask.height == bitmap.height && !bitmap.pixels.rgba.empty()) {
          // Where the mask pixel's red, green and blue sum below 384, the source pixel becomes
          // fully transparent: a mask of (100, 100, 100) sums to 300 and hides it. The mask
          // applies only when it matches the bitmap's size.
          for (std::size_t k = 0; k + 3 < bitmap.pixels.rgba.size(); k += 4) {
            const std::uint8_t* m = mask.pixels.rgba.data() + k;
            if (m[0] + m[1] + m[2] < 384) bitmap.pixels.rgba[k + 3] = 0;
          }
          draw.rop = 0xCC0020u;
        }
      }
      draw_bitmap(pb, bitmap, draw);
      return;
    }
    case e_plg_blt: {
      if (!read_dib(pb, r, 96, 104, r.u(92) == 1, false, bitmap)) return;
      // The three points give the parallelogram: p0 is the origin, p1 ends the x side and p2 ends
      // the y side.
      const Point p0 = r.point(24), p1 = r.point(32), p2 = r.point(40);
      draw.origin = p0;
      draw.x_side = Point{p1.x - p0.x, p1.y - p0.y};
      draw.y_side = Point{p2.x - p0.x, p2.y - p0.y};
      draw.source = source_rect(r, 64, r.point(48), Point{static_cast<double>(r.i(56)), static_cast<double>(r.i(60))});
      draw_bitmap(pb, bitmap, draw);
      return;
    }
    case e_stretch_dibits:
    case e_set_dibits_to_device: {
      const Point dest = r.point(24), source = r.point(32);
      const Point source_size{static_cast<double>(r.i(40)), static_cast<double>(r.i(44))};
      const bool stretch = r.type == e_stretch_dibits;
      // SetDIBitsToDevice draws at the source size and uses the fixed copy op.
      const Point size = stretch ? Point{static_cast<double>(r.i(72)), static_cast<double>(r.i(76))} : source_size;
      const std::uint32_t rop = stretch ? r.u(68) : 0xCC0020u;
      if (r.u(52) == 0) {
        if (stretch) pattern_blit(pb, Rect{dest.x, dest.y, dest.x + size.x, dest.y + size.y}, rop);
        return;
      }
      if (!read_dib(pb, r, 48, 56, r.u(64) == 1, false, bitmap)) return;
      double y = source.y;
      // A bottom-up bitmap counts rows from the bottom, so the source y is flipped: height 100, y
      // 10 and height 20 give row 70.
      if (bitmap.bottom_up) y = bitmap.height - source.y - source_size.y;
      draw.origin = dest;
      draw.x_side = Point{size.x, 0};
      draw.y_side = Point{0, size.y};
      draw.source = Rect{source.x, y, source.x + source_size.x, y + source_size.y};
      draw.rop = rop;
      draw_bitmap(pb, bitmap, draw);
      return;
    }
    default: return;
  }
}

// The context reaches make_gradient as an untyped pointer. vertical runs the gradient down the box
// instead of across it.
struct GradientContext {
  Color from, to;
  bool vertical;
  Rect box;
};

std::string make_gradient(const std::string& id, const void* context) {
  const auto* g = static_cast<const GradientContext*>(context);
  // The coordinates are output units, and the gradient runs from the box's first corner to its
  // right edge or its bottom edge.
  std::string s = "<linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + svg_number(g->box.x0) +
                  "\" y1=\"" + svg_number(g->box.y0) + "\" x2=\"" + svg_number(g->vertical ? g->box.x0 : g->box.x1) +
                  "\" y2=\"" + svg_number(g->vertical ? g->box.y1 : g->box.y0) + "\">";
  s += "<stop offset=\"0\" stop-color=\"" + svg_color(g->from.r, g->from.g, g->from.b) + "\"/>";
  s += "<stop offset=\"1\" stop-color=\"" + svg_color(g->to.r, g->to.g, g->to.b) + "\"/></linearGradient>";
  return s;
}

void gradient_fill(Playback& pb, const Record& r) {
  // Each vertex is 16 bytes: a point, then three 16-bit channels whose high byte is kept, so
  // 0xFF00 gives 255. Mode 2 reads triangles of three indices (12 bytes); every other mode reads
  // rectangles of two (8 bytes).
  const std::size_t vertices = r.u(24), parts = r.u(28), mode = r.u(32);
  if (vertices > r.bytes.size / 16 || !r.bytes.has(36, vertices * 16)) return;
  std::vector<Point> points;
  std::vector<Color> colors;
  for (std::size_t k = 0; k < vertices; ++k) {
    const std::size_t at = 36 + 16 * k;
    points.push_back(r.point(at));
    colors.push_back(Color{static_cast<std::uint8_t>(r.bytes.u16(at + 8) >> 8),
                           static_cast<std::uint8_t>(r.bytes.u16(at + 10) >> 8),
                           static_cast<std::uint8_t>(r.bytes.u16(at + 12) >> 8)});
  }
  const std::size_t at = 36 + 16 * vertices, step = mode == 2 ? 12 : 8;
  // Each part costs 4 units of work, and the loop ends when the budget runs out or the data does.
  for (std::size_t k = 0; k < parts && r.bytes.has(at + step * k, step) && spend(pb, 4); ++k) {
    const std::size_t a = r.u(at + step * k), b = r.u(at + step * k + 4);
    if (a >= vertices || b >= vertices) continue;
    PathData path;
    if (mode == 2) {
      const std::size_t c = r.u(at + step * k + 8);
      if (c >= vertices) continue;
      add_polyline(path, pb.transform, {points[a], points[b], points[c]}, true);
      Brush brush;
      // Triangles are filled flat with the average of their vertex colours: red 255, 0 and 0 give
      // 85.
      brush.color = Color{static_cast<std::uint8_t>((colors[a].r + colors[b].r + colors[c].r) / 3),
                          static_cast<std::uint8_t>((colors[a].g + colors[b].g + colors[c].g) / 3),
                          static_cast<std::uint8_t>((colors[a].b + colors[b].b + colors[c].b) / 3)};
      fill_with_brush(pb, path, brush);
      continue;
    }
    add_rectangle(path, pb.transform, Rect{points[a].x, points[a].y, points[b].x, points[b].y});
    GradientContext g{colors[a], colors[b], mode == 1, Rect{to_output(pb, points[a]).x, to_output(pb, points[a]).y,
                                                           to_output(pb, points[b]).x, to_output(pb, points[b]).y}};
    // The key holds the colours, the direction and the box, so identical gradients share one
    // definition.
    const std::string key = "g" + svg_color(g.from.r, g.from.g, g.from.b) + svg_color(g.to.r, g.to.g, g.to.b) +
                            (g.vertical ? "v" : "h") + svg_number(g.box.x0) + "," + svg_number(g.box.y0) + "," +
                            svg_number(g.box.x1) + "," + svg_number(g.box.y1);
    const std::string id = canvas_definition(pb.canvas, key, make_gradient, &g);
    release_held_bitmap(pb);
    canvas_path(pb.canvas, pb.dc.clip, path.d, " fill=\"url(#" + id + ")\"", path.box, false);
  }
}

void region_record(Playback& pb, const Record& r) {
  switch (r.type) {
    case e_fill_rgn: {
      const GdiObject* brush = object_at(pb, r.u(28));
      // FillRgn: region size at 24, brush handle at 28, region data at 32. FrameRgn adds a width
      // and height at 32 and 36 and moves the data to 40. PaintRgn uses the current brush, with
      // data at 28.
      const std::vector<Rect> rects = region_to_output(pb, read_region(r, 32, r.u(24)));
      if (brush != nullptr && brush->kind == ObjectKind::brush) draw_region(pb, rects, &brush->brush, nullptr, {});
      break;
    }
    case e_frame_rgn: {
      const GdiObject* brush = object_at(pb, r.u(28));
      const std::vector<Rect> rects = region_to_output(pb, read_region(r, 40, r.u(24)));
      if (brush != nullptr && brush->kind == ObjectKind::brush)
        draw_region(pb, rects, nullptr, &brush->brush, Point{static_cast<double>(r.i(32)), static_cast<double>(r.i(36))});
      break;
    }
    case e_paint_rgn:
      draw_region(pb, region_to_output(pb, read_region(r, 28, r.u(24))), &pb.dc.brush, nullptr, {});
      break;
    case e_ext_select_clip_rgn: {
      const std::size_t size = r.u(8);
      const std::uint32_t mode = r.u(12);
      if (mode < 1 || mode > 5) break;
      // Modes 1 to 5 map in order onto RegionOp 0 to 4; other values change nothing.
      const RegionOp op = static_cast<RegionOp>(mode - 1);
      if (size == 0) {  // no region: only a copy means anything, and resets the clip
        if (op == RegionOp::copy) reset_clip(pb);
        break;
      }
      // Clip regions are in device units.
      std::vector<Rect> rects = read_region(r, 16, size);
      for (Rect& rect : rects) {
        // The corners are normalised after mapping, because the device-to-output map may flip an
        // axis.
        const Point a = apply(pb.device_to_output, {rect.x0, rect.y0});
        const Point b = apply(pb.device_to_output, {rect.x1, rect.y1});
        rect = normalised(Rect{a.x, a.y, b.x, b.y});
      }
      combine_clip(pb, rects, op);
      break;
    }
    default: break;
  }
}

void play_record(Playback& pb, const Record& r) {
  Dc& dc = pb.dc;
  switch (r.type) {
    case e_poly_bezier: case e_polygon: case e_polyline: case e_poly_bezier_to: case e_polyline_to:
      poly_records(pb, r, false);
      break;
    case e_poly_bezier16: case e_polygon16: case e_polyline16: case e_poly_bezier_to16: case e_polyline_to16:
      poly_records(pb, r, true);
      break;
    case e_poly_polyline: poly_poly(pb, r, false, false); break;
    case e_poly_polygon: poly_poly(pb, r, false, true); break;
    case e_poly_polyline16: poly_poly(pb, r, true, false); break;
    case e_poly_polygon16: poly_poly(pb, r, true, true); break;
    case e_poly_draw: poly_draw(pb, r, false); break;
    case e_poly_draw16: poly_draw(pb, r, true); break;
    case e_set_window_ext:
      // A zero in either extent keeps the old extent, but the transform is recomputed either way.
      if (r.i(8) != 0 && r.i(12) != 0) dc.window_ext = r.point(8);
      update_transform(pb);
      break;
    case e_set_window_org: dc.window_org = r.point(8); update_transform(pb); break;
    case e_set_viewport_ext:
      if (r.i(8) != 0 && r.i(12) != 0) dc.viewport_ext = r.point(8);
      update_transform(pb);
      break;
    case e_set_viewport_org: dc.viewport_org = r.point(8); update_transform(pb); break;
    case e_scale_viewport_ext:
    case e_scale_window_ext: {
      Point& ext = r.type == e_scale_window_ext ? dc.window_ext : dc.viewport_ext;
      if (r.i(8) != 0 && r.i(12) != 0 && r.i(16) != 0 && r.i(20) != 0) {
        // Each axis is multiplied and then divided: an extent of 100 with a factor of 3 over 2
        // becomes 150.
        ext.x = ext.x * r.i(8) / r.i(12);
        ext.y = ext.y * r.i(16) / r.i(20);
      }
      update_transform(pb);
      break;
    }
    case e_set_map_mode:
      // Map modes outside the text-to-anisotropic range are ignored.
      if (r.u(8) >= mm_text && r.u(8) <= mm_anisotropic) dc.map_mode = static_cast<int>(r.u(8));
      update_transform(pb);
      break;
    case e_set_world_transform: dc.world = read_xform(r, 8); update_transform(pb); break;
    case e_modify_world_transform: {
      const Affine x = read_xform(r, 8);
      // Mode 1 resets to the identity, 2 and 3 compose x and the world in opposite orders through
      // then, and 4 replaces the world; other modes leave it alone.
      switch (r.u(32)) {
        case 1: dc.world = Affine(); break;
        case 2: dc.world = then(x, dc.world); break;
        case 3: dc.world = then(dc.world, x); break;
        case 4: dc.world = x; break;
        default: break;
      }
      update_transform(pb);
      break;
    }
    case e_set_pixel: set_pixel(pb, r.point(8), color_ref(pb, r.u(16))); break;
    // 1 stays 1 and any other value becomes 2.
    case e_set_bk_mode: dc.bk_mode = r.u(8) == 1 ? 1 : 2; break;
    // 2 stays 2 and any other value becomes 1.
    case e_set_poly_fill_mode: dc.fill_mode = r.u(8) == 2 ? 2 : 1; break;
    case e_set_rop2: dc.rop2 = static_cast<int>(r.u(8)); break;
    case e_set_text_align: dc.text_align = r.u(8); break;
    case e_set_text_color: dc.text_color = color_ref(pb, r.u(8)); break;
    case e_set_bk_color: dc.bk_color = color_ref(pb, r.u(8)); break;
    case e_offset_clip_rgn: offset_clip(pb, r.point(8)); break;
    case e_move_to: set_position(pb, r.point(8)); break;
    case e_line_to: draw_from_position(pb, {r.point(8)}, false); break;
    case e_exclude_clip_rect: exclude_clip_rect(pb, r.rect(8)); break;
    case e_intersect_clip_rect: intersect_clip_rect(pb, r.rect(8)); break;
    case e_save_dc: save_dc(pb); break;
    case e_restore_dc: restore_dc(pb, r.i(8)); break;
    case e_select_object: {
      const std::uint32_t handle = r.u(8);
      if (handle & 0x80000000u)
        select_stock_object(pb, handle);
      else
        select_object(pb, handle);
      break;
    }
    case e_create_pen: {
      GdiObject o;
      o.kind = ObjectKind::pen;
      o.pen.style = r.u(12);
      // The pen's width is taken as a magnitude, so a negative width is made positive.
      o.pen.width = std::abs(r.i(16));
      o.pen.color = color_ref(pb, r.u(24));
      put_object(pb, r.u(8), std::move(o));
      break;
    }
    case e_ext_create_pen: {
      GdiObject o;
      o.kind = ObjectKind::pen;
      o.pen = read_ext_pen(pb, r);
      put_object(pb, r.u(8), std::move(o));
      break;
    }
    case e_create_brush: {
      GdiObject o;
      o.kind = ObjectKind::brush;
      o.brush.style = r.u(12);
      o.brush.color = color_ref(pb, r.u(16));
      o.brush.hatch = r.u(20);
      // Any style other than null or hatched is drawn as solid.
      if (o.brush.style != bs_null && o.brush.style != bs_hatched) o.brush.style = bs_solid;
      put_object(pb, r.u(8), std::move(o));
      break;
    }
    case e_create_mono_brush: create_pattern_brush(pb, r, r.u(8), true); break;
    case e_create_dib_pattern_brush: create_pattern_brush(pb, r, r.u(8), false); break;
    case e_create_font: {
      GdiObject o;
      o.kind = ObjectKind::font;
      o.font = read_font(r);
      put_object(pb, r.u(8), std::move(o));
      break;
    }
    case e_create_palette: {
      GdiObject o;
      o.kind = ObjectKind::palette;
      // The entry count is the 16-bit field at 14, with the entries from 16.
      o.palette = read_palette(r, 16, r.bytes.u16(14));
      put_object(pb, r.u(8), std::move(o));
      break;
    }
    case e_select_palette: {
      const GdiObject* o = object_at(pb, r.u(8));
      if (o != nullptr && o->kind == ObjectKind::palette) dc.palette = o->palette;
      // This stock handle value clears the palette. It is checked apart from the object lookup,
      // because stock handles are not in the object table.
      if (r.u(8) == 0x8000000Fu) dc.palette.clear();
      break;
    }
    case e_set_palette_entries: {
      const std::size_t start = r.u(12);
      const std::vector<Color> colors = read_palette(r, 20, r.u(16));
      // The table is reached directly, not through object_at, because the entries are changed in
      // place. The palette grows to fit, up to 4096 entries.
      GdiObject* o = r.u(8) < pb.objects.size() ? &pb.objects[r.u(8)] : nullptr;
      if (o == nullptr || o->kind != ObjectKind::palette) break;
      for (std::size_t k = 0; k < colors.size() && start + k < 4096; ++k) {
        if (start + k >= o->palette.size()) o->palette.resize(start + k + 1);
        o->palette[start + k] = colors[k];
      }
      break;
    }
    case e_delete_object: delete_object(pb, r.u(8)); break;
    case e_angle_arc: angle_arc(pb, r); break;
    case e_ellipse: {
      PathData path;
      add_ellipse(path, pb.transform, r.rect(8));
      shape(pb, path, true, true);
      break;
    }
    case e_rectangle: {
      PathData path;
      add_rectangle(path, pb.transform, r.rect(8));
      shape(pb, path, true, true);
      break;
    }
    case e_round_rect: {
      PathData path;
      add_round_rect(path, pb.transform, r.rect(8), r.i(24), r.i(28));
      shape(pb, path, true, true);
      break;
    }
    case e_arc: case e_chord: case e_pie: case e_arc_to: arc_record(pb, r); break;
    case e_set_arc_direction: dc.arcs_clockwise = r.u(8) == 2; break;
    case e_set_miter_limit: dc.miter_limit = r.u(8); break;
    case e_begin_path:
      // Beginning a path drops any figures of an unfinished one.
      pb.in_path = true;
      pb.path = PathData();
      break;
    case e_end_path:
      if (!pb.in_path) break;
      pb.in_path = false;
      // The finished path waits in final_path until a fill, stroke or clip-path record uses it and
      // clears it.
      pb.final_path = std::move(pb.path);
      pb.path = PathData();
      break;
    case e_close_figure:
      if (pb.in_path) path_close(pb.path);
      break;
    case e_abort_path:
      pb.in_path = false;
      pb.path = PathData();
      pb.final_path = PathData();
      break;
    case e_fill_path:
    case e_stroke_and_fill_path:
    case e_stroke_path:
      // Drawing a path is ignored while a path is still open.
      if (pb.in_path) break;
      draw_path(pb, pb.final_path, r.type != e_stroke_path, r.type != e_fill_path);
      pb.final_path = PathData();
      break;
    case e_select_clip_path: {
      const std::uint32_t mode = r.u(8);
      if (mode >= 1 && mode <= 5) select_clip_path(pb, static_cast<RegionOp>(mode - 1));
      // The finished path is used up even when the mode is invalid.
      pb.final_path = PathData();
      break;
    }
    case e_fill_rgn: case e_frame_rgn: case e_paint_rgn: case e_ext_select_clip_rgn: region_record(pb, r); break;
    case e_bit_blt: case e_stretch_blt: case e_mask_blt: case e_plg_blt: case e_set_dibits_to_device:
    case e_stretch_dibits: case e_alpha_blend: case e_transparent_blt:
      blit_record(pb, r);
      break;
    case e_ext_text_out_a: text_record(pb, r, 36, false); break;
    case e_ext_text_out_w: text_record(pb, r, 36, true); break;
    case e_poly_text_out_a:
    case e_poly_text_out_w: {
      const std::size_t strings = r.u(36);
      // Each text block is 40 bytes, from 40, and the number of blocks is at 36. Each costs one
      // unit, so a large count stops when the budget ends.
      for (std::size_t k = 0; k < strings && r.bytes.has(40 + 40 * k, 40) && spend(pb, 1); ++k)
        text_record(pb, r, 40 + 40 * k, r.type == e_poly_text_out_w);
      break;
    }
    case e_small_text_out: small_text(pb, r); break;
    case e_gradient_fill: gradient_fill(pb, r); break;
    default: break;
  }
}

}  // namespace

bool play_emf(Playback& pb, Bytes file) {
  // The header's size at offset 4 gives the first record; if it points past the file, no record is
  // played and the result is true.
  std::size_t at = file.u32(4);  // the header's size
  while (at + 8 <= file.size) {
    const std::uint32_t type = file.u32(at), size = file.u32(at + 4);
    // A size below 8, not a multiple of 4, or running past the file ends playback, and this counts
    // as success only if that record is the end-of-file record.
    if (size < 8 || size % 4 != 0 || size > file.size - at) return type == e_eof;
    if (type == e_eof) return true;
    // The cost grows with size: a 1024-byte record costs 17 units.
    if (!spend(pb, 1 + size / 64)) return false;
    play_record(pb, Record{file.sub(at, size), type});
    // Running over a limit or filling the canvas stops playback with false; reaching the file's
    // end without an end-of-file record still returns true.
    if (pb.over_limit || pb.canvas.full) return false;
    at += size;
  }
  return true;
}
