// Sections: their columns and the break that begins each one.
#pragma once

struct Conversion;

#include <cstdint>

// \sect with section_break set: ends the section; the next one begins at its first
// content, with the break its own properties ask for. False when the personality has no
// section tags (the old section mark stays).
bool section_ends(Conversion& cv);
// Before the content of a section: writes its break and opens its columns.
void section_settle(Conversion& cv);
void section_reset(Conversion& cv);
// The block that the body's content stands in: the section's columns, or 0 (none).
std::uint64_t section_block(Conversion& cv);
