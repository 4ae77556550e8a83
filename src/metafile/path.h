// Path data in output coordinates, and the figures a metafile draws (polygons, rectangles,
// ellipses, arcs, Bezier curves) added to it from logical coordinates through a map.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "metafile/affine.h"
#include "metafile/region.h"

struct PathData {
  std::string d;
  Rect box;
  bool empty = true;
  bool figure_open = false;  // a figure was begun (a current point exists)
  Point start;               // where the open figure began
  Point last;                // the current point, output coordinates
  std::size_t points = 0;
};

void path_move(PathData& path, Point p);
void path_line(PathData& path, Point p);
void path_curve(PathData& path, Point c1, Point c2, Point p);
void path_close(PathData& path);
void path_append(PathData& path, const PathData& more);

enum class ArcKind { open, chord, pie };

// Figures in logical coordinates, drawn through m into path.
void add_polyline(PathData& path, const Affine& m, const std::vector<Point>& points, bool closed);
void add_rectangle(PathData& path, const Affine& m, Rect r);
void add_round_rect(PathData& path, const Affine& m, Rect r, double corner_width, double corner_height);
void add_ellipse(PathData& path, const Affine& m, Rect r);
// The arc of the ellipse in box r from the ray through start to the ray through end, the
// way a screen shows counter-clockwise (or clockwise); continue_figure: joined by a line
// to the current point instead of beginning a new figure. Its end point, logical, goes to
// *end_point when given.
void add_arc(PathData& path, const Affine& m, Rect r, Point start, Point end, bool clockwise, ArcKind kind,
             bool continue_figure, Point* end_point = nullptr);
// The arc of the circle round centre from start_degrees through sweep_degrees
// (counter-clockwise as shown for positive sweeps), joined to the current point.
void add_angle_arc(PathData& path, const Affine& m, Point centre, double radius, double start_degrees,
                   double sweep_degrees, Point* end_point);
// Cubic Bezier curves: points[0] the start unless from_current, then three points a curve.
void add_beziers(PathData& path, const Affine& m, const std::vector<Point>& points, bool from_current);
