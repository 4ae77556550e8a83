// Diagnostics and the one place where a run ends.
#pragma once

#include <string>

#include <cstdio>

// Flushes standard output and ends the process with the status.
[[noreturn]] void end_run(int status);

// "Warning: %s\n" on standard error; the run goes on.
void report_warning(const char* text);
// "Error (line %d): %s\n" with input_line on standard error; ends with status 10.
[[noreturn]] void report_error(const char* text);
// "Warning: unknown code page %ld; its text is read as code page 1252\n".
void report_unknown_code_page(long number);
// "Usage: %s\n" with the usage text on standard error; ends with status 253.
[[noreturn]] void print_usage();
// A wrong command line: "mivra: " and the problem on a line of its own, then the usage.
[[noreturn]] void usage_error(const std::string& problem);
// The usage line followed by the list of every option, on standard error; status 253.
[[noreturn]] void print_help();
// "internal error: null pointer param in %s at %d\n"; ends with status 1.
[[noreturn]] void internal_error(const char* module, int line);

// Guards a parameter that must be given; a missing one is a programming error.
#define REQUIRE_PARAM(ptr, module)                                   \
  do {                                                               \
    if ((ptr) == nullptr) internal_error((module), __LINE__);        \
  } while (0)

extern const char* const usage_text;
extern const char* const version_text;
