// Child processes for programs run on hostile data.
#include "picture/isolated_run.h"

#include <fcntl.h>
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
#include <vector>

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
  rlim_t cpu = static_cast<rlim_t>(limits.cpu_seconds) + 1;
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

// The parent's environment with the entries of extra set (replacing those of the same name).
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : extra) {
      const std::size_t equals = x.find('=');
      if (equals != std::string::npos && entry.compare(0, equals + 1, x, 0, equals + 1) == 0) replaced = true;
    }
    if (!replaced) entries.push_back(std::move(entry));
  }
  for (const std::string& x : extra) entries.push_back(x);
  return entries;
}

}  // namespace

bool run_program_isolated(const char* const* argv, const IsolationLimits& limits) {
  std::string program = find_program(argv[0]);
  if (program.empty()) return false;
  // Everything the child needs is made before the fork: it only sets limits and execs.
  const std::vector<std::string> entries = child_environment(limits.environment);
  std::vector<char*> environment;
  for (const std::string& e : entries) environment.push_back(const_cast<char*>(e.c_str()));
  environment.push_back(nullptr);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    prepare_child(limits);
    execve(program.c_str(), const_cast<char* const*>(argv), environment.data());
    _exit(127);
  }
  return reap(child, deadline_after(limits.seconds));
}

std::string find_program(const char* name) {
#ifdef __EMSCRIPTEN__
  // WebAssembly starts no other programs: whatever the machine has, none is there to run.
  (void)name;
  return {};
#endif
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
