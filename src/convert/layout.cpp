// Paragraph layout control words and the layout text of a paragraph.
#include "convert/layout.h"

#include "convert/conversion.h"

#include <cstdio>

#include "convert/color.h"
#include "personality/output.h"

namespace {

// Word's space before and after a paragraph set to "auto": 14 points.
constexpr std::int32_t auto_spacing = 280;

// The tag's text is appended only when the personality sets that tag, so a property whose tag is
// not set simply drops out of the layout text.
void add(Conversion& cv, std::string& text, Tag tag, const std::string& value) {
  if (tag_is_set(cv.output, tag)) text += tag_text(cv.output, tag, {value.c_str()});
}

// Zero is every length's default and writes nothing, so an unset indent or spacing adds no tag;
// -360 twips still writes "-18".
void add_length(Conversion& cv, std::string& text, Tag tag, std::int32_t twips) {
  if (twips != 0) add(cv, text, tag, twips_to_points(twips));
}

// The shading's colour: the pattern colour (\cfpat, black when none) laid over the fill
// (\cbpat, white when none) at the \shading percentage. The fill 0 is the automatic
// colour, no fill. False when there is no shading.
bool shading_of(Conversion& cv, const ParagraphLayout& l, ColorEntry& out) {
  ColorEntry fill{255, 255, 255};
  const bool filled = l.shading > 0 && color_of(cv, l.shading, fill);
  // The share is held to 0..10000 hundredths of a percent: \shading2500 lays the pattern colour
  // over the fill at a quarter, and values below 0 or above 10000 count as 0 or 10000.
  const int share = l.pattern < 0 ? 0 : l.pattern > 10000 ? 10000 : l.pattern;
  // Neither a fill nor any share of the pattern means no shading at all.
  if (!filled && share == 0) return false;
  ColorEntry pattern{0, 0, 0};
  if (l.pattern_color > 0) color_of(cv, l.pattern_color, pattern);
  out = shade_color(fill, pattern, share);
  return true;
}

std::string layout_of(Conversion& cv, const ParagraphLayout& l, bool indents) {
  std::string text;
  add_length(cv, text, tag_layout_space_before, l.before_auto ? auto_spacing : l.before);
  add_length(cv, text, tag_layout_space_after, l.after_auto ? auto_spacing : l.after);
  if (indents) {
    add_length(cv, text, tag_layout_left_indent, l.left);
    add_length(cv, text, tag_layout_right_indent, l.right);
    add_length(cv, text, tag_layout_first_indent, l.first);
  }
  // 240ths of a single line: \sl360\slmult1 gives 360 / 240 = "1.50", while 240 is single spacing
  // and writes nothing.
  if (l.line_multiple && l.line > 0 && l.line != 240) {
    char factor[24];
    std::snprintf(factor, sizeof factor, "%.2f", l.line / 240.0);
    add(cv, text, tag_layout_line_multiple, factor);
  } else if (!l.line_multiple && l.line < 0) {
    // A negative \sl is an exact height; INT32_MIN has no positive counterpart, so it becomes
    // INT32_MAX rather than overflowing on negation.
    add_length(cv, text, tag_layout_line_exact, l.line == INT32_MIN ? INT32_MAX : -l.line);
  } else if (!l.line_multiple && l.line > 0) {
    add_length(cv, text, tag_layout_line_at_least, l.line);
  }
  ColorEntry shade{};
  if (shading_of(cv, l, shade)) {
    add(cv, text, tag_layout_background, color_hex(shade));
    // A dark shade also sets white text on it.
    if (color_entry_is_dark(shade)) add(cv, text, tag_layout_foreground, "#ffffff");
  }
  return text;
}

}  // namespace

std::string twips_to_points(std::int32_t twips) {
  // Twips times 5 is hundredths of a point, done in long long so that no int32 input overflows:
  // 283 twips gives 1415, "14.15"; 290 gives 1450, "14.5"; 720 gives 3600, "36".
  long long hundredths = static_cast<long long>(twips) * 5;  // twips / 20 * 100
  char text[32];
  const char* sign = hundredths < 0 ? "-" : "";
  // The sign is taken off first so that / and % work on a non-negative value and the minus sign is
  // written once.
  if (hundredths < 0) hundredths = -hundredths;
  long long whole = hundredths / 100, part = hundredths % 100;
  if (part == 0)
    std::snprintf(text, sizeof text, "%s%lld", sign, whole);
  else if (part % 10 == 0)
    std::snprintf(text, sizeof text, "%s%lld.%lld", sign, whole, part / 10);
  else
    std::snprintf(text, sizeof text, "%s%lld.%02lld", sign, whole, part);
  return text;
}

std::string layout_text(Conversion& cv, const ParagraphLayout& l) { return layout_of(cv, l, true); }

std::string layout_text_without_indents(Conversion& cv, const ParagraphLayout& l) { return layout_of(cv, l, false); }

bool layout_tags_set(Conversion& cv) {
  return tag_is_set(cv.output, tag_paragraph_layout_begin) || tag_is_set(cv.output, tag_heading_layout_begin);
}
