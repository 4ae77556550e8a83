// Many documents in one run: each input converted into an output folder, on several
// threads, each thread with a converter of its own.
#pragma once

#include <string>
#include <vector>

#include "mivra.h"

// One personality setting as the command line gave it, in order.
struct PersonalityStep {
  enum Kind { installed, file } kind;
  std::string name;
};

struct BatchJob {
  std::vector<const char*> inputs;
  std::string folder;
  std::string data_folder;  // the installed personalities and character maps
  unsigned options = 0;
  std::string search_path;  // for personality files (empty: none was loaded by path)
  std::vector<PersonalityStep> steps;
  unsigned threads = 0;  // 0: one per processor
};

// Converts every input; reports each failure as "mivra: INPUT: reason" on standard
// error and returns the worst status of any document.
int convert_batch(const BatchJob& job);
