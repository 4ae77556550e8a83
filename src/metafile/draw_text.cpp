// Text: the reference point moved by the alignment, the baseline turned by the font's
// escapement through the map (glyphs stay upright, as the graphics device draws them),
// each character at its advance when the record gives the advances, in the font's face,
// size, weight and style.
#include <algorithm>
#include <cmath>

#include "metafile/fonts.h"
#include "metafile/playback.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

bool shown(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c != 0xFFFE && c != 0xFFFF; }

bool blank(char32_t c) { return c == 0x20 || c == 0xA0 || c == 0x3000 || !shown(c); }

std::string character_text(char32_t c) {
  std::string utf8, out;
  append_utf8(c, utf8);
  append_xml_text(utf8, out);
  return out;
}

Point add(Point p, Point v, double k) { return Point{p.x + v.x * k, p.y + v.y * k}; }

std::string font_attributes(const Playback& pb, const FontFace& face, double size) {
  const Font& font = pb.dc.font;
  std::string a = " font-family=\"" + face.families + "\" font-size=\"" + svg_number(size) + "\"";
  if (font.weight >= 600) a += " font-weight=\"bold\"";
  if (font.italic) a += " font-style=\"italic\"";
  if (font.underline || font.strikeout) {
    a += " text-decoration=\"";
    if (font.underline) a += "underline";
    if (font.strikeout) a += font.underline ? " line-through" : "line-through";
    a += "\"";
  }
  const Color c = pb.dc.text_color;
  a += " fill=\"" + svg_color(c.r, c.g, c.b) + "\"";
  return a;
}

void fill_polygon(Playback& pb, const ClipState& clip, const std::vector<Point>& corners, Color color) {
  PathData path;
  path_move(path, corners[0]);
  for (std::size_t i = 1; i < corners.size(); ++i) path_line(path, corners[i]);
  path_close(path);
  canvas_path(pb.canvas, clip, path.d, " fill=\"" + svg_color(color.r, color.g, color.b) + "\"", path.box, false);
}

}  // namespace

