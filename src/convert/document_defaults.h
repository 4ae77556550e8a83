// The document's default font and size: \deff, {\*\defchp ...} and the Normal style.
#pragma once

struct Conversion;

#include <cstdint>

// Writes the body's begin tag: body_begin_font with the default font, its generic
// family and the default size when the personality sets it and the font is known,
// else body_begin. Writes the style sheet's rules and header_end before it.
void write_body_begin(Conversion& cv);
// Forgets the defaults (a new document).
void document_defaults_reset(Conversion& cv);
// The size in half points is the body's (written on the body, so that text in it needs
// no size of its own) and no other size is in effect.
bool is_body_size(Conversion& cv, std::int32_t half_points);
// The default size in half points (the Normal style's, the document's, else 24).
std::int32_t default_font_size(Conversion& cv);
