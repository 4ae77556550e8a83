// Shapes (\shp, \shpgrp): the pictures a shape holds, its text box, and its result for
// readers without shapes.
#pragma once

struct Conversion;

#include <cstdint>

// The walk leaves the group of a shape (marked by structure_shape_begins).
void shape_ends(Conversion& cv);
// A picture of the innermost open shape, by the digest and length of its bytes: true when
// the shape showed the same picture already (it is then not shown again).
bool shape_picture_shown_before(Conversion& cv, std::uint64_t digest, std::uint64_t length);
void shape_reset(Conversion& cv);
