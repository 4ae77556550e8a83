// The style sheet: paragraph styles by number, with what makes a style a heading.
#pragma once

struct Conversion;

#include <cstdint>

// The heading level (1 to 6) of a paragraph style, 0 when it is no heading.
int style_heading_level(Conversion& cv, std::int32_t style);
// The heading level of an outline level (\outlinelevelN: 0 is the top), 0 for none.
int outline_heading_level(std::int32_t outline_level);
// What a paragraph style's definition sets of the look of its text (-1: not set).
struct StyleLook {
  std::int32_t font = -1;        // font number
  std::int32_t size = -1;        // half points
  std::int32_t bold = -1;        // 1 on, 0 off
  std::int32_t italic = -1;
  std::int32_t before = -1;      // twips
  std::int32_t after = -1;
};

// The look of a paragraph style; nullptr when the style sheet has no such style.
const StyleLook* style_look(Conversion& cv, std::int32_t style);
// Writes the style sheet's rules for the headings' styles (style_sheet_begin, a
// style_rule per heading style, style_sheet_end), when the personality sets the tags.
void write_style_rules(Conversion& cv, std::int32_t default_size);
// Forgets every style (a new document).
void stylesheet_reset(Conversion& cv);
