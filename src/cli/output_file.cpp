/*
 * Writes a named output file through a hidden temporary beside its target, renamed over the target
 * on commit or unlinked on abandon; an existing file that is not a regular file is opened and
 * written directly instead. output_file_open comes first, then output_file_commit or
 * output_file_abandon. Each temporary's name is copied into a fixed slot table, so the handler
 * installed for SIGINT, SIGTERM and SIGHUP can unlink every temporary still pending.
 * output_onto_input detects a run whose output is its own input.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


namespace {

// The temporary files being written, for the signal handler: one slot per thread.
constexpr int kSlots = 64;
// A slot holds a name of up to 4095 characters plus its terminator; an empty first character marks
// the slot as holding no name.
char temporaries[kSlots][4096];
std::atomic<bool> slot_used[kSlots];

// Walks all 64 slots, used or not, and unlinks only the non-empty names.
void remove_temporaries() {
  for (auto& name : temporaries)
    if (name[0] != '\0') unlink(name);
}

bool fail(OutputFile& output, const char* what, int error) {
  output.error = std::string("mivra: ") + what + " '" + output.name + "': " + std::strerror(error);
  return false;
}

// An interrupted run removes its temporary file and ends as the signal asks.
void remove_on_signal(int signal_number) {
  remove_temporaries();
  // Restoring the default action before raising again ends the process with that signal's usual
  // outcome instead of re-entering this handler.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // For example, "out.txt" gives ".", "/out.txt" gives "/" and "a/b/c" gives "a/b".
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
    // When realpath fails, as for a dangling link, the link's own name is returned, so the link
    // itself is replaced.
    if (char* real = realpath(name, nullptr); real != nullptr) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return name;
}

bool open_temporary(OutputFile& output) {
  struct stat old;
  bool replaces = stat(output.target.c_str(), &old) == 0;
  std::string folder = folder_of(output.target);
  // "docs/out.html" gives "docs/.out.html.XXXXXX": a dot file in the same folder as its target.
  std::string pattern = folder + "/." + base_of(output.target) + ".XXXXXX";
  // Checked before mkstemp, so a created name always fits a slot.
  if (pattern.size() >= sizeof temporaries[0]) return fail(output, "cannot write", ENAMETOOLONG);
  int slot = 0;
  // With all 64 slots taken, slot ends at kSlots; the file is still created, but the signal
  // handler will not know of it.
  for (; slot < kSlots; ++slot) {
    bool expected = false;
    if (slot_used[slot].compare_exchange_strong(expected, true)) break;
  }
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    if (slot < kSlots) slot_used[slot] = false;
    return fail(output, "cannot create", errno);
  }
  output.temporary = pattern;
  output.fd = fd;
  output.slot = slot < kSlots ? slot : -1;
  if (output.slot >= 0) std::memcpy(temporaries[slot], pattern.c_str(), pattern.size() + 1);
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
    // umask can only be read by setting it, so the old mask is put back at once; a mask of 022
    // gives 0644.
    mode = 0666 & ~mask;
  }
  // On failure fd and temporary are already set, so output_file_abandon still closes and removes
  // the file.
  if (fchmod(fd, mode) != 0) return fail(output, "cannot write", errno);
  return true;
}

void release_slot(OutputFile& output) {
  if (output.slot < 0) return;
  // The name is cleared before the slot is freed, so the handler never sees a slot another thread
  // is refilling.
  temporaries[output.slot][0] = '\0';
  slot_used[output.slot] = false;
  output.slot = -1;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool output_onto_input(std::FILE* input, const char* name, std::string& message) {
  struct stat in;
  // An input that is not a regular file, such as a pipe or terminal, is never reported as the
  // output.
  if (fstat(fileno(input), &in) != 0 || !S_ISREG(in.st_mode)) return false;
  struct stat out;
  bool onto_input = name != nullptr ? stat(name, &out) == 0 && same_file(in, out)
                                    : fstat(STDOUT_FILENO, &out) == 0 && same_file(in, out);
  if (!onto_input) return false;
  message = name != nullptr ? std::string("mivra: the output file '") + name +
                                  "' is the input file; nothing was written"
                            : std::string("mivra: standard output is the input file; nothing was written");
  return true;
}

bool output_file_open(OutputFile& output, const char* name) {
  output.name = name;
  if (*name == '\0') return fail(output, "cannot create", ENOENT);
  output.target = resolve_target(name);
  struct stat info;
  if (stat(output.target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    int fd = open(output.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(output, "cannot open output file", errno);
    output.fd = fd;
    return true;
  }
  return open_temporary(output);
}

bool output_file_commit(OutputFile& output) {
  if (output.fd < 0) return true;
  int fd = output.fd;
  // Cleared before close, so a later abandon never closes the descriptor again.
  output.fd = -1;
  if (close(fd) != 0) return fail(output, "cannot write", errno);
  if (output.temporary.empty()) return true;
  if (rename(output.temporary.c_str(), output.target.c_str()) != 0)
    return fail(output, "cannot replace", errno);
  output.temporary.clear();
  release_slot(output);
  return true;
}

void output_file_abandon(OutputFile& output) {
  if (output.fd >= 0) close(output.fd);
  output.fd = -1;
  if (output.temporary.empty()) return;
  unlink(output.temporary.c_str());
  output.temporary.clear();
  release_slot(output);
}

