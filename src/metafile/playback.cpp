// The device context's bookkeeping: mapping, saved contexts, the object table, clipping.
#include "metafile/playback.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kSaveDepth = 1024;
constexpr std::size_t kObjectLimit = 65536;
// A rectangle this large stands in for "everything" when a clip is formed by taking a region away
// from an unclipped context.
constexpr double kUniverse = 1e7;  // beyond any picture, in output units

const Rect universe{-kUniverse, -kUniverse, kUniverse, kUniverse};

Rect output_box(const Playback& pb, Rect logical) {
  // All four corners are mapped because the transform may rotate or shear. The result is the
  // axis-aligned box around them.
  const Point corners[4] = {to_output(pb, {logical.x0, logical.y0}), to_output(pb, {logical.x1, logical.y0}),
                            to_output(pb, {logical.x0, logical.y1}), to_output(pb, {logical.x1, logical.y1})};
  Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
  }
  return box;
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

bool spend(Playback& pb, std::uint64_t units) {
  // over_limit stays set once the limit is passed, so every later call returns false even if it
  // spends nothing.
  pb.work += units;
  if (pb.work > pb.work_limit) pb.over_limit = true;
  return !pb.over_limit;
}

Point mapping_scale(const Dc& dc, double device_per_mm_x, double device_per_mm_y) {
  double mm = 0;
  switch (dc.map_mode) {
    case mm_lometric: mm = 0.1; break;
    case mm_himetric: mm = 0.01; break;
    case mm_loenglish: mm = 0.254; break;
    case mm_hienglish: mm = 0.0254; break;
    case mm_twips: mm = 25.4 / 1440; break;
    case mm_isotropic:
    case mm_anisotropic: {
      Point s{1, 1};
      if (dc.window_ext.x != 0 && dc.viewport_ext.x != 0) s.x = dc.viewport_ext.x / dc.window_ext.x;
      if (dc.window_ext.y != 0 && dc.viewport_ext.y != 0) s.y = dc.viewport_ext.y / dc.window_ext.y;
      if (dc.map_mode == mm_isotropic) {
        // Isotropic mode uses the smaller magnitude on both axes but keeps each sign. For example,
        // a viewport of (200, −100) over a window of (100, 100) gives (2, −1), which becomes (1,
        // −1).
        const double m = std::min(std::fabs(s.x), std::fabs(s.y));
        s.x = std::copysign(m, s.x);
        s.y = std::copysign(m, s.y);
      }
      return s;
    }
    default: return Point{1, 1};
  }
  // Metric modes scale by millimetres per logical unit times device units per millimetre, and flip
  // y so logical y runs upwards. For high metric at 96 dpi this is 0.01 × 3.7795 ≈ 0.0378, giving
  // (0.0378, −0.0378).
  return Point{mm * device_per_mm_x, -mm * device_per_mm_y};
}

void update_transform(Playback& pb) {
  const Dc& dc = pb.dc;
  const Point s = mapping_scale(dc, pb.device_per_mm_x, pb.device_per_mm_y);
  // Device = viewport origin + (page − window origin) × scale, per axis.
  const Affine page_to_device{s.x, 0, 0, s.y, dc.viewport_org.x - dc.window_org.x * s.x,
                              dc.viewport_org.y - dc.window_org.y * s.y};
  // Logical points go through the world transform first, then page to device, then device to
  // output.
  Affine m = then(then(dc.world, page_to_device), pb.device_to_output);
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (double v : values)
    if (!std::isfinite(v) || std::fabs(v) > 1e12) return;  // keeps the last usable map
  pb.transform = m;
}

Point to_output(const Playback& pb, Point logical) { return apply(pb.transform, logical); }

void save_dc(Playback& pb) {
  // Saves beyond the depth are only counted, so the restores that match them are absorbed first in
  // restore_dc.
  if (pb.saved.size() >= kSaveDepth) {
    ++pb.saves_dropped;
    return;
  }
  pb.saved.push_back(pb.dc);
  spend(pb, 16 + pb.dc.clip.rects.size());
}

