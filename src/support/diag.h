// Diagnostics: warnings and notes go to the conversion's message sink; a failure ends the
// conversion (not the process) by throwing a RunFailure that the caller turns into a status.
#pragma once

#include <string>

// Where warnings and notes go: each one a line of text without its line feed. With no
// sink they are dropped.
struct Messages {
  void (*write)(void* user, const char* text) = nullptr;
  void* user = nullptr;
};

// The text as it is, one message.
void report_note(const Messages& messages, const char* text);
// "Warning: %s"; the conversion goes on.
void report_warning(const Messages& messages, const char* text);
// "Warning: unknown code page %ld; its text is read as code page 1252".
void report_unknown_code_page(const Messages& messages, long number);

// A conversion that cannot go on: its status and its message (without a line feed; may be
// empty when the message was already given). at_line: the message is a document error,
// shown as "Error (line N): " and the message, N the reader's line.
struct RunFailure {
  int status = 1;
  std::string message;
  bool at_line = false;
};

[[noreturn]] void fail_run(int status, std::string message);
// A document error: status 10, "Error (line N): text".
[[noreturn]] void report_error(const char* text);
// "internal error: null pointer param in %s at %d"; status 1.
[[noreturn]] void internal_error(const char* module, int line);

// Guards a parameter that must be given; a missing one is a programming error.
#define REQUIRE_PARAM(ptr, module)                                   \
  do {                                                               \
    if ((ptr) == nullptr) internal_error((module), __LINE__);        \
  } while (0)

extern const char* const version_text;
