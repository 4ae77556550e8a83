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
#include "convert/options.h"
#include "support/text.h"
#include "personality/loader.h"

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

struct SearchPath {
  std::vector<const char*> dirs;
  bool built = false;
};

SearchPath search_path;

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

// Splits search_path_text in place at each ':' and keeps the usable directories.
int build_search_path() {
  char* piece = search_path_text;
  while (piece != nullptr && *piece != '\0') {
    char* colon = std::strchr(piece, ':');
    char* rest = nullptr;
    if (colon != nullptr) {
      *colon = '\0';
      rest = colon + 1;
    }
    if (usable_directory(piece)) search_path.dirs.push_back(piece);
    piece = rest;
  }
  search_path.built = true;
  return static_cast<int>(search_path.dirs.size());
}

bool search_path_built() { return search_path.built; }

void show_dirs() {
  if (search_path.dirs.empty()) {
    std::fputs("no directories to show\n", stderr);
    end_run(1);
  }
  std::fprintf(stderr, "show_dirs: %d directories\n", static_cast<int>(search_path.dirs.size()));
  for (const char* dir : search_path.dirs) std::fprintf(stderr, "directory = %s\n", dir);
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

OutputPersonality* load_named(const char* name, OutputPersonality* personality) {
  const std::string& dir = default_outputs_dir();
  char* path = concat_strings(dir.c_str(), name);
  int error = 0;
  if (!openable_file(path, &error)) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(error));
    std::fprintf(stderr, "mivra: cannot load the personality '%s' from %s (installed: %s)\n", name,
                 dir.c_str(), personalities_in(dir).c_str());
    end_run(1);
  }
  OutputPersonality* result = load_personality(personality, path);
  mem_free(path);
  return result;
}

}  // namespace

OutputPersonality* get_config(const char* name, OutputPersonality* personality, int mode) {
  if (mode != config_search_path) return load_named(name, personality);
  if (search_path.dirs.empty()) {
    std::fprintf(stderr, "no directories to search for %s\n", name);
    end_run(1);
  }
  // A name that exists as given (relative to the working directory, or absolute) is
  // read from there; otherwise it is looked up below each search directory.
  int error = 0;
  if (openable_file(name, &error)) return load_personality(personality, name);
  for (const char* dir : search_path.dirs) {
    std::size_t len = std::strlen(dir);
    char* base = len > 0 && dir[len - 1] == '/' ? mem_strdup(dir) : concat_strings(dir, "/");
    char* path = concat_strings(base, name);
    mem_free(base);
    if (readable_file(path)) {
      OutputPersonality* result = load_personality(personality, path);
      mem_free(path);
      return result;
    }
    mem_free(path);
  }
  if (error != ENOENT && error != ENOTDIR && error != EISDIR)
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
  std::string dirs;
  for (const char* dir : search_path.dirs) dirs += (dirs.empty() ? "" : ", ") + std::string(dir);
  std::fprintf(stderr, "failed to find %s in search path dirs (%s) or as a file\n", name,
               dirs.c_str());
  end_run(1);
}
