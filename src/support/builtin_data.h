// The installed personalities and character maps, built into the library as data, so
// that a converter works without any files on disk.
#pragma once

#include <cstddef>

struct BuiltinFile {
  const char* name;   // the file name ("html", "SYMBOL" ...)
  const char* bytes;  // its contents
  std::size_t length;
};

// The built-in file of that name, or nullptr.
const BuiltinFile* find_builtin_output(const char* name);
const BuiltinFile* find_builtin_charmap(const char* name);
