// Curved figures become cubic Bezier curves in logical space (a quarter of an ellipse at
// most each), mapped point by point: an affine map keeps a Bezier curve a Bezier curve.
#include "metafile/path.h"

#include <algorithm>
#include <cmath>

#include "metafile/canvas.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The first point sets the box outright, so a PathData's box is only meaningful once empty is
// false; later points only widen it.
void grow(PathData& path, Point p) {
  if (path.empty) {
    path.box = Rect{p.x, p.y, p.x, p.y};
    path.empty = false;
  }
  path.box.x0 = std::min(path.box.x0, p.x);
  path.box.y0 = std::min(path.box.y0, p.y);
  path.box.x1 = std::max(path.box.x1, p.x);
  path.box.y1 = std::max(path.box.y1, p.y);
}

void put_point(std::string& d, Point p) {
  d += svg_number(p.x);
  d += ' ';
  d += svg_number(p.y);
}

// Appends the curve of the ellipse (centre c, radii rx, ry in logical space) from
// parameter angle a0 through sweep (radians), in quarter-turn pieces.
void ellipse_curve(PathData& path, const Affine& m, Point c, double rx, double ry, double a0, double sweep) {
  // One cubic per quarter turn at most; the small epsilon keeps an exact quarter from becoming two
  // pieces. For a full turn of 2π this gives 4 pieces, and a zero sweep still gives 1 piece that
  // collapses to a point.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / pieces;
  // For a quarter piece, tan(π/8) ≈ 0.4142, so k ≈ 0.5523. This is the tangent length that makes
  // the cubic meet the ellipse at the middle of the piece.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double t0 = a0 + step * i, t1 = t0 + step;
    const Point p0{c.x + rx * std::cos(t0), c.y + ry * std::sin(t0)};
    const Point p3{c.x + rx * std::cos(t1), c.y + ry * std::sin(t1)};
    // Control points lie along the tangent of (rx cos t, ry sin t), which is (−rx sin t, ry cos
    // t), scaled by k. They are computed in logical space and mapped afterwards, so a sheared or
    // rotated map still gives the mapped ellipse.
    const Point p1{p0.x - k * rx * std::sin(t0), p0.y + k * ry * std::cos(t0)};
    const Point p2{p3.x + k * rx * std::sin(t1), p3.y - k * ry * std::cos(t1)};
    path_curve(path, apply(m, p1), apply(m, p2), apply(m, p3));
  }
}

}  // namespace

void path_move(PathData& path, Point p) {
  path.d += 'M';
  put_point(path.d, p);
  path.figure_open = true;
  path.start = p;
  path.last = p;
  ++path.points;
  grow(path, p);
}

void path_line(PathData& path, Point p) {
  if (!path.figure_open) {
    path_move(path, p);
    return;
  }
  path.d += 'L';
  put_point(path.d, p);
  path.last = p;
  ++path.points;
  grow(path, p);
}

void path_curve(PathData& path, Point c1, Point c2, Point p) {
  // With no current point, the curve starts at its own first control point.
  if (!path.figure_open) path_move(path, c1);
  path.d += 'C';
  put_point(path.d, c1);
  path.d += ' ';
  put_point(path.d, c2);
  path.d += ' ';
  put_point(path.d, p);
  path.last = p;
  path.points += 3;
  // The box takes in the control points, so it holds the whole curve but may be larger than it.
  grow(path, c1);
  grow(path, c2);
  grow(path, p);
}

void path_close(PathData& path) {
  if (!path.figure_open) return;
  // The figure stays open after Z, with the current point back at its start, so a following line
  // continues from there.
  path.d += 'Z';
  path.last = path.start;
}

void path_append(PathData& path, const PathData& more) {
  if (more.empty) return;
  path.d += more.d;
  path.points += more.points;
  grow(path, Point{more.box.x0, more.box.y0});
  grow(path, Point{more.box.x1, more.box.y1});
  // The combined path takes the figure state of what was appended, as if its commands had been
  // issued here.
  path.figure_open = more.figure_open;
  path.start = more.start;
  path.last = more.last;
}

