// The library's callbacks, handed to the JavaScript side of the package, and the picture
// folder of data: links.
#include <dirent.h>
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mivra.h"
#include "support/file_io.h"

// Each warning or note of a conversion; the JavaScript side keeps them for onWarning.
EM_JS(void, mivra_js_message, (const char* text), { Module["mivraMessage"](UTF8ToString(text)); });

// Each picture: its name, its type (the file extension) and a copy of its bytes. A
// non-zero return stops the conversion (the JavaScript callback threw).
EM_JS(int, mivra_js_picture,
      (const char* name, const char* type, const unsigned char* bytes, size_t length), {
        return Module["mivraPicture"](UTF8ToString(name), UTF8ToString(type),
                                      HEAPU8.slice(bytes, bytes + length));
      });

namespace {

void forward_message(const char* text, void*) { mivra_js_message(text); }

int forward_picture(const char* name, const char* type, const unsigned char* bytes, size_t length, void*) {
  return mivra_js_picture(name, type, bytes, length);
}

std::vector<std::string> files_of(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str()); dir != nullptr) {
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

extern "C" {

// Messages to the JavaScript side; pictures too when with_pictures is set.
EMSCRIPTEN_KEEPALIVE int mivra_js_connect(mivra_converter* cv, int with_pictures) {
  mivra_set_message_callback(cv, forward_message, nullptr);
  return mivra_set_picture_callback(cv, with_pictures != 0 ? forward_picture : nullptr, nullptr);
}

// Pictures as files in the (in-memory) folder, named PREFIX001.png ...: the output links
// them by their whole path, which the JavaScript side replaces by data: URLs.
EMSCRIPTEN_KEEPALIVE int mivra_js_picture_folder(mivra_converter* cv, const char* folder, const char* prefix) {
  mkdir(folder, 0700);
  for (const std::string& name : files_of(folder)) unlink((std::string(folder) + "/" + name).c_str());
  return mivra_set_picture_prefix(cv, prefix);
}

// Hands over every file of the folder (its whole path as the name) and removes it.
// Returns non-zero when the JavaScript side stopped.
EMSCRIPTEN_KEEPALIVE int mivra_js_deliver_folder(const char* folder) {
  int stopped = 0;
  for (const std::string& name : files_of(folder)) {
    std::string path = std::string(folder) + "/" + name;
    std::string bytes;
    if (stopped == 0 && read_whole_file(path, bytes)) {
      std::size_t dot = name.rfind('.');
      std::string type = dot == std::string::npos ? "" : name.substr(dot + 1);
      stopped = mivra_js_picture(path.c_str(), type.c_str(),
                                 reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    unlink(path.c_str());
  }
  return stopped;
}

}  // extern "C"
