#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/diag.h"
#include "personality/output.h"

namespace {

struct OutputFile {
  std::string name;       // as given, for messages
  std::string target;     // the file that is replaced (a symbolic link's target)
  std::string temporary;  // empty when the file is written directly
  int fd = -1;
};

OutputFile output;
// The temporary name as a plain array, for the signal handler.
char temporary_for_signal[4096];

[[noreturn]] void fail(const char* what, const std::string& name, int error) {
  std::fprintf(stderr, "mivra: %s '%s': %s\n", what, name.c_str(), std::strerror(error));
  end_run(1);
}

// An interrupted run removes its temporary file and ends as the signal asks.
void remove_on_signal(int signal_number) {
  if (temporary_for_signal[0] != '\0') unlink(temporary_for_signal);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name stands for: a symbolic link is replaced at its target, so that the
// link stays a link.
std::string resolve_target(const char* name) {
  struct stat info;
  if (lstat(name, &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* real = realpath(name, nullptr); real != nullptr) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return name;
}

void open_temporary() {
  struct stat old;
  bool replaces = stat(output.target.c_str(), &old) == 0;
  std::string folder = folder_of(output.target);
  std::string pattern = folder + "/." + base_of(output.target) + ".XXXXXX";
  if (pattern.size() >= sizeof temporary_for_signal) fail("cannot write", output.name, ENAMETOOLONG);
  int fd = mkstemp(pattern.data());
  if (fd < 0) fail("cannot create", output.name, errno);
  output.temporary = pattern;
  output.fd = fd;
  std::memcpy(temporary_for_signal, pattern.c_str(), pattern.size() + 1);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, remove_on_signal);

  mode_t mode;
  if (replaces) {
    // Keep the owner where we may (a file of another user rewritten by root); a change
    // of owner clears the set-id bits, so the mode comes after it.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not the owner: the new file keeps ours, as any rewrite would.
    }
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) fail("cannot write", output.name, errno);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void refuse_output_onto_input(std::FILE* input, const char* name) {
  struct stat in;
  if (fstat(fileno(input), &in) != 0 || !S_ISREG(in.st_mode)) return;
  struct stat out;
  bool onto_input = name != nullptr ? stat(name, &out) == 0 && same_file(in, out)
                                    : fstat(STDOUT_FILENO, &out) == 0 && same_file(in, out);
  if (!onto_input) return;
  if (name != nullptr)
    std::fprintf(stderr, "mivra: the output file '%s' is the input file; nothing was written\n",
                 name);
  else
    std::fputs("mivra: standard output is the input file; nothing was written\n", stderr);
  end_run(1);
}

void output_file_open(const char* name) {
  output.name = name;
  if (*name == '\0') fail("cannot create", output.name, ENOENT);
  output.target = resolve_target(name);
  struct stat info;
  if (stat(output.target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    int fd = open(output.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open output file", output.name, errno);
    output.fd = fd;
  } else {
    open_temporary();
  }
  out_set_target(output.fd, output.name.c_str());
}

void output_file_commit() {
  out_flush();
  if (output.fd < 0) return;
  int fd = output.fd;
  output.fd = -1;
  out_set_target(STDOUT_FILENO, nullptr);
  if (close(fd) != 0) fail("cannot write", output.name, errno);
  if (output.temporary.empty()) return;
  if (rename(output.temporary.c_str(), output.target.c_str()) != 0)
    fail("cannot replace", output.name, errno);
  output.temporary.clear();
  temporary_for_signal[0] = '\0';
}

void output_file_abandon() {
  if (output.temporary.empty()) return;
  unlink(output.temporary.c_str());
  output.temporary.clear();
  temporary_for_signal[0] = '\0';
}
