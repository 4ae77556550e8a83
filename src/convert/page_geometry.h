// The document's page: paper size and margins (\paperw, \paperh, \margl, \margr, \margt,
// \margb, \landscape, and the first section's \pgwsxn, \pghsxn, \marglsxn ... \lndscpsxn),
// for formats that set their own page.
#pragma once

struct Conversion;

#include <cstdint>
#include <string>
#include <vector>

void reset_page_geometry(Conversion& cv);
// A control word (without its backslash); false when it is no page word.
bool page_geometry_word(Conversion& cv, const char* n);
// The first section has ended: later sections' pages are not the document's.
void page_geometry_section_ends(Conversion& cv);
// The page as the page_geometry tag takes it: paper width and height, then the left,
// right, top and bottom margins, in points. Empty when the document gives no page, or one
// that cannot be set (a paper smaller than 2 inches or larger than 200, margins that
// leave less than an inch).
std::vector<std::string> page_geometry_arguments(Conversion& cv);
// The page as the page_style tag takes it: the six values above, then the text's width
// and height, in points; the defaults of a document that gives none (Letter paper,
// margins of 1.25 inches left and right and 1 inch top and bottom) when it gives none
// that can be set.
std::vector<std::string> page_style_arguments(Conversion& cv);
// The width of the text between the margins, in twips, as page_style_arguments gives it.
std::int32_t page_text_width(Conversion& cv);
