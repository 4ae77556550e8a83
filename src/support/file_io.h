// Whole files in and out.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file at path into bytes; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::string& bytes);
// Writes all of bytes to fd, again after an interruption; false when a write fails, with
// its error number in *error when error is given (EIO for a write of nothing).
bool write_all(int fd, const char* bytes, std::size_t length, int* error = nullptr);
