/*
 * Creates a private temporary folder, later hands each file in it to a caller's callback in name
 * order, then deletes the files and the folder. Open must succeed before deliver; close acts only
 * on a folder that open marked open.
 */
#include "api/picture_folder.h"

#include "support/file_io.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Names sort bytewise, fixing delivery order; a folder that cannot be opened yields an empty list.
std::vector<std::string> files_of(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str()); dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool picture_folder_open(PictureFolder& folder) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mivra-pictures-XXXXXX";
  // mkdtemp overwrites the trailing XXXXXX in place, so pattern becomes the created path.
  if (mkdtemp(pattern.data()) == nullptr) return false;
  folder.path = pattern;
  folder.open = true;
  return true;
}

bool picture_folder_deliver(const PictureFolder& folder, mivra_picture_fn picture, void* user,
                            std::string& stopped) {
  for (const std::string& name : files_of(folder.path)) {
    std::string bytes;
    if (!read_whole_file(folder.path + "/" + name, bytes)) {
      stopped = "cannot read the picture " + name;
      return false;
    }
    std::size_t dot = name.rfind('.');
    // The type is the text after the last dot: "scan.v2.png" gives "png", and a name with no dot
    // gives an empty type.
    std::string type = dot == std::string::npos ? "" : name.substr(dot + 1);
    // A nonzero return stops delivery; pictures already handed over stay delivered.
    if (picture(name.c_str(), type.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                bytes.size(), user) != 0) {
      stopped = "the picture callback stopped the conversion";
      return false;
    }
  }
  return true;
}

void picture_folder_close(PictureFolder& folder) {
  if (!folder.open) return;
  for (const std::string& name : files_of(folder.path)) unlink((folder.path + "/" + name).c_str());
  // The folder is removed after its files because rmdir removes only an empty directory.
  rmdir(folder.path.c_str());
  folder.open = false;
}
