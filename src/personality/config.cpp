#include "personality/config.h"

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

#ifndef MIVRA_DATA_SUBDIR
#define MIVRA_DATA_SUBDIR "share/mivra"
#endif

namespace {

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string program_directory() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The installation root holding outputs/ and charmaps/. DJDIR, when set, names the
// installation as "$DJDIR/lib/mivra"; otherwise the data is found beside the program
// (a build tree) or in ../share/mivra (an installed program).
std::string find_data_root() {
  if (const char* djdir = std::getenv("DJDIR"); djdir != nullptr && *djdir != '\0')
    return std::string(djdir) + "/lib/mivra";
  std::string dir = program_directory();
  std::string beside = dir + "/" MIVRA_DATA_SUBDIR;
  if (is_directory(beside + "/outputs")) return beside;
  std::error_code error;
  std::filesystem::path installed =
      std::filesystem::weakly_canonical(dir + "/../" MIVRA_DATA_SUBDIR, error);
  return error ? dir + "/../" MIVRA_DATA_SUBDIR : installed.string();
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

// The personality files of a directory, sorted, separated by ", ".
std::string personalities_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? "none" : list;
}

}  // namespace

OutputPersonality* load_installed_personality(const char* name, OutputPersonality* personality,
                                              const Messages& messages) {
  const std::string& dir = default_outputs_dir();
  std::string path = dir + name;
  int error = 0;
  if (openable_file(path.c_str(), &error)) return load_personality(personality, path.c_str(), messages);
  if (const BuiltinFile* builtin = find_builtin_output(name); builtin != nullptr)
    return load_personality_text(personality, builtin->bytes, builtin->length, name, messages);
  std::string text = path + ": " + std::strerror(error) + "\nmivra: cannot load the personality '" +
                     name + "' from " + dir + " (installed: " + personalities_in(dir) + ")";
  fail_run(1, text);
}

OutputPersonality* load_personality_on_path(const SearchPath& search_path, const char* name,
                                            OutputPersonality* personality,
                                            const Messages& messages) {
  // A name that exists as given (relative to the working directory, or absolute) is
  // read from there; otherwise it is looked up below each search directory.
  int error = 0;
  if (openable_file(name, &error)) return load_personality(personality, name, messages);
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
