// Rectangle sets combined on the grid of their edges: each cell of the grid is in a or
// not, in b or not; the cells the operation keeps are joined into rows of spans, and
// equal rows that touch into one rectangle.
#include "metafile/region.h"

#include <algorithm>

namespace {

// Normalises each rectangle by swapping crossed corners and drops those left with no area. If more
// than region_rect_limit remain, the set becomes its one bounding box; for example, 65 rectangles
// give one. An empty or all-empty input gives an empty set.
std::vector<Rect> limited(const std::vector<Rect>& rects) {
  std::vector<Rect> kept;
  for (const Rect& r : rects) {
    Rect n = normalised(r);
    if (!is_empty(n)) kept.push_back(n);
  }
  if (kept.size() > region_rect_limit) return {bounding_box(kept)};
  return kept;
}

void add_edges(const std::vector<Rect>& rects, std::vector<double>& xs, std::vector<double>& ys) {
  for (const Rect& r : rects) {
    xs.push_back(r.x0);
    xs.push_back(r.x1);
    ys.push_back(r.y0);
    ys.push_back(r.y1);
  }
}

// Sorting and removing duplicates turns the edges into grid lines. Two rectangles sharing a side
// add that coordinate once.
void sort_unique(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Every rectangle edge was added to v, so lower_bound lands exactly on it and gives that grid
// line's index.
std::size_t index_of(const std::vector<double>& v, double value) {
  return static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), value) - v.begin());
}

// Marks the cells each rectangle covers with bit.
void paint(const std::vector<Rect>& rects, const std::vector<double>& xs,
           const std::vector<double>& ys, unsigned char bit, std::vector<unsigned char>& cells,
           std::size_t& work) {
  // There is one column between each pair of neighbouring x lines. Cells are stored row by row at
  // j * columns + i.
  const std::size_t columns = xs.size() - 1;
  for (const Rect& r : rects) {
    const std::size_t i0 = index_of(xs, r.x0), i1 = index_of(xs, r.x1);
    const std::size_t j0 = index_of(ys, r.y0), j1 = index_of(ys, r.y1);
    for (std::size_t j = j0; j < j1; ++j)
      for (std::size_t i = i0; i < i1; ++i) cells[j * columns + i] |= bit;
    // Adds the number of cells this rectangle covered.
    work += (i1 - i0) * (j1 - j0);
  }
}

// Bit 1 of a cell means it is in a, and bit 2 means it is in b.
bool keeps(RegionOp op, bool in_a, bool in_b) {
  switch (op) {
    case RegionOp::intersect: return in_a && in_b;
    case RegionOp::unite: return in_a || in_b;
    case RegionOp::exclusive_or: return in_a != in_b;
    case RegionOp::subtract: return in_a && !in_b;
    case RegionOp::copy: return in_b;
  }
  return false;
}

}  // namespace

Rect normalised(Rect r) {
  if (r.x0 > r.x1) std::swap(r.x0, r.x1);
  if (r.y0 > r.y1) std::swap(r.y0, r.y1);
  return r;
}

// Written as a negation so that a rectangle with NaN coordinates also counts as empty.
bool is_empty(const Rect& r) { return !(r.x0 < r.x1 && r.y0 < r.y1); }

// Empty rectangles are skipped. When every rectangle is empty, the default all-zero Rect is
// returned.
Rect bounding_box(const std::vector<Rect>& rects) {
  Rect box;
  bool first = true;
  for (const Rect& r : rects) {
    if (is_empty(r)) continue;
    if (first) {
      box = r;
      first = false;
      continue;
    }
    box.x0 = std::min(box.x0, r.x0);
    box.y0 = std::min(box.y0, r.y0);
    box.x1 = std::max(box.x1, r.x1);
    box.y1 = std::max(box.y1, r.y1);
  }
  return box;
}

std::vector<Rect> combine_regions(const std::vector<Rect>& a_in, const std::vector<Rect>& b_in,
                                  RegionOp op, std::size_t& work) {
  const std::vector<Rect> a = limited(a_in), b = limited(b_in);
  if (op == RegionOp::copy) return b;
  // Two single rectangles intersect without a grid: the larger low edges and the smaller high
  // edges. For example, (0,0,10,10) and (5,5,20,20) give (5,5,10,10).
  if (op == RegionOp::intersect && a.size() == 1 && b.size() == 1) {
    Rect r{std::max(a[0].x0, b[0].x0), std::max(a[0].y0, b[0].y0), std::min(a[0].x1, b[0].x1),
           std::min(a[0].y1, b[0].y1)};
    if (is_empty(r)) return {};
    return {r};
  }
  std::vector<double> xs, ys;
  add_edges(a, xs, ys);
  add_edges(b, xs, ys);
  sort_unique(xs);
  sort_unique(ys);
  // Fewer than two lines means neither set had a rectangle with area, so there is no cell to keep.
  if (xs.size() < 2 || ys.size() < 2) return {};
  const std::size_t columns = xs.size() - 1, rows = ys.size() - 1;
  std::vector<unsigned char> cells(columns * rows, 0);
  // Counts the whole grid, before painting adds the covered cells.
  work += cells.size();
  paint(a, xs, ys, 1, cells, work);
  paint(b, xs, ys, 2, cells, work);
  // Spans of each row; a rectangle grows downwards while the next row has the same span.
  struct Open {
    Rect rect;
    bool continued = false;
  };
  std::vector<Rect> result;
  std::vector<Open> open;  // rectangles ending at the current row
  for (std::size_t j = 0; j < rows; ++j) {
    std::vector<Open> next;
    for (std::size_t i = 0; i < columns;) {
      if (!keeps(op, cells[j * columns + i] & 1, cells[j * columns + i] & 2)) {
        ++i;
        continue;
      }
      // Extends the span over neighbouring kept cells, so each row yields maximal disjoint runs.
      std::size_t end = i + 1;
      while (end < columns && keeps(op, cells[j * columns + end] & 1, cells[j * columns + end] & 2))
        ++end;
      Rect span{xs[i], ys[j], xs[end], ys[j + 1]};
      for (Open& o : open) {
        // A span continues an open rectangle only with the same x edges and when that rectangle
        // ends where this row begins. For example, [0,10) over rows 0–5 and 5–8 merges into
        // (0,0,10,8). The flag lets each open rectangle be extended only once.
        if (!o.continued && o.rect.x0 == span.x0 && o.rect.x1 == span.x1 && o.rect.y1 == span.y0) {
          span.y0 = o.rect.y0;
          o.continued = true;
          break;
        }
      }
      next.push_back(Open{span});
      i = end;
    }
    // Open rectangles that no span continued are finished at the previous row.
    for (const Open& o : open)
      if (!o.continued) result.push_back(o.rect);
    open = std::move(next);
  }
  // Rectangles still open after the last row reach the bottom grid line.
  for (const Open& o : open) result.push_back(o.rect);
  return result;
}
