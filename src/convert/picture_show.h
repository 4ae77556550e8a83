// How the output shows a picture whose file was written: the file it links (the original,
// or an SVG or PDF made from it), the size the document gives it, or a placeholder.
#pragma once

struct Conversion;

#include <string>

#include "picture/picture_geometry.h"

enum class PictureFormat { bitmap, wmf, emf, other_metafile };

// Writes the output for the picture file at path (closed): converts a metafile, works out
// the displayed size and writes the personality's picture tags.
void show_picture(Conversion& cv, const std::string& path, PictureFormat format, const PictureGeometry& geometry);

// Forgets the run's conversion time and warnings (for a second document in one process).
void reset_picture_conversions(Conversion& cv);
