// Shared by the fuzz targets: reading a document held in memory, the per-input option
// byte, the scratch directory for picture files and the reset of process-wide state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/parse.h"

struct Word;

namespace fuzz {

// Options chosen by an input. An input whose first byte has the high bit set uses that
// byte as a set of the flags below and the rest as the document; any other input is a
// document as it stands, converted with the defaults (pictures off).
enum Flag : std::uint8_t {
  flag_noremap = 0x01,
  flag_pictures = 0x02,
  flag_debug = 0x04,
  flag_inline = 0x08,
  flag_simple = 0x10,
  flag_html = 0x20,  // the shipped html personality instead of the built-in one
};

struct Input {
  bool has_flags = false;
  std::uint8_t flags = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

Input split_input(const std::uint8_t* data, std::size_t size);

// Sets the opt_* flags from an input's option byte (all off when it has none).
void apply_flags(const Input& input);

// Reads the bytes into a word tree as the program reads its input file.
Word* read_tree(const std::uint8_t* data, std::size_t size, const ReadWatcher* watcher = nullptr,
                ReadPruning pruning = ReadPruning::keep_all);

// The two trees have the same groups and words in the same places.
bool same_tree(const Word* a, const Word* b);

// Runs fn with the current directory switched to a private scratch directory (created on
// first use, removed at exit), so that picture files land there.
void in_scratch_directory(void (*fn)(void*), void* context);

// Puts the conversion engine, the tables and the character converters back in their
// start state (the string table is kept: see the definition).
void reset_document_state();

}  // namespace fuzz
