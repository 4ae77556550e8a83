// The file named with -o: written through a temporary file beside it and renamed over it
// only when everything was written, so that a failed run leaves the old file as it was.
#pragma once

#include <cstdio>

// Points the output stream at name: a device, FIFO or terminal that exists is written
// directly; anything else gets a temporary file in its folder. A name that cannot be
// written is reported and the run ends with status 1.
void output_file_open(const char* name);
// The converted document never replaces the document read: when the output (the file
// named with -o, or standard output when name is nullptr) is the input file itself
// (the same file through any name or link), the run ends with status 1 before anything
// is written.
void refuse_output_onto_input(std::FILE* input, const char* name);
// Flushes, closes and, for a temporary file, renames it over the named file. A failure
// is reported (name and reason) and ends the run with status 1.
void output_file_commit();
// Removes the temporary file of a run that ends without committing it.
void output_file_abandon();
