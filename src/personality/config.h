// Configuration directories, the search path and personality lookup.
#pragma once

#include <string>

struct OutputPersonality;

// Installed data root: the "outputs" and "charmaps" directories live below it.
// DJDIR (if set) names the installation root as "$DJDIR/lib/mivra"; otherwise the
// directory is found beside the program (build tree) or in ../share/mivra (installed).
const std::string& data_root();
const std::string& default_outputs_dir();   // with its final slash
const std::string& default_charmaps_dir();  // with its final slash

int build_search_path();
bool search_path_built();
void show_dirs();

enum ConfigMode { config_search_path = 0, config_name = 1 };
OutputPersonality* get_config(const char* name, OutputPersonality* personality, int mode);
