// A whole document: read, checked and converted (or dumped) by one conversion.
#pragma once

#include <cstdio>

struct Conversion;

// Reads the document from input and writes its conversion (or, with the dump option, its
// word tree) to the conversion's output, flushed at the end. name is the document's name
// for the title (nullptr: none); label names the document in messages (nullptr: the name,
// or "the document" without one). Failures throw RunFailure.
void convert_whole_document(Conversion& cv, std::FILE* input, const char* name,
                            const char* label = nullptr);
