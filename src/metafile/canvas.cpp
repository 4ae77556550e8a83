// SVG output: a group per run of elements under one clip, clip paths built from the
// region's rectangles (a nested clip path for each path clip), strokes joined into one
// path while nothing between them changes.
#include "metafile/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A box with a minimum above its maximum, or with a NaN edge, is not counted; the first counted
// box starts drawn and later ones widen it.
void note_drawn(Canvas& canvas, const Rect& box) {
  if (!(box.x0 <= box.x1 && box.y0 <= box.y1)) return;
  if (!canvas.any_drawn) {
    canvas.drawn = box;
    canvas.any_drawn = true;
    return;
  }
  canvas.drawn.x0 = std::min(canvas.drawn.x0, box.x0);
  canvas.drawn.y0 = std::min(canvas.drawn.y0, box.y0);
  canvas.drawn.x1 = std::max(canvas.drawn.x1, box.x1);
  canvas.drawn.y1 = std::max(canvas.drawn.y1, box.y1);
}

// The element that crosses the limit is kept, and full stops the ones after it; with limit left at
// 0 the first element already sets it.
void check_limit(Canvas& canvas) {
  if (canvas.body.size() > canvas.limit) canvas.full = true;
}

std::string rect_path(const std::vector<Rect>& rects) {
  std::string d;
  for (const Rect& r : rects) {
    d += "M" + svg_number(r.x0) + " " + svg_number(r.y0) + "H" + svg_number(r.x1) + "V" + svg_number(r.y1) +
         "H" + svg_number(r.x0) + "Z";
  }
  if (d.empty()) d = "M0 0Z";  // an empty region hides everything
  return d;
}

// The key names the clip for reuse: empty for no clip at all, "*" in place of the rectangles of a
// whole region, then each path after a bar. Equal clips share one set of clip paths.
std::string clip_key(const ClipState& clip) {
  if (clip.whole && clip.paths.empty()) return std::string();
  std::string key = clip.whole ? std::string("*") : rect_path(clip.rects);
  for (const std::string& p : clip.paths) key += "|" + p;
  return key;
}

// One counter serves every kind, so ids such as c1 and p2 do not collide within a canvas.
std::string new_id(Canvas& canvas, char kind) {
  return std::string(1, kind) + std::to_string(++canvas.next_id);
}

void close_group(Canvas& canvas) {
  if (!canvas.open_clip.empty()) canvas.body += "</g>\n";
  canvas.open_clip.clear();
}

// The clip's id, its clip paths written at the top level of the body the first time.
std::string clip_id(Canvas& canvas, const ClipState& clip, const std::string& key) {
  // Writing the clip paths first closes the open group, so they stand at the top level. Each clip
  // path is clipped by the one before, so the last id intersects them all: on a fresh canvas,
  // rectangles and two paths give c1, then c2 clipped by c1, then c3 clipped by c2, and c3 is
  // returned.
  auto found = canvas.clip_ids.find(key);
  if (found != canvas.clip_ids.end()) return found->second;
  std::string id, parent;
  close_group(canvas);
  if (!clip.whole) {
    id = new_id(canvas, 'c');
    canvas.body += "<clipPath id=\"" + id + "\"><path d=\"" + rect_path(clip.rects) + "\"/></clipPath>\n";
    parent = id;
  }
  for (const std::string& p : clip.paths) {
    id = new_id(canvas, 'c');
    canvas.body += "<clipPath id=\"" + id + "\"";
    if (!parent.empty()) canvas.body += " clip-path=\"url(#" + parent + ")\"";
    canvas.body += "><path " + p + "/></clipPath>\n";
    parent = id;
  }
  canvas.clip_ids.emplace(key, id);
  return id;
}

void flush_pending(Canvas& canvas) {
  if (canvas.pending_d.empty()) return;
  canvas.body += "<path d=\"" + canvas.pending_d + "\"" + canvas.pending_attributes + "/>\n";
  canvas.pending_d.clear();
  canvas.pending_attributes.clear();
  canvas.pending_clip.clear();
  check_limit(canvas);
}

// Opens the group of the clip (closing another) for the next element.
void enter_clip(Canvas& canvas, const ClipState& clip, const std::string& key) {
  // clip_id may close the open group when it writes new clip paths; open_clip is then empty, so
  // the group is opened again below.
  const std::string id = key.empty() ? std::string() : clip_id(canvas, clip, key);
  if (id == canvas.open_clip) return;
  close_group(canvas);
  if (!id.empty()) canvas.body += "<g clip-path=\"url(#" + id + ")\">\n";
  canvas.open_clip = id;
}

}  // namespace