void draw_text(Playback& pb, const TextRun& run) {
  // Nothing is drawn unless the work budget can pay 8 units plus 4 per character, so a run of 100
  // characters costs 408.
  release_held_bitmap(pb);
  const std::size_t n = run.text.characters.size();
  if (!spend(pb, 8 + 4 * n)) return;
  const Font& font = pb.dc.font;
  const FontFace face = font_face(font.face, font.charset, font.pitch_and_family);
  const Affine& m = pb.transform;
  // Escapement is in tenths of a degree: 900 gives pi/2. The y part of u is negated so that a
  // positive escapement turns the baseline up the page, where y grows downward; 900 gives u = (0,
  // -1).
  const double angle = font.escapement * kPi / 1800;
  const Point u{std::cos(angle), -std::sin(angle)}, v{std::sin(angle), std::cos(angle)};
  Point along = apply_linear(m, u);
  // These are the output units per logical unit along the baseline and across it; the height uses
  // the second, so glyphs follow the map's vertical scale even when the baseline is turned.
  const double scale_along = length(along);
  const double scale_across = length(apply_linear(m, v));
  // A map that collapses either direction, or is not finite, draws nothing; the !(x > 0) form also
  // rejects NaN.
  if (!(scale_along > 0) || !(scale_across > 0) || !std::isfinite(scale_along)) return;
  along = Point{along.x / scale_along, along.y / scale_along};
  // down is along turned a quarter turn, so along = (1, 0) gives down = (0, 1), toward larger y in
  // output.
  const Point down{-along.y, along.x};
  // A negative height is the em itself. A positive height is the cell height, so it is divided by
  // the face's ascent plus descent: height 22 with ascent 0.9 and descent 0.2 gives an em of 20.
  double em = font.height < 0 ? -font.height : font.height / (face.ascent + face.descent);
  double size = em * scale_across;
  // A zero height, or one the face can't size, falls back to 12 device pixels.
  if (!(size > 0)) size = 12 * pb.device_pixel;
  // A width asked for narrows or widens the glyphs from the face's own average width.
  double stretch = 1;
  if (font.width != 0 && face.width_known && em > 0) {
    // Example: width 5, average width 0.5 and em 20 give 5 / 10 = 0.5, so the glyphs are drawn at
    // half width. A result within 3% of 1 is dropped so that ordinary text gets no scale.
    stretch = std::clamp(std::fabs(font.width) / (face.average_width * em), 0.1, 10.0);
    if (std::fabs(stretch - 1) < 0.03) stretch = 1;
  }

  // Advances in output units.
  std::vector<double> advances(n, 0);
  // Given advances are in logical units and are scaled along the baseline. A list shorter than the
  // text gives 0 to the characters past its end.
  const bool given = !run.advances.empty();
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (given) {
      advances[i] = i < run.advances.size() ? run.advances[i] * scale_along : 0;
    } else {
      const char32_t c = run.text.characters[i];
      // Without advances the width is only estimated: one em for a wide character, the face's
      // average width for others, both stretched, plus the context's extra spacing.
      advances[i] = (wide(c) ? 1.0 : face.average_width) * size * stretch + pb.dc.char_extra * scale_along;
    }
    total += advances[i];
  }
  // With update-current-position, the context's position is used instead of the record's point,
  // and it is moved past the text afterwards.
  const bool update_cp = (pb.dc.text_align & ta_update_cp) != 0;
  const Point reference = update_cp ? pb.dc.position : run.reference;
  const Point anchor = to_output(pb, reference);
  // Masks 6 and 24 pick out the horizontal and vertical alignment bits of the text align value.
  const unsigned horizontal = pb.dc.text_align & 6u, vertical = pb.dc.text_align & 24u;
  const double back = horizontal == ta_right ? total : horizontal == ta_center ? total / 2 : 0;
  const Point start = add(anchor, along, -back);
  // Aligning to the baseline moves nothing. Aligning to the bottom lifts the baseline by the
  // descent. Otherwise the reference is the top, so the baseline drops by the ascent: size 20 with
  // ascent 0.9 puts it 18 units below.
  const double rise = vertical == ta_baseline ? 0 : vertical == ta_bottom ? -face.descent * size : face.ascent * size;
  const Point base = add(start, down, rise);
  if (update_cp) {
    // The distance is turned back into logical units and moved along u, not the mapped direction.
    // Right alignment moves the position back by the width and centring leaves it where it was.
    const double moved = (horizontal == ta_right ? -total : horizontal == ta_center ? 0 : total) / scale_along;
    pb.dc.position = add(reference, u, moved);
  }

  // This is a copy, so the record's clip rectangle narrows only this text and never the context's
  // clip.
  ClipState clip = pb.dc.clip;
  if (run.options & (eto_opaque | eto_clipped)) {
    PathData box;
    add_rectangle(box, m, run.rect);
    if (run.options & eto_opaque) {
      // The opaque box is filled under the context's clip, not the narrowed one. Each corner is
      // mapped on its own, so under a turned map it becomes a parallelogram.
      const Rect r = normalised(run.rect);
      if (!is_empty(r)) {
        const Point corners[4] = {to_output(pb, {r.x0, r.y0}), to_output(pb, {r.x1, r.y0}), to_output(pb, {r.x1, r.y1}),
                                  to_output(pb, {r.x0, r.y1})};
        fill_polygon(pb, pb.dc.clip, {corners[0], corners[1], corners[2], corners[3]}, pb.dc.bk_color);
      }
    }
    if (run.options & eto_clipped) {
      std::vector<Rect> rect = region_to_output(pb, {normalised(run.rect)});
      std::size_t work = 0;
      // When the clip is the whole surface, the rectangle becomes the clip. Otherwise the two are
      // intersected, and the work that takes is charged afterwards.
      clip.rects = clip.whole ? rect : combine_regions(clip.rects, rect, RegionOp::intersect, work);
      clip.whole = false;
      spend(pb, work);
    }
  }
  if (run.options & eto_glyph_index) return;  // glyph numbers of a font we do not have

  bool any = false;
  for (char32_t c : run.text.characters) any = any || !blank(c);
  // The background box spans the ascent above the baseline to the descent below it, over the total
  // advance. It is drawn even when every character is blank, but not when the opaque rectangle
  // already covered the text.
  if (pb.dc.bk_mode == 2 && !(run.options & eto_opaque) && total > 0 && n > 0) {
    const Point top = add(start, down, rise - face.ascent * size), bottom = add(start, down, rise + face.descent * size);
    fill_polygon(pb, clip, {top, add(top, along, total), add(bottom, along, total), bottom}, pb.dc.bk_color);
  }
  if (!any) return;
  // Text wholly outside its clip is not written: nothing of it would show.
  const Point far = add(base, along, total);
  // The box is padded by a full size on every side. It serves both to skip unseen text and as the
  // element's bounds on the canvas.
  const Rect box{std::min(base.x, far.x) - size, std::min(base.y, far.y) - size, std::max(base.x, far.x) + size,
                 std::max(base.y, far.y) + size};
  if (!clip.whole) {
    const Rect shown = bounding_box(clip.rects);
    // An empty list of clip rectangles hides everything.
    if (clip.rects.empty() || box.x1 < shown.x0 || box.x0 > shown.x1 || box.y1 < shown.y0 || box.y0 > shown.y1) return;
  }

  // Without advances the viewer aligns the text itself, at the reference point.
  const bool anchored = !given && horizontal != 0;
  const Point origin = anchored ? add(anchor, down, rise) : base;
  // The baseline counts as turned whenever it does not point along +x. A map that mirrors x gives
  // along.x < 0 and the text is rotated by 180 degrees, since glyphs are never mirrored.
  const bool turned = std::fabs(along.y) >= 1e-9 || along.x <= 0;
  const bool level = !turned && stretch == 1;
  std::string element = "<text";
  // Level text places each tspan at an absolute x. Transformed text works in a local frame whose
  // origin is the translate point.
  const double origin_x = level ? origin.x : 0;
  if (level) {
    element += " x=\"" + svg_number(origin.x) + "\" y=\"" + svg_number(origin.y) + "\"";
  } else {
    element += " transform=\"translate(" + svg_number(origin.x) + " " + svg_number(origin.y) + ")";
    if (turned) element += " rotate(" + svg_number(std::atan2(along.y, along.x) * 180 / kPi) + ")";
    // The scale comes after the rotate, so it widens glyphs along the baseline and never across
    // it.
    if (stretch != 1) element += " scale(" + svg_fine_number(stretch) + " 1)";
    element += "\" x=\"0\" y=\"0\"";
  }
  element += font_attributes(pb, face, size);
  if (anchored) element += horizontal == ta_center ? " text-anchor=\"middle\"" : " text-anchor=\"end\"";
  // Preserving space keeps the blanks that were appended inside tspans from being collapsed by the
  // viewer.
  element += " xml:space=\"preserve\">";
  if (!given) {
    for (char32_t c : run.text.characters)
      if (shown(c)) element += character_text(c);
  } else {
    // x is in output units but tspan positions lie inside the scaled frame, hence the division by
    // stretch: an advance of 10 at stretch 2 is written as 5 and scaled back to 10.
    double x = 0;
    bool open = false;
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t c = run.text.characters[i];
      // Each visible character starts its own tspan at its pen position. Blanks after it join that
      // tspan, while their advances still move x. Blanks before the first visible character write
      // nothing.
      if (!blank(c)) {
        if (open) element += "</tspan>";
        element += "<tspan x=\"" + svg_number(origin_x + x / stretch) + "\">" + character_text(c);
        open = true;
      } else if (open && shown(c)) {
        element += character_text(c);
      }
      x += advances[i];
    }
    if (open) element += "</tspan>";
  }
  element += "</text>";
  canvas_element(pb.canvas, clip, element, box);
}
