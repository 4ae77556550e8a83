// Paragraph layout: indents, spacing, line spacing and shading of a paragraph, set by
// control words and handed to the personality as the text of its layout tags.
#pragma once

struct Conversion;

#include <cstdint>
#include <string>

struct ParagraphLayout {
  std::int32_t left = 0;   // twips
  std::int32_t right = 0;
  std::int32_t first = 0;  // first-line indent (negative: hanging)
  std::int32_t before = 0;
  std::int32_t after = 0;
  bool before_auto = false;
  bool after_auto = false;
  std::int32_t line = 0;    // \sl: positive at least, negative exactly, 0 single
  bool line_multiple = false;  // \slmult1: line counts 240ths of a single line
  std::int32_t shading = -1;   // \cbpat colour index (the fill), -1 none
  std::int32_t pattern = 0;    // \shading: hundredths of a percent of the pattern colour
  std::int32_t pattern_color = -1;  // \cfpat colour index; none: black
};

// The layout as the personality writes it (the layout tags in order), empty when the
// paragraph has nothing to say or the personality no layout tags.
std::string layout_text(Conversion& cv, const ParagraphLayout& layout);
// The layout without the indents (a list item: the list places it).
std::string layout_text_without_indents(Conversion& cv, const ParagraphLayout& layout);
// A length in twips as points, with at most two decimals ("36", "14.15", "-18").
std::string twips_to_points(std::int32_t twips);
// Whether the personality takes layout at all (the layout block tags are set).
bool layout_tags_set(Conversion& cv);
