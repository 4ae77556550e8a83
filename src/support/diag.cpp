/*
 * Passes notes and warnings to the caller's Messages sink, and stops a run by throwing RunFailure
 * with an exit status. With no write function set, messages are dropped silently.
 */
#include "support/diag.h"

#include <cstdio>
#include <string>

const char* const version_text = "0.21.0  (DJGPP port (r1))";

void report_note(const Messages& messages, const char* text) {
  if (messages.write != nullptr) messages.write(messages.user, text);
}

void report_warning(const Messages& messages, const char* text) {
  if (messages.write == nullptr) return;
  std::string line = "Warning: ";
  line += text;
  messages.write(messages.user, line.c_str());
}

// Built as a finished line with its own "Warning:" prefix and sent through report_note, so
// report_warning's prefix is not added twice.
void report_unknown_code_page(const Messages& messages, long number) {
  char line[120];
  std::snprintf(line, sizeof line,
                "Warning: unknown code page %ld; its text is read as code page 1252", number);
  report_note(messages, line);
}

void fail_run(int status, std::string message) {
  throw RunFailure{status, std::move(message), false};
}

// Fails with status 10, where internal_error fails with status 1.
void report_error(const char* text) { throw RunFailure{10, text, true}; }

void internal_error(const char* module, int line) {
  char text[200];
  // snprintf truncates a long module name to fit the 200-byte buffer.
  std::snprintf(text, sizeof text, "internal error: null pointer param in %s at %d", module,
                line);
  fail_run(1, text);
}
