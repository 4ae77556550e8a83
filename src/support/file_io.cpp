/*
 * Reads a file whole into a string and writes a buffer to a descriptor in full, looping over
 * partial reads and writes until done or failed.
 */
#include "support/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool read_whole_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool write_all(int fd, const char* bytes, std::size_t length, int* error) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno of its own, so EIO is given for it; only EINTR is
      // retried.
      if (error != nullptr) *error = written < 0 ? errno : EIO;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}
