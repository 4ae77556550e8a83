/*
 * Finds the program's data folder. DJDIR wins when it is set and not empty. Otherwise a
 * share/mivra tree beside the executable counts only if it holds an outputs folder. Failing that,
 * the tree one level up is returned, resolved where possible.
 */
#include "cli/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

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
  // readlink adds no terminating NUL, so the length it returns builds the string; a failure gives
  // ".".
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string program_data_folder() {
  if (const char* djdir = std::getenv("DJDIR"); djdir != nullptr && *djdir != '\0')
    return std::string(djdir) + "/lib/mivra";
  std::string dir = program_directory();
  std::string beside = dir + "/" MIVRA_DATA_SUBDIR;
  if (is_directory(beside + "/outputs")) return beside;
  std::error_code error;
  std::filesystem::path installed = std::filesystem::weakly_canonical(dir + "/../" MIVRA_DATA_SUBDIR, error);
  return error ? dir + "/../" MIVRA_DATA_SUBDIR : installed.string();
}