void restore_dc(Playback& pb, int which) {
  std::size_t target;  // how many saved contexts remain
  // A negative value restores relative to the top: with 3 saved and none dropped, −1 restores
  // saved[2] and leaves 2. With 2 dropped, −3 absorbs those 2 and then pops one real context.
  if (which < 0) {
    std::size_t back = static_cast<std::size_t>(-static_cast<long long>(which));
    const std::size_t dropped = std::min(back, pb.saves_dropped);
    pb.saves_dropped -= dropped;
    back -= dropped;
    if (back == 0) return;
    if (back > pb.saved.size()) return;
    target = pb.saved.size() - back;
  } else {
    // A positive value is absolute: 1 restores the first saved context and empties the stack.
    // Values out of range leave everything unchanged.
    if (which == 0 || static_cast<std::size_t>(which) > pb.saved.size()) return;
    target = static_cast<std::size_t>(which) - 1;
  }
  pb.dc = pb.saved[target];
  pb.saved.resize(target);
  // The restored context may carry a different window, viewport or world, so the map is rebuilt.
  update_transform(pb);
}

void add_object(Playback& pb, GdiObject object) {
  for (GdiObject& slot : pb.objects) {
    // The lowest slot whose kind is none is reused. Otherwise the object is appended, and past
    // kObjectLimit it is dropped.
    if (slot.kind == ObjectKind::none) {
      slot = std::move(object);
      return;
    }
  }
  if (pb.objects.size() < kObjectLimit) pb.objects.push_back(std::move(object));
}

void put_object(Playback& pb, std::size_t index, GdiObject object) {
  if (index >= kObjectLimit) return;
  // The table grows to reach the handle; the slots in between are default objects.
  if (index >= pb.objects.size()) pb.objects.resize(index + 1);
  pb.objects[index] = std::move(object);
}

const GdiObject* object_at(const Playback& pb, std::size_t index) {
  if (index >= pb.objects.size() || pb.objects[index].kind == ObjectKind::none) return nullptr;
  return &pb.objects[index];
}

void select_object(Playback& pb, std::size_t index) {
  const GdiObject* o = object_at(pb, index);
  if (o == nullptr) return;
  switch (o->kind) {
    case ObjectKind::pen: pb.dc.pen = o->pen; break;
    case ObjectKind::brush: pb.dc.brush = o->brush; break;
    case ObjectKind::font: pb.dc.font = o->font; break;
    case ObjectKind::palette: pb.dc.palette = o->palette; break;
    case ObjectKind::region: {
      // The region is mapped with the transform in effect at selection time, and it replaces the
      // clip.
      std::vector<Rect> rects = region_to_output(pb, o->region);
      combine_clip(pb, rects, RegionOp::copy);
      break;
    }
    default: break;
  }
}

void delete_object(Playback& pb, std::size_t index) {
  if (index < pb.objects.size()) pb.objects[index] = GdiObject();
}

void select_stock_object(Playback& pb, std::uint32_t which) {
  // The high bit marks a stock handle and is masked off. Numbers not listed leave the context as
  // it is.
  const std::uint32_t n = which & 0x7FFFFFFFu;
  Brush brush;
  Pen pen;
  switch (n) {
    case 0: case 18: brush.color = Color{255, 255, 255}; pb.dc.brush = brush; break;
    case 1: brush.color = Color{192, 192, 192}; pb.dc.brush = brush; break;
    case 2: brush.color = Color{128, 128, 128}; pb.dc.brush = brush; break;
    case 3: brush.color = Color{64, 64, 64}; pb.dc.brush = brush; break;
    case 4: brush.color = Color{0, 0, 0}; pb.dc.brush = brush; break;
    case 5: brush.style = bs_null; pb.dc.brush = brush; break;
    case 6: pen.color = Color{255, 255, 255}; pb.dc.pen = pen; break;
    case 7: case 19: pb.dc.pen = pen; break;
    case 8: pen.style = ps_null; pb.dc.pen = pen; break;
    case 10: case 11: case 16: {
      Font f;
      f.pitch_and_family = 0x31;
      f.face = "Courier New";
      pb.dc.font = f;
      break;
    }
    case 12: case 13: case 14: case 17: {
      Font f;
      f.face = n == 17 ? "Tahoma" : "Arial";
      f.height = n == 17 ? -11 : -13;
      pb.dc.font = f;
      break;
    }
    case 15: pb.dc.palette.clear(); break;
    default: break;
  }
}

