// Picture files: names, exclusive creation and relative links.
#include "convert/picture_file.h"

#include "convert/conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "convert/options.h"

namespace {

// Tries per picture before giving up on a folder full of picture files.
constexpr int kMaxAttempts = 1 << 20;

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder part of a path, with its final slash ("" for a bare name).
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string canonical_folder(const std::string& folder) {
  char* resolved = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result = resolved;
  std::free(resolved);
  return result;
}

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The output file that pictures go beside: the -o file, unless that is a device, a FIFO
// or a terminal (which has no folder of documents), when they go where they go for
// standard output.
const char* picture_output_file(Conversion& cv) {
  if (cv.opt.output_file.empty()) return nullptr;
  struct stat info;
  if (stat(cv.opt.output_file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return nullptr;
  return cv.opt.output_file.c_str();
}

}  // namespace

std::string picture_prefix(Conversion& cv) {
  if (!cv.opt.picture_prefix.empty()) {
    std::string prefix = cv.opt.picture_prefix;
    if (prefix.back() == '/') return prefix + "pict";
    if (is_directory(prefix)) return prefix + "/pict";
    return prefix;
  }
  if (const char* output = picture_output_file(cv); output != nullptr)
    return folder_of(output) + "pict";
  return "pict";
}

std::FILE* create_picture_file(const std::string& prefix, std::int32_t& number,
                               const char* extension, std::string& path) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03ld", static_cast<long>(number));
    path = prefix + digits + "." + extension;
    if (number < INT32_MAX) ++number;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::FILE* file = fdopen(fd, "wb");
      if (file == nullptr) close(fd);
      return file;
    }
    if (errno != EEXIST || number == INT32_MAX) return nullptr;
  }
  return nullptr;
}

std::string picture_link(Conversion& cv, const std::string& path) {
  if (!path.empty() && path[0] == '/' && !cv.opt.picture_prefix.empty() &&
      cv.opt.picture_prefix[0] == '/')
    return path;
  const char* output = picture_output_file(cv);
  std::string from = canonical_folder(output != nullptr ? folder_of(output) : "");
  std::string to = canonical_folder(folder_of(path));
  if (from.empty() || to.empty()) return path;
  std::vector<std::string> from_parts = components(from);
  std::vector<std::string> to_parts = components(to);
  std::size_t common = 0;
  while (common < from_parts.size() && common < to_parts.size() &&
         from_parts[common] == to_parts[common])
    ++common;
  std::string link;
  for (std::size_t i = common; i < from_parts.size(); ++i) link += "../";
  for (std::size_t i = common; i < to_parts.size(); ++i) link += to_parts[i] + "/";
  return link + path.substr(folder_of(path).size());
}
