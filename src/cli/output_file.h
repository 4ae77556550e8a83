// The file named with -o: written through a temporary file beside it and renamed over it
// only when everything was written, so that a failed run leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
  std::string name;       // as given, for messages
  std::string target;     // the file that is replaced (a symbolic link's target)
  std::string temporary;  // empty when the file is written directly
  int fd = -1;
  int slot = -1;          // the temporary's place in the list the signal handler removes
  std::string error;      // "mivra: cannot ... 'NAME': reason" after a failure
};

// Opens name for writing: a device, FIFO or terminal that exists is written directly;
// anything else gets a temporary file in its folder. False with the error set.
bool output_file_open(OutputFile& output, const char* name);
// Closes and, for a temporary file, renames it over the named file; false with the error.
bool output_file_commit(OutputFile& output);
// Removes the temporary file of a document that failed.
void output_file_abandon(OutputFile& output);

// The converted document never replaces the document read: true, with the message, when
// the output (the file name, or standard output when name is nullptr) is the input file
// itself (the same file through any name or link).
bool output_onto_input(std::FILE* input, const char* name, std::string& message);
