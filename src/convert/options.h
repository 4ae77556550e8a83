// The settings of one conversion, as the command line gives them.
#pragma once

struct Conversion;

#include <string>

struct Options {
  bool dump = false;         // the word tree instead of a conversion
  bool debug = false;        // comments on what the engine does
  bool verbose = false;      // notes on the conversion as messages
  bool simple = false;       // no font changes
  bool noremap = false;      // 8-bit text is not remapped
  bool inline_text = false;  // no document head and tail
  bool nopict = false;       // no picture files and no picture links
  bool hidden_text = false;  // hidden text (\v) is converted as visible text
  // Where the converted document goes: empty for standard output (-o FILE sets it).
  std::string output_file;
  // Folder and name prefix of picture files (--picture-prefix); empty for the default,
  // "pict" beside the output file (the working directory for standard output).
  std::string picture_prefix;
  // The folder the library writes pictures to before it hands them over (empty: none);
  // messages name those pictures without it.
  std::string private_picture_folder;
};
