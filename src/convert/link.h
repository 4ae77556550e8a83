// Hyperlinks, bookmarks and link targets as the output holds them.
#pragma once

struct Conversion;

#include <string>

// A link target as it may stand in a URL: space, quotation mark, <, >, backslash, ^, `,
// {, |, }, control characters, the UTF-8 bytes of characters beyond ASCII, a % that begins
// no %XX escape, every # after the first, and square brackets but those around a host
// address percent-encoded; every other byte unchanged.
// With fragment, the target is a fragment alone (an anchor's name): every # is encoded.
std::string percent_encode(const std::string& target, bool fragment = false);
// A target or file name as it goes into a tag: percent-encoded, then through the
// character map, so that it can neither break out of the tag nor change its meaning.
std::string escape_target(Conversion& cv, const std::string& target, bool fragment = false);

// The field handler asks for a hyperlink; the walk begins it once the handler returned.
void request_link(Conversion& cv, const std::string& target);
bool link_requested(Conversion& cv);
// Writes the requested link: link_begin with the target when the personality sets it
// (returns true: the link is open until end_link), otherwise hyperlink_begin, the target
// and hyperlink_end (returns false).
bool begin_requested_link(Conversion& cv);
// link_end with the target of the innermost open link.
void end_link(Conversion& cv);
// Before a link or a note reference, which no link may hold: the open links end, and the
// innermost begins again (resume_links) at the next text in the same block.
void interrupt_links(Conversion& cv);
void resume_links(Conversion& cv);
// A paragraph, page or section end: the open links end for good.
void end_links_here(Conversion& cv);

// A bookmark: the anchor tag with the name, when the personality sets it.
void write_anchor(Conversion& cv, const std::string& name);
