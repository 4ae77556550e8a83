// Page headers and footers. A page has one header and one footer; an output without pages
// shows the first section's: its first-page header when \titlepg asks for one, else the
// header of every page (or of right pages), else of left pages. Each is converted into a
// text of its own while the walk meets it, and written between page_header_begin and
// page_header_end before the body's text (the footer between page_footer_begin and
// page_footer_end after it, or right after the header with page_footer_with_header).
// Later sections' headers and footers are left out. Without these tags headers and
// footers are left out as page furniture.
#pragma once

struct Conversion;

#include <cstdint>

// The header group has ended: the output goes back where it went.
void page_furniture_ends(Conversion& cv);
// The walk is converting a header or footer.
bool page_furniture_open(Conversion& cv);
// The block that holds the header or footer being converted (0 when none is): its tables
// stand in it, and are set as boxes of the page's furniture rather than tables of pages.
std::uint64_t page_furniture_block(Conversion& cv);
// Before the body's first text: writes the header (and the footer with it), once.
void page_header_flush(Conversion& cv);
// At the end of the body: writes the footer, once.
void page_footer_flush(Conversion& cv);
// A header or footer was written (the preamble takes what it needs).
bool page_furniture_written(Conversion& cv);
// A section ends (\sect): the headers met after it are a later section's.
void page_furniture_section_ends(Conversion& cv);
void page_furniture_reset(Conversion& cv);
