// The frame of a metafile, the maps from its device to the SVG's coordinates, the limits,
// and the playback. A WMF that carries the EMF it was made from (in comment records) is
// drawn from that EMF.
#include "metafile/metafile.h"

#include <algorithm>
#include <cmath>

#include "metafile/players.h"

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::uint32_t kEmfSignature = 0x464D4520u;  // " EMF"
constexpr std::uint32_t kEmbeddedEmf = 0x43464D57u;   // "WMFC"
// 2^24 = 16,777,216 pixels: the per-bitmap cap and the floor of the pixel allowance in set_limits.
constexpr std::size_t kPixelsPerBitmap = std::size_t{1} << 24;

// Where the picture's frame lies in device coordinates, and its own size in CSS pixels.
struct Frame {
  bool known = false;
  Rect device;  // x0, y0: the frame's origin; x1, y1: its far corner (either way round)
  // These are at 96 per inch; set_output maps device onto (0, 0)-(width_px, height_px).
  double width_px = 0, height_px = 0;
};

struct WmfLayout {
  std::size_t first_record = 0;
  bool placeable = false;
  Rect box;          // the placeable header's box, logical units
  double inch = 0;   // its logical units per inch
};

// Reads the optional 22-byte placeable header and the standard header after it. It rejects a type
// other than 1 or 2, a header under 9 words, or one running past the data. With a placeable header
// and a 9-word header, first_record is 22 + 18 = 40.
bool wmf_layout(Bytes b, WmfLayout& layout) {
  std::size_t at = 0;
  if (b.u32(0) == kPlaceableKey) {
    layout.placeable = true;
    layout.box = Rect{static_cast<double>(b.i16(6)), static_cast<double>(b.i16(8)), static_cast<double>(b.i16(10)),
                      static_cast<double>(b.i16(12))};
    layout.inch = b.u16(14);
    at = 22;
  }
  const unsigned type = b.u16(at), header_words = b.u16(at + 2);
  // b.ok is tested only here, after all the reads above.
  if (!b.ok || (type != 1 && type != 2) || header_words < 9 || !b.has(at, header_words * 2u)) return false;
  layout.first_record = at + header_words * 2u;
  return true;
}

// The first window origin and extent the records set.
bool wmf_window(Bytes b, std::size_t at, Rect& window) {
  bool have_origin = false, have_extent = false;
  Point origin, extent;
  // Each record starts with its size in 16-bit words (u32) and its function (u16); parameters
  // follow from byte 6, last first, so y is read before x. The walk stops at 100000 records, at a
  // size under 3 words or past the data, at function 0, or once both values are found.
  for (int n = 0; at + 6 <= b.size && n < 100000 && !(have_origin && have_extent); ++n) {
    const std::uint64_t words = b.u32(at);
    const unsigned function = b.u16(at + 4);
    if (words < 3 || words > (b.size - at) / 2 || function == 0) break;
    if (words >= 5 && function == 0x020B && !have_origin) {
      origin = Point{static_cast<double>(b.i16(at + 8)), static_cast<double>(b.i16(at + 6))};
      have_origin = true;
    }
    if (words >= 5 && function == 0x020C && !have_extent) {
      extent = Point{static_cast<double>(b.i16(at + 8)), static_cast<double>(b.i16(at + 6))};
      // An extent with a zero component does not count as found, so a later record can still
      // supply it.
      have_extent = extent.x != 0 && extent.y != 0;
    }
    at += static_cast<std::size_t>(words) * 2;
  }
  // A negative extent gives x1 < x0, which the frame keeps, so the picture is mirrored.
  window = Rect{origin.x, origin.y, origin.x + extent.x, origin.y + extent.y};
  return have_extent;
}

// The EMF that a WMF's comment records carry whole, in order; empty when there is none
// or its pieces do not add up.
std::string embedded_emf(Bytes b, std::size_t at) {
  std::string emf;
  std::uint32_t expected = 0;
  for (int n = 0; at + 6 <= b.size && n < 100000; ++n) {
    const std::uint64_t words = b.u32(at);
    const unsigned function = b.u16(at + 4);
    if (words < 3 || words > (b.size - at) / 2 || function == 0) break;
    // An escape of type 15 (comment) whose data begins with the signature and type 1.
    if (function == 0x0626 && words * 2 >= 44 && b.u16(at + 6) == 15 && b.u32(at + 10) == kEmbeddedEmf &&
        b.u32(at + 14) == 1) {
      // Each piece gives its own size at +32 and the whole EMF's size at +40, with the data from
      // byte 44. A total of 1000 sent as 600 then 400 passes; a piece naming another total, larger
      // than its record, or pushing past 1000 gives empty.
      const std::uint32_t current = b.u32(at + 32), total = b.u32(at + 40);
      if (expected == 0) expected = total;
      if (total != expected || current > words * 2 - 44) return std::string();
      emf.append(reinterpret_cast<const char*>(b.data + at + 44), current);
      if (emf.size() > expected) return std::string();
    }
    at += static_cast<std::size_t>(words) * 2;
  }
  // Missing pieces leave fewer bytes than expected, which also gives empty.
  if (expected == 0 || emf.size() != expected) return std::string();
  return emf;
}

