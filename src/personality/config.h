// Configuration directories, the search path and personality lookup.
#pragma once

#include <string>
#include <vector>

#include "support/diag.h"

struct OutputPersonality;

// The data folder of the library's installation, holding the "outputs" and "charmaps"
// folders: share/mivra beside the library (or the program it is linked into), or the
// installed data folder relative to the library's folder. Found from where the library's
// own code is, never from the program that loaded it.
const std::string& data_root();
const std::string& default_outputs_dir();   // with its final slash
const std::string& default_charmaps_dir();  // with its final slash

// The folders searched for personality files named by path.
struct SearchPath {
  std::vector<std::string> dirs;
};
// The usable folders of a ':'-separated list.
SearchPath make_search_path(const char* text);

// Loads an installed personality by name into personality (a new record when nullptr):
// the file of that name in the folder dir, or else the built-in one. A name that is
// neither (or holds a '/') fails the conversion (status 1) with one line naming the
// personalities there are.
OutputPersonality* load_installed_personality(const std::string& dir, const char* name,
                                              OutputPersonality* personality,
                                              const Messages& messages);
// Loads a personality file: name as given, or below a folder of the search path.
OutputPersonality* load_personality_on_path(const SearchPath& search_path, const char* name,
                                            OutputPersonality* personality,
                                            const Messages& messages);
