// Work on hostile data in a child process: bounded in time, memory and output, so that
// a fault or an endless loop in a library ends the child and not the conversion.
#pragma once

#include <cstddef>
#include <string>

struct IsolationLimits {
  double seconds = 5;                 // wall-clock time before the child is killed
  std::size_t memory_bytes = 0;       // address-space limit of the child (0: none)
  std::size_t output_bytes = 1 << 20;  // the most output taken; more fails the run
};

// Runs work(output) in a forked child whose standard output and error go nowhere; the
// text it leaves in output comes back. True only when the child ended normally, work
// returned true and the output stayed within the limit.
bool run_isolated(bool (*work)(const void* context, std::string& output), const void* context,
                  const IsolationLimits& limits, std::string& output);

// Runs a program (searched in PATH) with arguments in a child with the same bounds; true
// when it ended with status 0 in time. Its standard output and error go nowhere.
bool run_program_isolated(const char* const* argv, const IsolationLimits& limits);

// The full name of a program found in PATH, or "" when there is none.
std::string find_program(const char* name);
