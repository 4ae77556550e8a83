// The SVG a playback writes: elements in drawing order, each inside the group of the clip
// in force when it was drawn; clip paths and fill patterns defined once, before first use;
// the root element, with the frame as its viewBox, added when the drawing is finished.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "metafile/region.h"

// The clip in force, in output coordinates: a region of rectangles (unless whole) and
// paths, all intersected.
struct ClipState {
  bool whole = true;
  std::vector<Rect> rects;
  std::vector<std::string> paths;  // each a path element's attributes (d and clip-rule)
};

struct Canvas {
  std::string body;
  std::map<std::string, std::string> clip_ids;
  std::map<std::string, std::string> definition_ids;
  std::string open_clip;  // the clip id of the open group; empty for none
  int next_id = 0;
  // A stroke that the next one may extend: its attributes and clip key, and its data.
  std::string pending_attributes;
  std::string pending_clip;
  std::string pending_d;
  Rect drawn;             // the box around everything drawn
  bool any_drawn = false;
  std::size_t limit = 0;  // the most bytes the body may hold
  bool full = false;      // the limit was reached: the drawing is given up
};

// A number as SVG writes it: at most two decimals, no trailing zeros, no "-0".
std::string svg_number(double value);
// A number with up to six decimals (the coefficients of a transform).
std::string svg_fine_number(double value);
// "#rrggbb".
std::string svg_color(unsigned r, unsigned g, unsigned b);
// Text escaped for XML character data and attribute values.
void append_xml_text(const std::string& text, std::string& out);

// A path: d its data, attributes the rest of the element's attributes (a leading space
// each). A stroke with the attributes and clip of the one before joins it.
void canvas_path(Canvas& canvas, const ClipState& clip, const std::string& d, const std::string& attributes,
                 const Rect& box, bool joinable);
// Any other element, whole, drawn over box.
void canvas_element(Canvas& canvas, const ClipState& clip, const std::string& element, const Rect& box);
// The id of a definition (a pattern or gradient) made by make(id) the first time its key is
// asked for.
std::string canvas_definition(Canvas& canvas, const std::string& key, std::string (*make)(const std::string& id,
                                                                                         const void* context),
                              const void* context);
// The whole SVG document of the drawing, shown in the view box (x, y, width, height) at
// width_px x height_px.
std::string canvas_finish(Canvas& canvas, const Rect& view, double width_px, double height_px);
