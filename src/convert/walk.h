// What the tree walk does for the parts it calls. Each part that writes content asks the
// walk first to prepare the output at the point it has reached; the walk registers these
// services with the conversion when it starts (convert_document), so that the parts
// depend on this header and not on the walk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/conversion.h"

struct Word;

// Prepares the output for text at the current point of the walk: the body, the table
// cell and the alignment block of the paragraph, and the character attributes in effect.
// Everything that writes document content calls it first.
inline void begin_content(Conversion& cv) { cv.walk.begin_content(cv); }
// The same but for the character attributes: for tags that stand between blocks.
inline void settle_paragraph(Conversion& cv) { cv.walk.settle_paragraph(cv); }
// The body, the page header before the first text, and the section's break and columns.
inline void settle_page(Conversion& cv) { cv.walk.settle_page(cv); }
// Only the body and the tables (a break between paragraphs: a table ends before it).
inline void settle_table_structure(Conversion& cv) { cv.walk.settle_table_structure(cv); }
// The body begins (its tag, and the title that stands in for a missing one) once.
inline void start_body(Conversion& cv) { cv.walk.start_body(cv); }
// Document text as the walk writes it.
inline void write_text(Conversion& cv, const char* text) { cv.walk.write_text(cv, text); }
// The replacement characters after a \u escape at the current point of the walk (\ucN).
inline std::int32_t current_unicode_skip_count(Conversion& cv) {
  return cv.walk.current_unicode_skip_count(cv);
}
// The word the walk takes next in the group `up` levels out from the one being walked
// (0: this group); nullptr past the outermost group or at a group's end.
inline const Word* next_word_of_group(Conversion& cv, std::size_t up) {
  return cv.walk.next_word_of_group(cv, up);
}
