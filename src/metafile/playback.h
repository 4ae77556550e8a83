// One playback of a metafile: its device context and saved contexts, its object table,
// the SVG canvas, the maps from logical to output coordinates, and the limits on its work.
// The WMF and EMF players read records and call the operations here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "charset/converter.h"
#include "metafile/canvas.h"
#include "metafile/dc.h"
#include "metafile/path.h"
#include "metafile/text_decode.h"

// A bitmap drawn with a raster operation that combines it with the next one (the mask of
// a mask and image pair), held until that one comes.
struct HeldBitmap {
  bool active = false;
  Pixels pixels;
  Affine place;  // the unit square onto the output
  ClipState clip;
  unsigned rop = 0;
};

struct Playback {
  bool emf = false;
  Dc dc;
  std::vector<Dc> saved;
  std::size_t saves_dropped = 0;  // saves past the depth limit, restored as no-ops
  std::vector<GdiObject> objects;
  Canvas canvas;
  Affine device_to_output;
  Affine transform;            // logical to output
  double pixel = 1;            // a pixel of the displayed picture, in output units
  double device_pixel = 1;     // a pixel of the reference device, in output units
  double device_per_mm_x = 96 / 25.4, device_per_mm_y = 96 / 25.4;  // for the metric mapping modes
  std::uint64_t work = 0;
  std::uint64_t work_limit = 0;
  std::size_t pixel_limit = 0;  // the most pixels one bitmap may have
  std::size_t pixels_left = 0;  // pixels the rest of the playback may still decode
  bool over_limit = false;
  Charmaps charmaps;
  bool in_path = false;
  PathData path;  // the path being recorded between BeginPath and EndPath
  PathData final_path;  // the path after EndPath, for the path drawing records
  HeldBitmap held;
};

// Counts work; false (and over_limit) once the limit is passed.
bool spend(Playback& pb, std::uint64_t units);

// The logical-to-output map after a change of mapping mode, window, viewport or world.
void update_transform(Playback& pb);
Point to_output(const Playback& pb, Point logical);
// The scale of the mapping along x and y (device units per logical unit, signed).
Point mapping_scale(const Dc& dc, double device_per_mm_x, double device_per_mm_y);

void save_dc(Playback& pb);
void restore_dc(Playback& pb, int which);

// The object table: WMF puts a new object in the lowest free slot, EMF at its handle.
void add_object(Playback& pb, GdiObject object);
void put_object(Playback& pb, std::size_t index, GdiObject object);
void select_object(Playback& pb, std::size_t index);
void delete_object(Playback& pb, std::size_t index);
// EMF stock objects (the handle's high bit set).
void select_stock_object(Playback& pb, std::uint32_t which);
const GdiObject* object_at(const Playback& pb, std::size_t index);

// Clipping; rectangles in logical units, regions in output units.
void intersect_clip_rect(Playback& pb, Rect logical);
void exclude_clip_rect(Playback& pb, Rect logical);
void combine_clip(Playback& pb, const std::vector<Rect>& output_rects, RegionOp op);
void reset_clip(Playback& pb);
void offset_clip(Playback& pb, Point logical_offset);
void select_clip_path(Playback& pb, RegionOp op);
std::vector<Rect> region_to_output(const Playback& pb, const std::vector<Rect>& logical);

// Shapes, with the selected pen and brush (or recorded into the path while one is open).
void draw_path(Playback& pb, const PathData& path, bool fill, bool stroke);
void fill_with_brush(Playback& pb, const PathData& path, const Brush& brush);
void draw_region(Playback& pb, const std::vector<Rect>& output_rects, const Brush* fill, const Brush* frame,
                 Point frame_size);
// A rectangle painted by a raster operation that takes no source (PatBlt).
void pattern_blit(Playback& pb, Rect logical, std::uint32_t rop);
void set_pixel(Playback& pb, Point logical, Color color);
// A figure a record gives: drawn, or added to the open path.
void shape(Playback& pb, const PathData& figure, bool fill, bool stroke);

struct TextRun {
  Point reference;              // logical
  DecodedText text;
  std::vector<double> advances;  // logical, one per character; empty when none were given
  unsigned options = 0;          // ETO_ bits
  Rect rect;                     // logical, for ETO_OPAQUE and ETO_CLIPPED
};
enum TextOptions : unsigned { eto_opaque = 2, eto_clipped = 4, eto_glyph_index = 0x10, eto_pdy = 0x2000 };
void draw_text(Playback& pb, const TextRun& run);

// A bitmap onto the parallelogram whose corners are origin, origin + x_side and origin +
// y_side (logical); source: the part of the bitmap taken (pixels, from its top-left).
struct BitmapDraw {
  Point origin, x_side, y_side;
  Rect source;
  std::uint32_t rop = 0xCC0020;  // SRCCOPY
  double opacity = 1;
  bool transparent_key = false;
  Color key;
};
void draw_bitmap(Playback& pb, const Bitmap& bitmap, const BitmapDraw& draw);
// Draws a bitmap held for the one after it.
void release_held_bitmap(Playback& pb);

// The colour of a COLORREF (a palette index takes the selected palette's entry).
Color color_ref(const Playback& pb, std::uint32_t value);
