// WMF records: 16-bit parameters in reverse order (the last argument first), points as
// x, y pairs, objects in the lowest free slot of the table.
#include <algorithm>
#include <cmath>

#include "metafile/fonts.h"
#include "metafile/players.h"

namespace {

// without_bitmap reads the high byte of each of these numbers as the count of parameter words
// after the three-word header.
enum Function : unsigned {
  f_eof = 0x0000, f_realize_palette = 0x0035, f_set_pal_entries = 0x0037, f_set_bk_mode = 0x0102,
  f_set_map_mode = 0x0103, f_set_rop2 = 0x0104, f_set_poly_fill_mode = 0x0106, f_set_text_char_extra = 0x0108,
  f_restore_dc = 0x0127, f_invert_region = 0x012A, f_paint_region = 0x012B, f_select_clip_region = 0x012C,
  f_select_object = 0x012D, f_set_text_align = 0x012E, f_dib_create_pattern_brush = 0x0142,
  f_delete_object = 0x01F0, f_create_pattern_brush = 0x01F9, f_set_bk_color = 0x0201,
  f_set_text_color = 0x0209, f_set_window_org = 0x020B, f_set_window_ext = 0x020C,
  f_set_viewport_org = 0x020D, f_set_viewport_ext = 0x020E, f_offset_window_org = 0x020F,
  f_offset_viewport_org = 0x0211, f_line_to = 0x0213, f_move_to = 0x0214, f_offset_clip_region = 0x0220,
  f_fill_region = 0x0228, f_select_palette = 0x0234, f_create_pen = 0x02FA, f_create_font = 0x02FB,
  f_create_brush = 0x02FC, f_polygon = 0x0324, f_polyline = 0x0325, f_scale_window_ext = 0x0410,
  f_scale_viewport_ext = 0x0412, f_exclude_clip_rect = 0x0415, f_intersect_clip_rect = 0x0416,
  f_ellipse = 0x0418, f_rectangle = 0x041B, f_set_pixel = 0x041F, f_frame_region = 0x0429,
  f_text_out = 0x0521, f_poly_polygon = 0x0538, f_round_rect = 0x061C, f_pat_blt = 0x061D,
  f_create_region = 0x06FF, f_arc = 0x0817, f_pie = 0x081A, f_chord = 0x0830, f_bit_blt = 0x0922,
  f_dib_bit_blt = 0x0940, f_ext_text_out = 0x0A32, f_stretch_blt = 0x0B23, f_dib_stretch_blt = 0x0B41,
  f_set_dib_to_dev = 0x0D33, f_stretch_dib = 0x0F43, f_create_palette = 0x00F7, f_save_dc = 0x001E,
};

struct Record {
  Bytes bytes;  // the whole record
  unsigned function;
  // Size of the whole record in 16-bit words, including the 6-byte size and function header.
  std::size_t words;
  // Parameters start at byte 6, after the 32-bit size and the 16-bit function. Parameter i is the
  // 16-bit word at byte 6 + 2i, and u32 spans words i and i + 1.
  int p(std::size_t i) const { return bytes.i16(6 + 2 * i); }
  unsigned u(std::size_t i) const { return bytes.u16(6 + 2 * i); }
  std::uint32_t u32(std::size_t i) const { return bytes.u32(6 + 2 * i); }
  // The point of parameters i (y) and i + 1 (x), as the reversed order stores it.
  Point yx(std::size_t i) const { return Point{static_cast<double>(p(i + 1)), static_cast<double>(p(i))}; }
  // Whether a blit record carries no bitmap (its size says so).
  bool without_bitmap() const { return words == (function >> 8) + 3; }
};

// Rectangle parameters stored bottom, right, top, left from parameter i.
Rect rect_at(const Record& r, std::size_t i) {
  // Left is parameter i + 3, top is i + 2, right is i + 1, bottom is i. The corners are not
  // reordered here.
  return Rect{static_cast<double>(r.p(i + 3)), static_cast<double>(r.p(i + 2)), static_cast<double>(r.p(i + 1)),
              static_cast<double>(r.p(i))};
}

// Each point is 4 bytes, x before y. If the record cannot hold all count points, nothing is
// returned. For example, 3 points at offset 8 need bytes 8 to 19.
std::vector<Point> points_at(const Record& r, std::size_t offset, std::size_t count) {
  std::vector<Point> points;
  if (!r.bytes.has(offset, count * 4)) return points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    points.push_back(Point{static_cast<double>(r.bytes.i16(offset + 4 * i)),
                           static_cast<double>(r.bytes.i16(offset + 4 * i + 2))});
  return points;
}

// Height, width and escapement are parameters 0 to 2, and weight is parameter 4. The four flag and
// charset bytes at 16 to 19 follow the first five parameter words. The face name starts at byte
// 24, is at most 32 bytes, and ends at the first NUL.
Font read_font(Playback& pb, const Record& r) {
  Font f;
  f.height = r.p(0);
  f.width = r.p(1);
  f.escapement = r.p(2);
  f.weight = r.p(4);
  f.italic = r.bytes.u8(16) != 0;
  f.underline = r.bytes.u8(17) != 0;
  f.strikeout = r.bytes.u8(18) != 0;
  f.charset = r.bytes.u8(19);
  f.pitch_and_family = r.bytes.u8(23);
  std::string name;
  for (std::size_t at = 24; at < r.bytes.size && at < 24 + 32; ++at) {
    const char c = static_cast<char>(r.bytes.data[at]);
    if (c == '\0') break;
    name += c;
  }
  // The name is decoded in the code page of the font's own charset and stored as UTF-8.
  // append_utf8 drops zero and out-of-range characters.
  const DecodedText decoded = decode_8bit_text(pb.charmaps, name, charset_text_code_page(f.charset), false);
  for (char32_t c : decoded.characters) append_utf8(c, f.face);
  return f;
}

// A region object: scans of a top, a bottom and pairs of left and right edges.
std::vector<Rect> read_region(const Record& r) {
  // The scan count is parameter 5. Each scan is a count of edges, top, bottom, the edges, and a
  // trailing word: 8 + 2·count bytes. Consecutive edges pair into left and right. Reading stops at
  // 4096 rectangles or at a scan that overruns the record.
  std::vector<Rect> rects;
  const std::size_t scans = r.u(5);
  std::size_t at = 6 + 22;  // after the chain, type, count, size, scan counts and bounds
  for (std::size_t s = 0; s < scans && rects.size() < 4096; ++s) {
    const std::size_t count = r.bytes.u16(at);
    const double top = r.bytes.i16(at + 2), bottom = r.bytes.i16(at + 4);
    if (!r.bytes.has(at, 8 + 2 * count)) break;
    for (std::size_t k = 0; k + 1 < count; k += 2)
      rects.push_back(Rect{static_cast<double>(r.bytes.i16(at + 6 + 2 * k)), top,
                           static_cast<double>(r.bytes.i16(at + 8 + 2 * k)), bottom});
    at += 8 + 2 * count;
  }
  return rects;
}

// Each entry is 4 bytes, and its first three bytes become the colour in order. At most 4096
// entries are read, and reading stops at the end of the record.
std::vector<Color> read_palette(const Bytes& b, std::size_t at, std::size_t count) {
  std::vector<Color> colors;
  for (std::size_t i = 0; i < count && b.has(at + 4 * i, 4) && i < 4096; ++i)
    colors.push_back(Color{b.data[at + 4 * i], b.data[at + 4 * i + 1], b.data[at + 4 * i + 2]});
  return colors;
}

DibOptions dib_options(const Playback& pb, bool palette_indices) {
  DibOptions o;
  o.palette_indices = palette_indices;
  o.palette = &pb.dc.palette;
  // The smaller of the per-bitmap limit and the pixels this playback still has left.
  o.pixel_limit = std::min(pb.pixel_limit, pb.pixels_left);
  return o;
}

// A packed bitmap (header, colour table, bits) from offset at.
bool read_packed_dib(Playback& pb, const Record& r, std::size_t at, bool palette_indices, Bitmap& bitmap) {
  if (at >= r.bytes.size) return false;
  const Bytes dib = r.bytes.sub(at, r.bytes.size - at);
  const std::size_t header = dib_header_size(dib, palette_indices);
  if (header == 0 || header > dib.size) return false;
  if (!decode_dib(dib.sub(0, header), dib.sub(header, dib.size - header), dib_options(pb, palette_indices), bitmap))
    return false;
  const std::size_t pixels = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
  // The budget shrinks by width × height, clamped so it cannot wrap below zero. For example, 100
  // left and a 10×20 bitmap leave 0.
  pb.pixels_left -= std::min(pb.pixels_left, pixels);
  return true;
}

void blit(Playback& pb, const Bitmap& bitmap, std::uint32_t rop, Point dest, Point dest_size, Rect source) {
  BitmapDraw draw;
  // The destination is given as an origin plus an x side and a y side. The sides stay axis-aligned
  // here, and their signs carry any mirroring.
  draw.origin = dest;
  draw.x_side = Point{dest_size.x, 0};
  draw.y_side = Point{0, dest_size.y};
  draw.source = source;
  draw.rop = rop;
  draw.opacity = 1;
  draw_bitmap(pb, bitmap, draw);
}

// Source rectangles of StretchDIBits count their y from the bottom of a bottom-up bitmap.
Rect dib_source(const Bitmap& b, double x, double y, double w, double h, bool from_bottom) {
  // Flips a bottom-up source rectangle into top-down rows. For example, with height 100, y 10 and
  // h 20, y becomes 70, giving rows 70 to 90.
  if (from_bottom && b.bottom_up) y = b.height - y - h;
  return Rect{x, y, x + w, y + h};
}

void figure(Playback& pb, bool fill, bool stroke, void (*build)(PathData&, const Affine&, const Record&),
            const Record& r) {
  PathData path;
  // Built with the current transform, so the path is already in output coordinates when shape
  // fills and strokes it.
  build(path, pb.transform, r);
  shape(pb, path, fill, stroke);
}

void text_out(Playback& pb, const Record& r, bool extended) {
  TextRun run;
  std::string bytes;
  std::size_t count = 0, text_at = 0;
  if (extended) {
    // ExtTextOut stores the reference y, x first, then the byte count and the options. The clip or
    // opaque rectangle is present only when one of those two flags is set, and it moves the text
    // from byte 14 to byte 22.
    run.reference = r.yx(0);
    count = r.u(2);
    run.options = r.u(3);
    text_at = 14;
    if (run.options & (eto_opaque | eto_clipped)) {
      run.rect = Rect{static_cast<double>(r.p(4)), static_cast<double>(r.p(5)), static_cast<double>(r.p(6)),
                      static_cast<double>(r.p(7))};
      text_at = 22;
    }
  } else {
    count = r.u(0);
    text_at = 8;
    // TextOut pads its text to an even length, and the reference follows as y then x. For example,
    // a count of 5 gives y at byte 14 and x at byte 16.
    const std::size_t after = text_at + (count + 1) / 2 * 2;
    run.reference = Point{static_cast<double>(r.bytes.i16(after + 2)), static_cast<double>(r.bytes.i16(after))};
  }
  if (!r.bytes.has(text_at, count)) return;
  bytes.assign(reinterpret_cast<const char*>(r.bytes.data + text_at), count);
  const Font& font = pb.dc.font;
  const FontFace face = font_face(font.face, font.charset, font.pitch_and_family);
  run.text = decode_8bit_text(pb.charmaps, bytes, charset_text_code_page(font.charset), face.symbol);
  // The spacing array follows the padded text, one 16-bit value per byte. A character's advance is
  // the sum of its bytes' values; for example, units {2,1} with {5,6,7} give advances 11 and 7. If
  // the whole array is not present, advances stay empty.
  const std::size_t dx_at = text_at + (count + 1) / 2 * 2;
  if (extended && r.bytes.has(dx_at, count * 2)) {
    std::size_t unit = 0;
    for (std::size_t k : run.text.units) {
      double advance = 0;
      for (std::size_t j = 0; j < k; ++j, ++unit) advance += r.bytes.i16(dx_at + 2 * unit);
      run.advances.push_back(advance);
    }
  }
  draw_text(pb, run);
}

void create_pen(Playback& pb, const Record& r) {
  GdiObject o;
  o.kind = ObjectKind::pen;
  o.pen.style = r.u(0);
  // The width is parameter 1, made non-negative. Parameter 2 is not read, and the colour is the
  // 32-bit value at parameter 3.
  o.pen.width = std::abs(r.p(1));
  o.pen.color = color_ref(pb, r.u32(3));
  add_object(pb, std::move(o));
}

void create_brush(Playback& pb, const Record& r) {
  GdiObject o;
  o.kind = ObjectKind::brush;
  o.brush.style = r.u(0);
  o.brush.color = color_ref(pb, r.u32(1));
  o.brush.hatch = r.u(3);
  // Any style other than null or hatched is treated as solid.
  if (o.brush.style != bs_null && o.brush.style != bs_hatched) o.brush.style = bs_solid;
  add_object(pb, std::move(o));
}

void create_dib_pattern_brush(Playback& pb, const Record& r) {
  GdiObject o;
  o.kind = ObjectKind::brush;
  auto bitmap = std::make_shared<Bitmap>();
  // The bitmap starts at byte 10, after two parameters. Parameter 1 equal to 1 makes its colours
  // palette indices.
  if (read_packed_dib(pb, r, 10, r.u(1) == 1, *bitmap)) {
    o.brush.style = bs_dib_pattern_pt;
    o.brush.pattern = bitmap;
  } else {
    // On failure a grey brush is still added, so the object still takes its table slot and later
    // indices line up.
    o.brush.color = Color{128, 128, 128};
  }
  add_object(pb, std::move(o));
}

void create_pattern_brush(Playback& pb, const Record& r) {
  GdiObject o;
  o.kind = ObjectKind::brush;
  // A device bitmap's header, its unused bits pointer and reserved bytes, then the bits.
  auto bitmap = std::make_shared<Bitmap>();
  // Five header words are taken from byte 6. The 22 bytes from 16 to 37 are skipped and the bits
  // from byte 38 are appended, so decode_device_bitmap sees the header directly followed by the
  // bits.
  const Bytes header = r.bytes.sub(6, 10);
  std::string record(reinterpret_cast<const char*>(header.data), header.size);
  if (r.bytes.size > 38) record.append(reinterpret_cast<const char*>(r.bytes.data + 38), r.bytes.size - 38);
  const Bytes bits{reinterpret_cast<const unsigned char*>(record.data()), record.size()};
  if (header.size == 10 && decode_device_bitmap(bits, Color{0, 0, 0}, Color{255, 255, 255}, 4096, *bitmap)) {
    o.brush.style = bs_pattern;
    o.brush.pattern = bitmap;
    o.brush.monochrome = bitmap->bits_per_pixel == 1;
  } else {
    o.brush.color = Color{128, 128, 128};
  }
  add_object(pb, std::move(o));
}

void region_record(Playback& pb, const Record& r) {
  // A missing object or an object of another kind makes the record draw nothing.
  const GdiObject* region = object_at(pb, r.u(0));
  if (region == nullptr || region->kind != ObjectKind::region) return;
  const std::vector<Rect> rects = region_to_output(pb, region->region);
  if (r.function == f_paint_region) {
    draw_region(pb, rects, &pb.dc.brush, nullptr, {});
    return;
  }
  const GdiObject* brush = object_at(pb, r.u(1));
  if (brush == nullptr || brush->kind != ObjectKind::brush) return;
  if (r.function == f_fill_region) draw_region(pb, rects, &brush->brush, nullptr, {});
  if (r.function == f_frame_region) {
    // FrameRegion takes its brush from parameter 1 and its frame width and height from parameters
    // 3 and 2.
    draw_region(pb, rects, nullptr, &brush->brush, Point{static_cast<double>(r.p(3)), static_cast<double>(r.p(2))});
  }
}

void bitmap_record(Playback& pb, const Record& r) {
  const std::uint32_t rop = r.u32(0);
  Bitmap bitmap;
  switch (r.function) {
    case f_dib_stretch_blt:
    case f_stretch_blt:
      if (r.without_bitmap()) {
        // Without a bitmap the record fills its destination with the pattern: x is parameter 10, y
        // is 9, width 8 and height 7.
        pattern_blit(pb, Rect{double(r.p(10)), double(r.p(9)), double(r.p(10) + r.p(8)), double(r.p(9) + r.p(7))}, rop);
        return;
      }
      // A DIB is packed at byte 26. A device bitmap decodes with the text and background colours
      // and is capped at the pixels left.
      if (r.function == f_dib_stretch_blt ? !read_packed_dib(pb, r, 26, false, bitmap)
                                          : !decode_device_bitmap(r.bytes.sub(26, r.bytes.size - std::min<std::size_t>(26, r.bytes.size)),
                                                                  pb.dc.text_color, pb.dc.bk_color, pb.pixels_left, bitmap))
        return;
      blit(pb, bitmap, rop, r.yx(8), Point{double(r.p(7)), double(r.p(6))},
           dib_source(bitmap, r.p(5), r.p(4), r.p(3), r.p(2), false));
      return;
    case f_dib_bit_blt:
    case f_bit_blt:
      if (r.without_bitmap()) {
        pattern_blit(pb, Rect{double(r.p(8)), double(r.p(7)), double(r.p(8) + r.p(6)), double(r.p(7) + r.p(5))}, rop);
        return;
      }
      if (r.function == f_dib_bit_blt ? !read_packed_dib(pb, r, 22, false, bitmap)
                                      : !decode_device_bitmap(r.bytes.sub(22, r.bytes.size - std::min<std::size_t>(22, r.bytes.size)),
                                                              pb.dc.text_color, pb.dc.bk_color, pb.pixels_left, bitmap))
        return;
      blit(pb, bitmap, rop, r.yx(6), Point{double(r.p(5)), double(r.p(4))},
           dib_source(bitmap, r.p(3), r.p(2), std::abs(r.p(5)), std::abs(r.p(4)), false));
      return;
    case f_stretch_dib:
      // Parameter 2 equal to 1 means palette indices. The source y counts from the bottom of a
      // bottom-up bitmap.
      if (!read_packed_dib(pb, r, 28, r.u(2) == 1, bitmap)) return;
      blit(pb, bitmap, rop, r.yx(9), Point{double(r.p(8)), double(r.p(7))},
           dib_source(bitmap, r.p(6), r.p(5), r.p(4), r.p(3), true));
      return;
    case f_set_dib_to_dev:
      if (!read_packed_dib(pb, r, 24, r.u(0) == 1, bitmap)) return;
      // The source size is the destination size, parameters 6 and 5.
      blit(pb, bitmap, 0xCC0020, r.yx(7), Point{double(r.p(6)), double(r.p(5))},
           dib_source(bitmap, r.p(4), r.p(3), r.p(6), r.p(5), true));
      return;
    default: return;
  }
}

void play_record(Playback& pb, const Record& r) {
  Dc& dc = pb.dc;
  switch (r.function) {
    case f_save_dc: save_dc(pb); break;
    case f_restore_dc: restore_dc(pb, r.p(0)); break;
    case f_set_map_mode:
      // An out-of-range mode keeps the previous one, but the transform is still recomputed.
      if (r.u(0) >= mm_text && r.u(0) <= mm_anisotropic) dc.map_mode = static_cast<int>(r.u(0));
      update_transform(pb);
      break;
    case f_set_window_org: dc.window_org = r.yx(0); update_transform(pb); break;
    case f_set_window_ext:
      // A zero extent in either axis keeps the previous extents.
      if (r.p(0) != 0 && r.p(1) != 0) dc.window_ext = r.yx(0);
      update_transform(pb);
      break;
    // The viewport is the frame the picture is shown in: the metafile's own viewport
    // records (in the pixels of the device it was made on) do not move or scale it.
    case f_set_viewport_org:
    case f_set_viewport_ext:
    case f_offset_viewport_org:
    case f_scale_viewport_ext: break;
    case f_offset_window_org:
      // The offsets are stored y first: parameter 1 is x and parameter 0 is y.
      dc.window_org.x += r.p(1);
      dc.window_org.y += r.p(0);
      update_transform(pb);
      break;
    case f_scale_window_ext: {
      Point& ext = dc.window_ext;
      if (r.p(0) != 0 && r.p(1) != 0 && r.p(2) != 0 && r.p(3) != 0) {
        // x is multiplied by parameter 3 and divided by parameter 2; y uses parameters 1 and 0.
        // For example, 100 × 3 / 2 gives 150. Any zero factor leaves both extents unchanged.
        ext.x = ext.x * r.p(3) / r.p(2);
        ext.y = ext.y * r.p(1) / r.p(0);
      }
      update_transform(pb);
      break;
    }
    case f_set_bk_color: dc.bk_color = color_ref(pb, r.u32(0)); break;
    case f_set_text_color: dc.text_color = color_ref(pb, r.u32(0)); break;
    // Only 1 keeps background mode 1, and anything else becomes 2. Likewise only 2 keeps fill mode
    // 2.
    case f_set_bk_mode: dc.bk_mode = r.u(0) == 1 ? 1 : 2; break;
    case f_set_poly_fill_mode: dc.fill_mode = r.u(0) == 2 ? 2 : 1; break;
    case f_set_rop2: dc.rop2 = static_cast<int>(r.u(0)); break;
    case f_set_text_align: dc.text_align = r.u(0); break;
    case f_set_text_char_extra: dc.char_extra = r.p(0); break;
    case f_create_pen: create_pen(pb, r); break;
    case f_create_brush: create_brush(pb, r); break;
    case f_create_font: {
      GdiObject o;
      o.kind = ObjectKind::font;
      o.font = read_font(pb, r);
      add_object(pb, std::move(o));
      break;
    }
    case f_create_palette: {
      GdiObject o;
      o.kind = ObjectKind::palette;
      o.palette = read_palette(r.bytes, 10, r.u(1));
      add_object(pb, std::move(o));
      break;
    }
    case f_create_region: {
      GdiObject o;
      o.kind = ObjectKind::region;
      o.region = read_region(r);
      // The region's rectangles are charged to the work budget.
      spend(pb, o.region.size());
      add_object(pb, std::move(o));
      break;
    }
    case f_create_pattern_brush: create_pattern_brush(pb, r); break;
    case f_dib_create_pattern_brush: create_dib_pattern_brush(pb, r); break;
    case f_select_object: select_object(pb, r.u(0)); break;
    case f_select_palette: {
      const GdiObject* o = object_at(pb, r.u(0));
      if (o != nullptr && o->kind == ObjectKind::palette) dc.palette = o->palette;
      break;
    }
    case f_set_pal_entries: {
      const std::size_t start = r.u(0), count = r.u(1);
      const std::vector<Color> colors = read_palette(r.bytes, 10, count);
      // The palette grows to fit. For example, start 250 with 10 colours on a 256-entry palette
      // makes it 260 entries. Indices of 4096 or more are dropped.
      for (std::size_t i = 0; i < colors.size() && start + i < 4096; ++i) {
        if (start + i >= dc.palette.size()) dc.palette.resize(start + i + 1);
        dc.palette[start + i] = colors[i];
      }
      break;
    }
    case f_delete_object: delete_object(pb, r.u(0)); break;
    case f_select_clip_region: {
      const GdiObject* o = object_at(pb, r.u(0));
      if (o != nullptr && o->kind == ObjectKind::region)
        combine_clip(pb, region_to_output(pb, o->region), RegionOp::copy);
      else
        reset_clip(pb);
      break;
    }
    case f_intersect_clip_rect: intersect_clip_rect(pb, rect_at(r, 0)); break;
    case f_exclude_clip_rect: exclude_clip_rect(pb, rect_at(r, 0)); break;
    case f_offset_clip_region: offset_clip(pb, r.yx(0)); break;
    case f_move_to: dc.position = r.yx(0); break;
    case f_line_to: {
      PathData path;
      path_move(path, to_output(pb, dc.position));
      // The new point becomes the current position after the segment is built from the old one.
      dc.position = r.yx(0);
      path_line(path, to_output(pb, dc.position));
      draw_path(pb, path, false, true);
      break;
    }
    case f_polyline:
    case f_polygon: {
      PathData path;
      // Points begin at byte 8, after the count. A polygon is closed and filled, while a polyline
      // is only stroked.
      add_polyline(path, pb.transform, points_at(r, 8, r.u(0)), r.function == f_polygon);
      draw_path(pb, path, r.function == f_polygon, true);
      break;
    }
    case f_poly_polygon: {
      const std::size_t polygons = r.u(0);
      // The per-polygon counts occupy byte 8 onward, and the points follow them at 4 bytes each.
      // The loop stops once a read has failed.
      std::size_t at = 8 + 2 * polygons;
      PathData path;
      for (std::size_t i = 0; i < polygons && r.bytes.ok; ++i) {
        const std::size_t count = r.bytes.u16(8 + 2 * i);
        add_polyline(path, pb.transform, points_at(r, at, count), true);
        at += 4 * count;
      }
      draw_path(pb, path, true, true);
      break;
    }
    case f_rectangle:
      // Captureless lambdas convert to the function pointer that figure takes.
      figure(pb, true, true, [](PathData& p, const Affine& m, const Record& rr) { add_rectangle(p, m, rect_at(rr, 0)); }, r);
      break;
    case f_round_rect:
      figure(pb, true, true, [](PathData& p, const Affine& m, const Record& rr) {
        // The bounding rectangle is parameters 2 to 5. The corner ellipse width is parameter 1 and
        // its height is parameter 0.
        add_round_rect(p, m, rect_at(rr, 2), rr.p(1), rr.p(0));
      }, r);
      break;
    case f_ellipse:
      figure(pb, true, true, [](PathData& p, const Affine& m, const Record& rr) { add_ellipse(p, m, rect_at(rr, 0)); }, r);
      break;
    case f_arc:
    case f_pie:
    case f_chord: {
      PathData path;
      const ArcKind kind = r.function == f_arc ? ArcKind::open : r.function == f_pie ? ArcKind::pie : ArcKind::chord;
      // The bounding rectangle is parameters 4 to 7, the start point parameters 2 and 3, and the
      // end point parameters 0 and 1. Pie and chord are filled, while an arc is only stroked.
      add_arc(path, pb.transform, rect_at(r, 4), r.yx(2), r.yx(0), false, kind, false);
      draw_path(pb, path, kind != ArcKind::open, true);
      break;
    }
    case f_set_pixel: set_pixel(pb, r.yx(2), color_ref(pb, r.u32(0))); break;
    case f_text_out: text_out(pb, r, false); break;
    case f_ext_text_out: text_out(pb, r, true); break;
    case f_pat_blt:
      // x is parameter 5, y is 4, width 3 and height 2. The raster operation is parameters 0 and
      // 1.
      pattern_blit(pb, Rect{double(r.p(5)), double(r.p(4)), double(r.p(5) + r.p(3)), double(r.p(4) + r.p(2))}, r.u32(0));
      break;
    case f_bit_blt:
    case f_stretch_blt:
    case f_dib_bit_blt:
    case f_dib_stretch_blt:
    case f_stretch_dib:
    case f_set_dib_to_dev: bitmap_record(pb, r); break;
    case f_fill_region:
    case f_frame_region:
    case f_paint_region: region_record(pb, r); break;
    default: break;
  }
}

}  // namespace

bool play_wmf(Playback& pb, Bytes file, std::size_t first_record) {
  std::size_t at = first_record;
  // Each record starts with a 32-bit size in words and a 16-bit function.
  while (at + 6 <= file.size) {
    const std::uint64_t words = file.u32(at);
    const unsigned function = file.u16(at + 4);
    // The division keeps the check from overflowing. A size under 3 words or past the end of the
    // file ends playback, and it succeeds only if that record was the EOF record.
    if (words < 3 || words > (file.size - at) / 2) return function == f_eof;
    if (function == f_eof) return true;
    Record r{file.sub(at, static_cast<std::size_t>(words) * 2), function, static_cast<std::size_t>(words)};
    // Each record costs 1 + words / 16 from the budget; for example, 40 words cost 3.
    if (!spend(pb, 1 + words / 16)) return false;
    play_record(pb, r);
    // Playback stops with failure once a limit is exceeded or the canvas is full.
    if (pb.over_limit || pb.canvas.full) return false;
    at += static_cast<std::size_t>(words) * 2;
  }
  return true;
}
