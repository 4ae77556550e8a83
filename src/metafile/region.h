// Regions as sets of axis-aligned rectangles: clip regions and the regions a metafile
// fills, combined as the graphics device combines them.
#pragma once

#include <cstddef>
#include <vector>

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 < x1 and y0 < y1 once normalised
};

enum class RegionOp { intersect, unite, exclusive_or, subtract, copy };

// The rectangle with its corners in order; empty when it has no area.
Rect normalised(Rect r);
bool is_empty(const Rect& r);
Rect bounding_box(const std::vector<Rect>& rects);

// a op b, as disjoint rectangles. A set of more than region_rect_limit rectangles is
// first replaced by its bounding box, so that the work stays small; work grows by the
// cells the combination looked at.
std::vector<Rect> combine_regions(const std::vector<Rect>& a, const std::vector<Rect>& b,
                                  RegionOp op, std::size_t& work);

constexpr std::size_t region_rect_limit = 64;
