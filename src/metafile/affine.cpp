// Affine maps: composition, inverse and the scales drawing needs.
#include "metafile/affine.h"

#include <cmath>

Point apply(const Affine& m, Point p) {
  return Point{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

Point apply_linear(const Affine& m, Point v) {
  return Point{m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y};
}

// The result maps p as apply(second, apply(first, p)), so translation(1, 0) then scaling(2, 2)
// takes (0, 0) to (2, 0).
Affine then(const Affine& first, const Affine& second) {
  Affine r;
  r.a = second.a * first.a + second.c * first.b;
  r.b = second.b * first.a + second.d * first.b;
  r.c = second.a * first.c + second.c * first.d;
  r.d = second.b * first.c + second.d * first.d;
  r.e = second.a * first.e + second.c * first.f + second.e;
  r.f = second.b * first.e + second.d * first.f + second.f;
  return r;
}

double determinant(const Affine& m) { return m.a * m.d - m.b * m.c; }

bool invert(const Affine& m, Affine& inverse) {
  const double det = determinant(m);
  // A determinant that is not finite, or whose size is below 1e-300, counts as singular, and
  // inverse is left as it was.
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
  Affine r;
  r.a = m.d / det;
  r.b = -m.b / det;
  r.c = -m.c / det;
  r.d = m.a / det;
  // The inverse's translation is its linear part applied to (e, f), negated.
  r.e = -(r.a * m.e + r.c * m.f);
  r.f = -(r.b * m.e + r.d * m.f);
  inverse = r;
  return true;
}

Affine translation(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }

Affine scaling(double x, double y) { return Affine{x, 0, 0, y, 0, 0}; }

bool axis_aligned(const Affine& m) {
  // The second case swaps the axes, as a quarter turn does, so horizontal lines become vertical
  // ones.
  return (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0);
}

double mean_scale(const Affine& m) { return std::sqrt(std::fabs(determinant(m))); }

double length(Point v) { return std::hypot(v.x, v.y); }
