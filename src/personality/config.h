// Configuration directories, the search path and personality lookup.
#pragma once

#include <string>
#include <vector>

#include "support/diag.h"

struct OutputPersonality;

// Installed data root: the "outputs" and "charmaps" directories live below it.
// DJDIR (if set) names the installation root as "$DJDIR/lib/mivra"; otherwise the
// directory is found beside the program (build tree) or in ../share/mivra (installed).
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
// the file of that name in the installed folder, or else the built-in one. A name that is
// neither fails the conversion (status 1) with "PATH: reason" and "mivra: cannot load
// the personality ...".
OutputPersonality* load_installed_personality(const char* name, OutputPersonality* personality,
                                              const Messages& messages);
// Loads a personality file: name as given, or below a folder of the search path.
OutputPersonality* load_personality_on_path(const SearchPath& search_path, const char* name,
                                            OutputPersonality* personality,
                                            const Messages& messages);
