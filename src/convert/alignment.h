// The alignment block of the current paragraph.
#pragma once

#include <cstddef>

#include "convert/handler.h"

struct Conversion;

// Opened for alignment (none for align_left), after ending an open one of another
// alignment; level is the nesting level of the group that asks for it.
void settle_alignment(Conversion& cv, Alignment alignment, std::size_t level);
void end_alignment_block(Conversion& cv);
// At the end of the group of that level: ends the alignment block it (or a group inside
// it) opened, unless the enclosing group goes on with the same alignment.
void leave_alignment(Conversion& cv, std::size_t level, Alignment outer);
