// The document information group.
#pragma once

struct Conversion;

struct Word;

// Writes the date held by the \yr, \mo, \dy, \hr and \min words from first to the end of
// their list: "day month year " when all three are set, "hh:mm " when both are non-zero.
void write_info_date(Conversion& cv, const Word* first);

// At the end of the header: the fallback title when the document gave none.
void write_title_fallback(Conversion& cv);