std::vector<Rect> region_to_output(const Playback& pb, const std::vector<Rect>& logical) {
  std::vector<Rect> out;
  for (const Rect& r : logical) out.push_back(output_box(pb, r));
  return out;
}

void combine_clip(Playback& pb, const std::vector<Rect>& output_rects, RegionOp op) {
  ClipState& clip = pb.dc.clip;
  std::size_t work = 0;
  if (op == RegionOp::copy) {
    // A copy replaces everything, including any clip paths.
    clip.whole = false;
    clip.rects = combine_regions({}, output_rects, RegionOp::copy, work);
    clip.paths.clear();
  } else if (clip.whole) {
    if (op == RegionOp::intersect) {
      clip.whole = false;
      clip.rects = combine_regions({}, output_rects, RegionOp::copy, work);
    } else if (op != RegionOp::unite) {
      clip.whole = false;
      clip.rects = combine_regions({universe}, output_rects, op, work);
    }
  } else {
    clip.rects = combine_regions(clip.rects, output_rects, op, work);
  }
  spend(pb, work);
}

void intersect_clip_rect(Playback& pb, Rect logical) {
  combine_clip(pb, {output_box(pb, logical)}, RegionOp::intersect);
}

void exclude_clip_rect(Playback& pb, Rect logical) {
  combine_clip(pb, {output_box(pb, logical)}, RegionOp::subtract);
}

void reset_clip(Playback& pb) { pb.dc.clip = ClipState(); }

void offset_clip(Playback& pb, Point logical_offset) {
  // The offset is a displacement, so only the linear part of the map applies and translation is
  // left out.
  const Point d = apply_linear(pb.transform, logical_offset);
  if (!finite(d) || pb.dc.clip.whole) return;
  for (Rect& r : pb.dc.clip.rects) {
    r.x0 += d.x;
    r.x1 += d.x;
    r.y0 += d.y;
    r.y1 += d.y;
  }
}

void select_clip_path(Playback& pb, RegionOp op) {
  const PathData& path = pb.final_path;
  ClipState& clip = pb.dc.clip;
  // A fill mode of 2 selects nonzero; any other value selects even-odd.
  const std::string rule = pb.dc.fill_mode == 2 ? "nonzero" : "evenodd";
  if (path.empty) {
    // An empty path copied or intersected leaves no area at all: the clip is not whole and has
    // neither rectangles nor paths.
    if (op == RegionOp::copy || op == RegionOp::intersect) {
      clip.whole = false;
      clip.rects.clear();
      clip.paths.clear();
    }
    return;
  }
  const std::string d = "d=\"" + path.d + "\" clip-rule=\"" + rule + "\"";
  switch (op) {
    case RegionOp::copy:
      clip = ClipState();
      clip.paths.push_back(d);
      break;
    case RegionOp::intersect:
      // Intersected clip paths stack up, to at most 16; more are not added.
      if (clip.paths.size() < 16) clip.paths.push_back(d);
      break;
    case RegionOp::subtract: {
      // Everything but the path: the path inside a frame round the universe, even-odd.
      const std::string far = svg_number(kUniverse), near = svg_number(-kUniverse);
      const std::string frame = "M" + near + " " + near + "H" + far + "V" + far + "H" + near + "Z";
      if (clip.paths.size() < 16) clip.paths.push_back("d=\"" + frame + path.d + "\" clip-rule=\"evenodd\"");
      break;
    }
    default:
      break;  // a union or exclusive or with a path: the clip stays as it is
  }
}