// Checks the header record: type 1, the signature, and a header size from 88 bytes up to the file
// size. It derives device units per millimetre from the device size in pixels and millimetres,
// preferring the micrometre sizes in a longer header; 96/25.4 is used when a size is not positive.
bool emf_frame(Bytes b, Frame& frame, double& per_mm_x, double& per_mm_y) {
  if (b.u32(0) != 1 || b.u32(40) != kEmfSignature || b.u32(4) < 88 || b.u32(4) > b.size) return false;
  const double device_x = b.i32(72), device_y = b.i32(76);
  double mm_x = b.i32(80), mm_y = b.i32(84);
  if (b.u32(4) >= 108 && b.i32(100) > 0 && b.i32(104) > 0) {
    mm_x = b.i32(100) / 1000.0;
    mm_y = b.i32(104) / 1000.0;
  }
  if (!b.ok) return false;
  per_mm_x = device_x > 0 && mm_x > 0 ? device_x / mm_x : 96 / 25.4;
  per_mm_y = device_y > 0 && mm_y > 0 ? device_y / mm_y : 96 / 25.4;
  const double left = b.i32(24), top = b.i32(28), right = b.i32(32), bottom = b.i32(36);
  if (right > left && bottom > top) {
    frame.known = true;
    // The frame is in 0.01 mm, so dividing by 100 gives millimetres and multiplying by per_mm
    // gives device units. With 2540 units per inch, a frame 21000 wide (210 mm) gives about 793.7
    // px.
    frame.device = Rect{left / 100 * per_mm_x, top / 100 * per_mm_y, right / 100 * per_mm_x, bottom / 100 * per_mm_y};
    frame.width_px = (right - left) / 2540 * 96;
    frame.height_px = (bottom - top) / 2540 * 96;
    return true;
  }
  // The fallback is the bounds in inclusive device pixels, hence the +1: bounds 0..99 span 100
  // units.
  const double bl = b.i32(8), bt = b.i32(12), br = b.i32(16), bb = b.i32(20);
  if (br >= bl && bb >= bt) {
    frame.known = true;
    frame.device = Rect{bl, bt, br + 1, bb + 1};
    frame.width_px = (br + 1 - bl) / per_mm_x / 25.4 * 96;
    frame.height_px = (bb + 1 - bt) / per_mm_y / 25.4 * 96;
  }
  // This returns true even when neither rectangle gives a frame; output then falls back to the
  // drawn bounds.
  return true;
}

bool wmf_frame(Bytes b, const WmfLayout& layout, Frame& frame) {
  Rect window;
  // The box's corners are kept as written, so a box given right to left maps flipped.
  if (layout.placeable && !is_empty(normalised(layout.box))) {
    frame.known = true;
    frame.device = layout.box;
    const double inch = layout.inch > 0 ? layout.inch : 1440;
    // A box 2880 units wide at 1440 per inch gives 192 px.
    frame.width_px = std::fabs(layout.box.x1 - layout.box.x0) / inch * 96;
    frame.height_px = std::fabs(layout.box.y1 - layout.box.y0) / inch * 96;
    return true;
  }
  if (wmf_window(b, layout.first_record, window)) {
    frame.known = true;
    frame.device = window;
    // Without a placeable box, the window's logical units are taken as CSS pixels, one for one.
    frame.width_px = std::fabs(window.x1 - window.x0);
    frame.height_px = std::fabs(window.y1 - window.y0);
  }
  return true;
}

// Guards set_output's divisions by the device spans, and keeps sizes finite and under a million
// pixels.
bool sane(const Frame& f) {
  return f.width_px > 0 && f.height_px > 0 && std::isfinite(f.width_px) && std::isfinite(f.height_px) &&
         f.width_px < 1e6 && f.height_px < 1e6 && f.device.x1 != f.device.x0 && f.device.y1 != f.device.y0;
}

// Sets the map from device to output: the frame onto (0, 0)-(width_px, height_px).
void set_output(Playback& pb, const Frame& frame, const MetafileSvgOptions& options) {
  if (frame.known) {
    const double sx = frame.width_px / (frame.device.x1 - frame.device.x0);
    const double sy = frame.height_px / (frame.device.y1 - frame.device.y0);
    pb.device_to_output = Affine{sx, 0, 0, sy, -frame.device.x0 * sx, -frame.device.y0 * sy};
    // The geometric mean of the two scales' magnitudes, as one number for both axes.
    pb.device_pixel = std::sqrt(std::fabs(sx * sy));
  }
  double pixel = 1;
  if (frame.known && options.shown_width > 0 && options.shown_height > 0)
    pixel = std::sqrt(frame.width_px / options.shown_width * frame.height_px / options.shown_height);
  pb.pixel = std::clamp(pixel, 1e-3, 1e3);
}

