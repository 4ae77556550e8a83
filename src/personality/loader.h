// Reading personality files into an OutputPersonality record.
#pragma once

#include <cstddef>
#include <cstdio>

#include "support/diag.h"

struct OutputPersonality;

// Loads the entries of the file at path into p (a new record when p is nullptr).
// Returns the record, also when the file cannot be opened (reported as "PATH: reason"),
// or nullptr when memory ran out while a value was read. Unknown names are reported.
OutputPersonality* load_personality(OutputPersonality* p, const char* path,
                                    const Messages& messages);
// The same from the text of a personality file; label names it in reports.
OutputPersonality* load_personality_text(OutputPersonality* p, const char* text,
                                         std::size_t length, const char* label,
                                         const Messages& messages);
// The same from an open stream.
OutputPersonality* load_personality_from(OutputPersonality* p, std::FILE* f, const char* path,
                                         const Messages& messages);

// Reads the value that starts at the current position of f (the line after a name
// line): its value lines with their escapes, joined by line feeds. The line that ends
// the value is left unread. When line_number is given it counts the lines consumed.
// The caller owns the text (mem_free); nullptr when memory runs out.
char* read_tag_value(std::FILE* f, int* line_number = nullptr);
