// Child processes for work on hostile data.
#include "picture/isolated_run.h"

#include "support/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

#if defined(__SANITIZE_ADDRESS__)
#define MIVRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIVRA_ADDRESS_SANITIZER 1
#endif
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

#ifndef MIVRA_ADDRESS_SANITIZER
// The address space of this process in bytes (0 when it cannot be read).
std::size_t address_space_in_use() {
  int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64] = {};
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  return std::strtoull(text, nullptr, 10) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
#endif

// In the child: no terminal output, no core file, bounded resources (the memory limit
// counts from what the child holds as a copy of its parent).
void prepare_child(const IsolationLimits& limits) {
  // The parent's handlers (which remove its unfinished output file) are not the child's.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
    std::signal(signal_number, SIG_DFL);
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
  }
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  rlim_t cpu = static_cast<rlim_t>(limits.seconds) + 1;
  struct rlimit cpu_limit = {cpu, cpu + 1};
  setrlimit(RLIMIT_CPU, &cpu_limit);
#ifndef MIVRA_ADDRESS_SANITIZER
  // The address sanitizer reserves far more address space than it uses.
  if (limits.memory_bytes != 0) {
    rlim_t most = address_space_in_use() + limits.memory_bytes;
    struct rlimit memory = {most, most};
    setrlimit(RLIMIT_AS, &memory);
  }
#endif
}

// Waits for the child until the deadline, then kills it; true when it exited with 0.
bool reap(pid_t child, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    usleep(2000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Clock::time_point deadline_after(double seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// The first byte a child writes: it got past the locks a fork may have left taken.
constexpr char kChildReady = 'R';
// How many children are tried. A child has the whole time limit to say it is ready (a
// loaded machine may take long to start one), and the same again for its work.
constexpr int kForkAttempts = 4;

// A fork copies only the calling thread: a lock another thread held at that moment stays
// taken in the child for good. The C library's lock of the character-set conversions is
// one (another thread opening a converter), and the metafile libraries open converters.
// Opening one first tells whether the child can: when it cannot, it never says it is
// ready, and the parent tries a new child.
void probe_conversion_lock() {
  iconv_t probe = iconv_open("UTF-8", "UTF-16LE");
  if (probe != reinterpret_cast<iconv_t>(-1)) iconv_close(probe);
}

enum class Attempt { done, failed, not_ready };

// One child: its output after the ready byte, within the limits.
Attempt run_child(bool (*work)(const void* context, std::string& output), const void* context,
                  const IsolationLimits& limits, std::string& output) {
  output.clear();
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return Attempt::failed;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return Attempt::failed;
  }
  if (child == 0) {
    close(pipe_fds[0]);
    prepare_child(limits);
    probe_conversion_lock();
    if (!write_all(pipe_fds[1], &kChildReady, 1)) _exit(1);
    std::string result;
    bool ok = work(context, result);
    if (!ok) _exit(1);
    if (!write_all(pipe_fds[1], result.data(), result.size())) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  Clock::time_point deadline = deadline_after(limits.seconds);
  bool ready = false;
  bool within = true;
  char buffer[1 << 16];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      within = false;
      break;
    }
    struct pollfd watch = {pipe_fds[0], POLLIN, 0};
    int polled = poll(&watch, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      within = false;
      break;
    }
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of the child's output
    const char* bytes = buffer;
    if (!ready) {
      if (buffer[0] != kChildReady) {
        within = false;
        break;
      }
      ready = true;
      deadline = deadline_after(limits.seconds);
      ++bytes;
      --n;
    }
    if (output.size() + static_cast<std::size_t>(n) > limits.output_bytes) {
      within = false;
      break;
    }
    output.append(bytes, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  if (!within) kill(child, SIGKILL);
  bool ok = reap(child, within ? deadline : Clock::now()) && within && ready;
  if (!ok) output.clear();
  if (!ready) return Attempt::not_ready;
  return ok ? Attempt::done : Attempt::failed;
}

}  // namespace

bool run_isolated(bool (*work)(const void* context, std::string& output), const void* context,
                  const IsolationLimits& limits, std::string& output) {
  for (int attempt = 0; attempt < kForkAttempts; ++attempt) {
    Attempt result = run_child(work, context, limits, output);
    if (result != Attempt::not_ready) return result == Attempt::done;
  }
  return false;
}

bool run_program_isolated(const char* const* argv, const IsolationLimits& limits) {
  std::string program = find_program(argv[0]);
  if (program.empty()) return false;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    prepare_child(limits);
    execve(program.c_str(), const_cast<char* const*>(argv), environ);
    _exit(127);
  }
  return reap(child, deadline_after(limits.seconds));
}

std::string find_program(const char* name) {
  if (std::strchr(name, '/') != nullptr) return access(name, X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string folders = path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = (end > start ? folders.substr(start, end - start) : ".") + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}
