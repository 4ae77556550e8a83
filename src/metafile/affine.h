// Points and affine maps of the plane, as a metafile's coordinate spaces need them.
#pragma once

struct Point {
  double x = 0;
  double y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f (the order of an SVG matrix()).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

Point apply(const Affine& m, Point p);
// The linear part only: a direction or a length.
Point apply_linear(const Affine& m, Point v);
// first, then second.
Affine then(const Affine& first, const Affine& second);
double determinant(const Affine& m);
// False (m unchanged in inverse) when m cannot be inverted.
bool invert(const Affine& m, Affine& inverse);
Affine translation(double x, double y);
Affine scaling(double x, double y);
// Whether m keeps horizontal lines horizontal and vertical ones vertical.
bool axis_aligned(const Affine& m);
// How far a unit step grows on average (the root of the area scale).
double mean_scale(const Affine& m);
double length(Point v);
