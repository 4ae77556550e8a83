// Programs run on hostile data in a child process: bounded in processor time, memory and
// (as a last resort against a child stuck waiting) wall-clock time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct IsolationLimits {
  double cpu_seconds = 60;       // processor time before the child is stopped
  double seconds = 600;          // wall-clock time before the child is killed
  std::size_t memory_bytes = 0;  // address-space limit of the child (0: none)
  std::vector<std::string> environment;  // NAME=value entries set in the child's environment
};

// Runs a program (searched in PATH) with arguments in a child with these bounds; true
// when it ended with status 0 within them. Its standard output and error go nowhere.
bool run_program_isolated(const char* const* argv, const IsolationLimits& limits);

// The full name of a program found in PATH, or "" when there is none.
std::string find_program(const char* name);
