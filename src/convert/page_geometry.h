// The document's page: paper size and margins (\paperw, \paperh, \margl, \margr, \margt,
// \margb, \landscape), for formats that set their own page.
#pragma once

struct Conversion;

#include <string>
#include <vector>

void reset_page_geometry(Conversion& cv);
// A control word (without its backslash); false when it is no page word.
bool page_geometry_word(Conversion& cv, const char* n);
// The page as the page_geometry tag takes it: paper width and height, then the left,
// right, top and bottom margins, in points. Empty when the document gives no page, or one
// that cannot be set (a paper smaller than 2 inches or larger than 200, margins that
// leave less than an inch).
std::vector<std::string> page_geometry_arguments(Conversion& cv);
