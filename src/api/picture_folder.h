// Pictures handed to a callback: the engine writes them into a private folder, and they
// are delivered from there, in the order of their names, when the document is done.
#pragma once

#include <string>

#include "mivra.h"

struct PictureFolder {
  std::string path;
  bool open = false;
};

// Makes the private folder (in TMPDIR, or /tmp); false with errno on failure.
bool picture_folder_open(PictureFolder& folder);
// Hands every file of the folder to picture; false when the callback stopped it or a
// file could not be read, with the reason in stopped.
bool picture_folder_deliver(const PictureFolder& folder, mivra_picture_fn picture, void* user,
                            std::string& stopped);
// Removes the folder and what is left in it.
void picture_folder_close(PictureFolder& folder);
