// The style sheet: paragraph styles by number, with what makes a style a heading.
#pragma once

#include <cstdint>

// The heading level (1 to 6) of a paragraph style, 0 when it is no heading.
int style_heading_level(std::int32_t style);
// The heading level of an outline level (\outlinelevelN: 0 is the top), 0 for none.
int outline_heading_level(std::int32_t outline_level);
// Forgets every style (a new document).
void stylesheet_reset();
