// Small text helpers shared by the file readers.
#pragma once

#include <cstdio>

// A new text holding first then second; owned by the caller (mem_free).
char* concat_strings(const char* first, const char* second);
// Reads up to and including the next line feed; returns it, or 0 at end of input.
int skip_to_eol(std::FILE* stream);
