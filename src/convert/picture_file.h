// Picture files: their names, their creation without replacing a file, and the link
// that names them from the output.
#pragma once

struct Conversion;

#include <cstdint>
#include <cstdio>
#include <string>

// The folder and name prefix of picture files: the picture option when given (a folder,
// or a name ending in "/", means "pict" in that folder), otherwise "pict" beside the
// output file, or in the working directory for standard output.
std::string picture_prefix(Conversion& cv);

// Creates the first picture file prefix + number + "." + extension, from number on, that
// does not exist yet; number is left past the name used. Returns the open file and sets
// path, or nullptr when none can be made.
std::FILE* create_picture_file(const std::string& prefix, std::int32_t& number,
                               const char* extension, std::string& path);

// How the output names a picture file at path: relative to the output file's folder (to
// the working directory for standard output); absolute when the picture option gave an
// absolute prefix.
std::string picture_link(Conversion& cv, const std::string& path);
