// The device context a metafile's records change: mapping, the selected pen, brush and
// font, colours and modes, the current position and the clip; and the objects its records
// create. Plain records, copied whole when the context is saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metafile/affine.h"
#include "metafile/canvas.h"
#include "metafile/dib.h"
#include "metafile/region.h"

enum MapMode { mm_text = 1, mm_lometric, mm_himetric, mm_loenglish, mm_hienglish, mm_twips, mm_isotropic,
               mm_anisotropic };

struct Pen {
  unsigned style = 0;  // PS_ line style, end cap, join and type bits
  double width = 0;    // logical units (0: one pixel)
  bool cosmetic = false;  // one pixel wide whatever the width says (an extended cosmetic pen)
  Color color;
  std::vector<double> dashes;  // a user style's lengths, logical units
};

enum PenStyle : unsigned { ps_solid = 0, ps_dash, ps_dot, ps_dash_dot, ps_dash_dot_dot, ps_null,
                           ps_inside_frame, ps_user_style, ps_alternate };

struct Brush {
  unsigned style = 0;  // BS_ style: 0 solid, 1 null, 2 hatched, 3 and 5-6 patterns
  Color color{255, 255, 255};  // the device context's first brush is white
  unsigned hatch = 0;
  std::shared_ptr<const Bitmap> pattern;
  bool monochrome = false;  // a 1-bit pattern takes the text and background colours
};

enum BrushStyle : unsigned { bs_solid = 0, bs_null = 1, bs_hatched = 2, bs_pattern = 3, bs_dib_pattern = 5,
                             bs_dib_pattern_pt = 6 };

struct Font {
  double height = 0;  // logical units; negative: the character height, positive: the cell height
  double width = 0;
  int escapement = 0;  // tenths of a degree
  int weight = 400;
  bool italic = false, underline = false, strikeout = false;
  int charset = 0;
  int pitch_and_family = 0;
  std::string face;  // UTF-8
};

enum class ObjectKind { none, pen, brush, font, palette, region, other };

struct GdiObject {
  ObjectKind kind = ObjectKind::none;
  Pen pen;
  Brush brush;
  Font font;
  std::vector<Color> palette;
  std::vector<Rect> region;  // logical units
};

struct Dc {
  int map_mode = mm_text;
  Point window_org, window_ext{1, 1}, viewport_org, viewport_ext{1, 1};
  Affine world;  // world to page space (EMF)
  Pen pen;
  Brush brush;
  Font font;
  std::vector<Color> palette;
  Color text_color{0, 0, 0}, bk_color{255, 255, 255};
  int bk_mode = 2;    // 1 transparent, 2 opaque
  int fill_mode = 1;  // 1 alternate (even-odd), 2 winding
  int rop2 = 13;      // R2_COPYPEN
  unsigned text_align = 0;
  bool arcs_clockwise = false;
  double miter_limit = 10;
  double char_extra = 0;
  Point position;
  ClipState clip;
};

enum TextAlign : unsigned { ta_update_cp = 1, ta_right = 2, ta_center = 6, ta_bottom = 8, ta_baseline = 24 };
