// Picture data and picture files.
#pragma once

struct Conversion;

#include <cstddef>
#include <cstdio>

// A data word of the picture being read; creates the group's picture file when needed.
void write_picture_data(Conversion& cv, const char* text, std::FILE*& picture_file);
// The raw bytes after \binN in the picture being read (written unchanged).
void write_picture_bytes(Conversion& cv, const char* bytes, std::size_t length, std::FILE*& picture_file);
// End of a group while a picture is being read: closes its file and writes the image link.
void finish_picture(Conversion& cv, std::FILE*& picture_file);
