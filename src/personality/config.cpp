#include "personality/config.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/diag.h"
#include "support/malloc.h"
#include "support/text.h"
#include "personality/loader.h"
#include "support/builtin_data.h"

#ifndef MIVRA_LIBRARY_TO_DATA
#define MIVRA_LIBRARY_TO_DATA "../share/mivra"
#endif

namespace {

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file this code was loaded from: the shared library, or the program it is linked
// into; empty when the system cannot tell.
std::string own_file() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&own_file), &info) != 0 && info.dli_fname != nullptr &&
      std::strchr(info.dli_fname, '/') != nullptr) {
    char* real = realpath(info.dli_fname, nullptr);
    if (real != nullptr) {
      std::string path = real;
      std::free(real);
      return path;
    }
  }
  // The main program is named by its bare name, or not at all: the running program.
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

// The data folder of the library's own installation: share/mivra beside the library (a
// build folder, or a package that carries the library with its data), or else the
// installed data folder relative to the library's folder. Nothing about the program that
// loaded the library counts.
std::string find_data_root() {
  std::string file = own_file();
  std::string dir = file.empty() ? "." : folder_of(file);
  std::string beside = dir + "/share/mivra";
  if (is_directory(beside + "/outputs")) return beside;
  std::error_code error;
  std::filesystem::path installed = std::filesystem::weakly_canonical(dir + "/" MIVRA_LIBRARY_TO_DATA, error);
  return error ? dir + "/" MIVRA_LIBRARY_TO_DATA : installed.string();
}

bool usable_directory(const char* dir) {
  return *dir != '\0' && access(dir, R_OK | X_OK) == 0 && is_directory(dir);
}

bool readable_file(const char* path) {
  struct stat info;
  return access(path, R_OK) == 0 && stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

const std::string& data_root() {
  static const std::string root = find_data_root();
  return root;
}

const std::string& default_outputs_dir() {
  static const std::string dir = data_root() + "/outputs/";
  return dir;
}

const std::string& default_charmaps_dir() {
  static const std::string dir = data_root() + "/charmaps/";
  return dir;
}

SearchPath make_search_path(const char* text) {
  SearchPath path;
  std::string rest = text == nullptr ? "" : text;
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t colon = rest.find(':', start);
    if (colon == std::string::npos) colon = rest.size();
    std::string piece = rest.substr(start, colon - start);
    if (usable_directory(piece.c_str())) path.dirs.push_back(piece);
    start = colon + 1;
  }
  return path;
}

namespace {

// Tests that a personality file can be read before it is loaded, so that a misspelt or
// unreadable personality ends the run instead of converting without tags. The first
// line keeps the form of the loader's own report (path, colon, reason).
bool openable_file(const char* path, int* error) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) {
    *error = errno;
    return false;
  }
  struct stat info;
  bool directory = fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode);
  std::fclose(f);
  *error = directory ? EISDIR : 0;
  return !directory;
}

// The names of the installed personalities: the built-in ones in the order of the
// documentation, then the files of the installed folder that are not among them, sorted.
std::string installed_names(const std::string& dir) {
  static const char* const shipped[] = {"html", "text", "vt", "latex", "rtf", "md"};
  std::vector<std::string> names;
  for (const char* name : shipped)
    if (find_builtin_output(name) != nullptr) names.push_back(name);
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && std::find(names.begin(), names.end(), name) == names.end())
      files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  names.insert(names.end(), files.begin(), files.end());
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

}  // namespace

OutputPersonality* load_installed_personality(const std::string& dir, const char* name,
                                              OutputPersonality* personality,
                                              const Messages& messages) {
  // An installed name is a file name: a path is no installed personality.
  const bool plain_name = *name != '\0' && std::strchr(name, '/') == nullptr;
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  int error = ENOENT;
  if (plain_name && openable_file(path.c_str(), &error)) return load_personality(personality, path.c_str(), messages);
  if (const BuiltinFile* builtin = plain_name ? find_builtin_output(name) : nullptr; builtin != nullptr)
    return load_personality_text(personality, builtin->bytes, builtin->length, name, messages);
  std::string text = std::string("mivra: cannot load the personality '") + name + "': ";
  if (plain_name && error != ENOENT && error != ENOTDIR)
    text += path + ": " + std::strerror(error);
  else
    text += "the personalities are " + installed_names(dir);
  fail_run(1, text);
}

OutputPersonality* load_personality_on_path(const SearchPath& search_path, const char* name,
                                            OutputPersonality* personality,
                                            const Messages& messages) {
  // A name that exists as given (relative to the working directory, or absolute) is
  // read from there; otherwise it is looked up below each search directory.
  int error = 0;
  if (openable_file(name, &error)) return load_personality(personality, name, messages);
  // An absolute path names one file: no folder of the search path can hold it.
  if (name[0] == '/') {
    if (error == ENOENT || error == ENOTDIR)
      fail_run(1, std::string("mivra: the personality file '") + name + "' does not exist");
    fail_run(1, std::string("mivra: cannot read the personality file '") + name + "': " + std::strerror(error));
  }
  if (search_path.dirs.empty()) fail_run(1, std::string("no directories to search for ") + name);
  for (const std::string& dir : search_path.dirs) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    if (readable_file(path.c_str())) return load_personality(personality, path.c_str(), messages);
  }
  std::string text;
  if (error != ENOENT && error != ENOTDIR && error != EISDIR)
    text = std::string(name) + ": " + std::strerror(error) + "\n";
  std::string dirs;
  for (const std::string& dir : search_path.dirs) dirs += (dirs.empty() ? "" : ", ") + dir;
  text += std::string("failed to find ") + name + " in search path dirs (" + dirs + ") or as a file";
  fail_run(1, text);
}
