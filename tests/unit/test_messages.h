// Where the messages of the code under test go: to standard error, a line each, as the
// command line prints them (tests capture standard error to check them).
#pragma once

#include <cstdio>

#include "support/diag.h"

inline void write_message_line(void*, const char* text) { std::fprintf(stderr, "%s\n", text); }

inline Messages stderr_messages() { return Messages{write_message_line, nullptr}; }
