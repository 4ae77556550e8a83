// How the program ends: the usage and help texts, and the exit that flushes first.
#pragma once

#include <string>

extern const char* const usage_text;

// Flushes standard output and ends the process with the status (a temporary output file
// left by a failed run is removed first).
[[noreturn]] void end_run(int status);
// What end_run removes: the temporary output file of the run (nullptr: none).
struct OutputFile;
void set_run_output(OutputFile* output);
// "Usage: %s\n" with the usage text on standard error; ends with status 253.
[[noreturn]] void print_usage();
// A wrong command line: "mivra: " and the problem on a line of its own, then the usage.
[[noreturn]] void usage_error(const std::string& problem);
// The usage line followed by the list of every option, on standard output; status 0.
[[noreturn]] void print_help();