// Rounds to hundredths and takes the sign from them, not from the whole part: -0.5 gives whole 0
// and part -50 and is written "-0.5", while -0.004 rounds to 0 and is written "0".
std::string svg_number(double value) {
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, -1e9, 1e9);
  const std::int64_t hundredths = std::llround(value * 100);
  std::int64_t whole = hundredths / 100, part = hundredths % 100;
  std::string out;
  if (hundredths < 0) {
    out += '-';
    whole = -whole;
    part = -part;
  }
  out += std::to_string(whole);
  if (part != 0) {
    out += '.';
    out += static_cast<char>('0' + part / 10);
    if (part % 10 != 0) out += static_cast<char>('0' + part % 10);
  }
  return out;
}

std::string svg_fine_number(double value) {
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, -1e6, 1e6);
  const std::int64_t millionths = std::llround(value * 1e6);
  if (millionths == 0) return "0";
  std::int64_t magnitude = millionths < 0 ? -millionths : millionths;
  // The six fraction digits are zero-padded in front and trimmed behind: 0.05 is 50000 millionths,
  // padded to 050000 and written 0.05.
  std::string digits = std::to_string(magnitude % 1000000);
  digits.insert(0, 6 - digits.size(), '0');
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  std::string out = millionths < 0 ? "-" : "";
  out += std::to_string(magnitude / 1000000);
  if (!digits.empty()) out += "." + digits;
  return out;
}

std::string svg_color(unsigned r, unsigned g, unsigned b) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "#";
  // Only the low eight bits of each component are written.
  for (unsigned v : {r, g, b}) {
    out += digits[(v >> 4) & 15];
    out += digits[v & 15];
  }
  return out;
}

// Single quotes are left as they are, so an attribute that takes this text needs double quotes.
void append_xml_text(const std::string& text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

void canvas_path(Canvas& canvas, const ClipState& clip, const std::string& d, const std::string& attributes,
                 const Rect& box, bool joinable) {
  if (canvas.full || d.empty()) return;
  note_drawn(canvas, box);
  const std::string key = clip_key(clip);
  // A stroke joins the pending one only when it may be joined, matches its attributes and clip
  // key, and the pending data is still under 16384 bytes; its box has already widened drawn either
  // way.
  if (joinable && !canvas.pending_d.empty() && canvas.pending_attributes == attributes && canvas.pending_clip == key &&
      canvas.pending_d.size() < 16384) {
    canvas.pending_d += d;
    return;
  }
  // The pending stroke belongs to the group already open, so it is written before the group can
  // change.
  flush_pending(canvas);
  enter_clip(canvas, clip, key);
  if (joinable) {
    canvas.pending_d = d;
    canvas.pending_attributes = attributes;
    canvas.pending_clip = key;
    return;
  }
  canvas.body += "<path d=\"" + d + "\"" + attributes + "/>\n";
  check_limit(canvas);
}

void canvas_element(Canvas& canvas, const ClipState& clip, const std::string& element, const Rect& box) {
  if (canvas.full) return;
  note_drawn(canvas, box);
  flush_pending(canvas);
  enter_clip(canvas, clip, clip_key(clip));
  canvas.body += element;
  canvas.body += '\n';
  check_limit(canvas);
}

std::string canvas_definition(Canvas& canvas, const std::string& key,
                              std::string (*make)(const std::string& id, const void* context), const void* context) {
  auto found = canvas.definition_ids.find(key);
  if (found != canvas.definition_ids.end()) return found->second;
  // The definition is written outside any group; the next element reopens its clip group because
  // open_clip is now empty.
  flush_pending(canvas);
  close_group(canvas);
  const std::string id = new_id(canvas, 'p');
  canvas.body += make(id, context);
  canvas.body += '\n';
  canvas.definition_ids.emplace(key, id);
  check_limit(canvas);
  return id;
}

// Clip paths and definitions stand inline in the body ahead of their first use, with no defs
// element; preserveAspectRatio none stretches the view box to exactly width_px by height_px.
std::string canvas_finish(Canvas& canvas, const Rect& view, double width_px, double height_px) {
  flush_pending(canvas);
  close_group(canvas);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\"";
  svg += " width=\"" + svg_number(width_px) + "\" height=\"" + svg_number(height_px) + "\"";
  svg += " viewBox=\"" + svg_number(view.x0) + " " + svg_number(view.y0) + " " + svg_number(view.x1 - view.x0) +
         " " + svg_number(view.y1 - view.y0) + "\" preserveAspectRatio=\"none\">\n";
  svg += canvas.body;
  svg += "</svg>\n";
  return svg;
}