void set_limits(Playback& pb, std::size_t size) {
  // This scales with input size: a 10,000-byte file gets 8,000,000.
  pb.work_limit = 4000000 + 400 * static_cast<std::uint64_t>(size);
  pb.pixel_limit = kPixelsPerBitmap;
  pb.pixels_left = std::max<std::size_t>(kPixelsPerBitmap, 64 * size);
  pb.canvas.limit = (std::size_t{8} << 20) + 64 * size;
}

bool finish(Playback& pb, const Frame& frame, bool played, std::string& svg) {
  // This runs before the checks, so the held bitmap is released on every path.
  release_held_bitmap(pb);
  if (pb.over_limit || pb.canvas.full) return false;
  // A playback that reports failure still yields output when it drew something.
  if (!played && !pb.canvas.any_drawn) return false;
  if (frame.known) {
    svg = canvas_finish(pb.canvas, Rect{0, 0, frame.width_px, frame.height_px}, frame.width_px, frame.height_px);
    return true;
  }
  if (!pb.canvas.any_drawn) return false;
  // With no frame, the view is the bounds of what was drawn, widened to one unit on an axis with
  // no positive size.
  Rect view = pb.canvas.drawn;
  if (!(view.x1 - view.x0 > 0)) view.x1 = view.x0 + 1;
  if (!(view.y1 - view.y0 > 0)) view.y1 = view.y0 + 1;
  svg = canvas_finish(pb.canvas, view, view.x1 - view.x0, view.y1 - view.y0);
  return true;
}

bool emf_to_svg(Bytes b, const MetafileSvgOptions& options, std::string& svg) {
  Playback pb;
  pb.emf = true;
  set_limits(pb, b.size);
  Frame frame;
  if (!emf_frame(b, frame, pb.device_per_mm_x, pb.device_per_mm_y)) return false;
  // An implausible frame is dropped, so output falls back to the drawn bounds.
  if (frame.known && !sane(frame)) frame = Frame();
  set_output(pb, frame, options);
  // set_output leaves device_pixel untouched when there is no frame.
  if (!frame.known) pb.device_pixel = 1;
  update_transform(pb);
  const bool played = play_emf(pb, b);
  return finish(pb, frame, played, svg);
}

bool wmf_to_svg(Bytes b, const MetafileSvgOptions& options, std::string& svg) {
  WmfLayout layout;
  if (!wmf_layout(b, layout)) return false;
  Frame frame;
  wmf_frame(b, layout, frame);
  if (frame.known && !sane(frame)) frame = Frame();
  const std::string emf = embedded_emf(b, layout.first_record);
  // The embedded EMF is tried first; the WMF records are played only if it is absent or its
  // conversion fails.
  if (!emf.empty()) {
    const Bytes e{reinterpret_cast<const unsigned char*>(emf.data()), emf.size()};
    if (emf_to_svg(e, options, svg)) return true;
  }
  Playback pb;
  set_limits(pb, b.size);
  set_output(pb, frame, options);
  if (layout.placeable && layout.inch > 0) {
    // 1440 units per inch gives about 56.7 device units per millimetre.
    pb.device_per_mm_x = pb.device_per_mm_y = layout.inch / 25.4;
  }
  // The player shows the frame: the window starts as the frame, the viewport as the frame.
  if (frame.known) {
    // Equal window and viewport make logical units match device units until the records change
    // them.
    pb.dc.map_mode = mm_anisotropic;
    pb.dc.window_org = pb.dc.viewport_org = Point{frame.device.x0, frame.device.y0};
    pb.dc.window_ext = pb.dc.viewport_ext =
        Point{frame.device.x1 - frame.device.x0, frame.device.y1 - frame.device.y0};
  }
  // For WMF, this replaces the device_pixel that set_output derived with the shown-size ratio.
  pb.device_pixel = pb.pixel;
  update_transform(pb);
  const bool played = play_wmf(pb, b, layout.first_record);
  return finish(pb, frame, played, svg);
}

}  // namespace

// Gives the picture's own size from the headers alone, without playback. For a WMF it uses the
// placeable box or window, not any embedded EMF.
bool metafile_size(const unsigned char* data, std::size_t size, MetafileKind kind, MetafileSize& out) {
  out = MetafileSize();
  const Bytes b{data, size};
  Frame frame;
  if (kind == MetafileKind::emf) {
    double x = 0, y = 0;
    if (!emf_frame(b, frame, x, y)) return false;
  } else {
    WmfLayout layout;
    if (!wmf_layout(b, layout)) return false;
    wmf_frame(b, layout, frame);
  }
  if (!frame.known || !sane(frame)) return false;
  out.width = frame.width_px;
  out.height = frame.height_px;
  return true;
}

bool metafile_to_svg(const unsigned char* data, std::size_t size, MetafileKind kind,
                     const MetafileSvgOptions& options, std::string& svg) {
  svg.clear();
  const Bytes b{data, size};
  const bool ok = kind == MetafileKind::emf ? emf_to_svg(b, options, svg) : wmf_to_svg(b, options, svg);
  // This keeps svg empty whenever false is returned.
  if (!ok) svg.clear();
  return ok;
}
