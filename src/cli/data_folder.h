// Where the program finds its data: the installation it belongs to.
#pragma once

#include <string>

// The program's data folder, holding "outputs" and "charmaps": "$DJDIR/lib/mivra" when
// DJDIR is set, else share/mivra beside the program (a build folder) or in ../share/mivra
// (an installed program).
std::string program_data_folder();