void add_polyline(PathData& path, const Affine& m, const std::vector<Point>& points, bool closed) {
  if (points.empty()) return;
  path_move(path, apply(m, points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) path_line(path, apply(m, points[i]));
  if (closed) path_close(path);
}

void add_rectangle(PathData& path, const Affine& m, Rect r) {
  add_polyline(path, m, {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}, true);
}

void add_round_rect(PathData& path, const Affine& m, Rect r, double corner_width, double corner_height) {
  r = normalised(r);
  // Corner sizes are diameters, so they are halved and then capped at half the side. For example,
  // a 100×40 box with a 30×60 corner gives rx = 15 and ry = 20.
  const double rx = std::min(std::fabs(corner_width) / 2, (r.x1 - r.x0) / 2);
  const double ry = std::min(std::fabs(corner_height) / 2, (r.y1 - r.y0) / 2);
  if (rx <= 0 || ry <= 0) {
    add_rectangle(path, m, r);
    return;
  }
  // The path starts just past the top-left corner and runs right along the top. Each corner piece
  // sweeps +π/2 from the angle facing away from the box, which is clockwise as seen in a y-down
  // space.
  path_move(path, apply(m, Point{r.x0 + rx, r.y0}));
  path_line(path, apply(m, Point{r.x1 - rx, r.y0}));
  ellipse_curve(path, m, Point{r.x1 - rx, r.y0 + ry}, rx, ry, -kPi / 2, kPi / 2);
  path_line(path, apply(m, Point{r.x1, r.y1 - ry}));
  ellipse_curve(path, m, Point{r.x1 - rx, r.y1 - ry}, rx, ry, 0, kPi / 2);
  path_line(path, apply(m, Point{r.x0 + rx, r.y1}));
  ellipse_curve(path, m, Point{r.x0 + rx, r.y1 - ry}, rx, ry, kPi / 2, kPi / 2);
  path_line(path, apply(m, Point{r.x0, r.y0 + ry}));
  ellipse_curve(path, m, Point{r.x0 + rx, r.y0 + ry}, rx, ry, kPi, kPi / 2);
  path_close(path);
}

void add_ellipse(PathData& path, const Affine& m, Rect r) {
  r = normalised(r);
  const Point c{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  const double rx = (r.x1 - r.x0) / 2, ry = (r.y1 - r.y0) / 2;
  path_move(path, apply(m, Point{c.x + rx, c.y}));
  ellipse_curve(path, m, c, rx, ry, 0, 2 * kPi);
  path_close(path);
}

void add_arc(PathData& path, const Affine& m, Rect r, Point start, Point end, bool clockwise, ArcKind kind,
             bool continue_figure, Point* end_point) {
  r = normalised(r);
  const Point c{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  const double rx = (r.x1 - r.x0) / 2, ry = (r.y1 - r.y0) / 2;
  if (rx <= 0 || ry <= 0) return;
  // Parameter angles of the rays through the two points.
  const double a0 = std::atan2((start.y - c.y) / ry, (start.x - c.x) / rx);
  const double a1 = std::atan2((end.y - c.y) / ry, (end.x - c.x) / rx);
  // Counter-clockwise as shown is the way of falling angles in a y-down space; a map that
  // mirrors turns it round.
  const bool mirrored = determinant(m) < 0;
  const bool falling = clockwise == mirrored;
  double sweep = falling ? a0 - a1 : a1 - a0;
  while (sweep <= 1e-12) sweep += 2 * kPi;
  while (sweep > 2 * kPi) sweep -= 2 * kPi;
  if (falling) sweep = -sweep;
  const Point p0{c.x + rx * std::cos(a0), c.y + ry * std::sin(a0)};
  // A pie starts at the centre and runs a line out to the arc. A chord or open arc either joins
  // the current figure or starts a new one at the arc's first point.
  if (kind == ArcKind::pie) {
    path_move(path, apply(m, c));
    path_line(path, apply(m, p0));
  } else if (continue_figure && path.figure_open) {
    path_line(path, apply(m, p0));
  } else {
    path_move(path, apply(m, p0));
  }
  ellipse_curve(path, m, c, rx, ry, a0, sweep);
  if (kind != ArcKind::open) path_close(path);
  if (end_point != nullptr) *end_point = Point{c.x + rx * std::cos(a0 + sweep), c.y + ry * std::sin(a0 + sweep)};
}

void add_angle_arc(PathData& path, const Affine& m, Point centre, double radius, double start_degrees,
                   double sweep_degrees, Point* end_point) {
  if (!std::isfinite(start_degrees) || !std::isfinite(sweep_degrees)) return;
  // Sweeps are clamped to ten turns either way, which bounds the number of curve pieces at 40. The
  // start angle only needs its position within one turn.
  sweep_degrees = std::clamp(sweep_degrees, -3600.0, 3600.0);
  start_degrees = std::fmod(start_degrees, 360.0);
  // Angles count counter-clockwise as shown: upwards is the negative y direction.
  const double a0 = -start_degrees * kPi / 180, sweep = -sweep_degrees * kPi / 180;
  const Point p0{centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0)};
  // path_line starts a new figure when there is no current point, so the arc is joined to the
  // current point only when one exists.
  path_line(path, apply(m, p0));
  ellipse_curve(path, m, centre, radius, radius, a0, sweep);
  if (end_point != nullptr)
    *end_point = Point{centre.x + radius * std::cos(a0 + sweep), centre.y + radius * std::sin(a0 + sweep)};
}

void add_beziers(PathData& path, const Affine& m, const std::vector<Point>& points, bool from_current) {
  std::size_t at = 0;
  if (!from_current) {
    if (points.empty()) return;
    path_move(path, apply(m, points[0]));
    at = 1;
  }
  // Points left over after the last full triple are ignored.
  for (; at + 3 <= points.size(); at += 3)
    path_curve(path, apply(m, points[at]), apply(m, points[at + 1]), apply(m, points[at + 2]));
}
