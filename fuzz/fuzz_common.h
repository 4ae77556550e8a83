// Shared by the fuzz targets: reading a document held in memory, the per-input option
// byte, the conversion of one input, failures as crashes and the scratch directory for
// picture files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "charset/converter.h"
#include "convert/conversion.h"
#include "convert/options.h"
#include "reader/parse.h"
#include "support/diag.h"

struct Word;
struct OutputPersonality;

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

// The options of an input's option byte (all off, pictures too, when it has none).
Options options_for(const Input& input);

// Warnings and notes of the code under test: lines on standard error, as the program
// prints them.
Messages stderr_messages();

// One input's conversion: made afresh for each input, with the installed character maps
// and its output kept in memory (and dropped).
class Session {
 public:
  Session(OutputPersonality* personality, const Options& options);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  Charmaps charmaps_;
  std::string output_;

 public:
  Conversion cv;
};

// Reads the bytes into a word tree with rd (one reader for each document), as the program
// reads its input file.
Word* read_tree(Reader& rd, const std::uint8_t* data, std::size_t size,
                const ReadWatcher* watcher = nullptr,
                ReadPruning pruning = ReadPruning::keep_all);

// The two trees have the same groups and words in the same places (the indexes of one
// word store).
bool same_tree(const Word* a, const Word* b);

// Runs fn with the current directory switched to a private scratch directory (created on
// first use, removed at exit), so that picture files land there.
void in_scratch_directory(void (*fn)(void*), void* context);

// Runs step. A conversion that fails (out of memory, a missing parameter) fails for no
// document and no personality file: its message is printed and the process ends as a crash.
template <class Step>
void or_crash(Step step) {
  try {
    step();
  } catch (const RunFailure& failure) {
    std::fprintf(stderr, "fuzz: the conversion failed with status %d: %s\n", failure.status,
                 failure.message.c_str());
    std::abort();
  }
}

}  // namespace fuzz
