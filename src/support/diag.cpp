#include "support/diag.h"

#include <cstdlib>

#include "cli/output_file.h"
#include "personality/output.h"
#include "reader/parse.h"

const char* const version_text = "0.21.0  (DJGPP port (r1))";
const char* const usage_text =
    "mivra [--version] [--verbose] [--help] [--nopict|-n] [--noremap] [--html] [--text] "
    "[--vt] [--latex] [--rtf] [-P config_search_path]  [-t <file_with_tags>)] <filename>";

void end_run(int status) {
  if (status != 0) output_file_abandon();
  out_flush();
  std::fflush(stderr);
  std::exit(status);
}

void report_warning(const char* text) { std::fprintf(stderr, "Warning: %s\n", text); }

void report_unknown_code_page(long number) {
  std::fprintf(stderr, "Warning: unknown code page %ld; its text is read as code page 1252\n",
               number);
}

void report_error(const char* text) {
  std::fprintf(stderr, "Error (line %d): %s\n", input_line, text);
  end_run(10);
}

void usage_error(const std::string& problem) {
  std::fprintf(stderr, "mivra: %s\n", problem.c_str());
  print_usage();
}

void print_usage() {
  std::fprintf(stderr, "Usage: %s\n", usage_text);
  end_run(253);
}

void internal_error(const char* module, int line) {
  std::fprintf(stderr, "internal error: null pointer param in %s at %d\n", module, line);
  end_run(1);
}
