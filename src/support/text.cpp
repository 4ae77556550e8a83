/*
 * Joins two strings into a new block, and skips a stream past its next line feed.
 */
#include "support/text.h"

#include <cstring>

#include "support/diag.h"
#include "support/malloc.h"

char* concat_strings(const char* first, const char* second) {
  REQUIRE_PARAM(first, "malloc");
  REQUIRE_PARAM(second, "malloc");
  std::size_t a = std::strlen(first), b = std::strlen(second);
  char* joined = static_cast<char*>(mem_alloc(a + b + 1));
  if (joined == nullptr) report_error("out of memory in strdup()");
  std::memcpy(joined, first, a);
  std::memcpy(joined + a, second, b + 1);
  return joined;
}

int skip_to_eol(std::FILE* stream) {
  int c;
  while ((c = std::getc(stream)) != EOF) {
    if (c == '\n') return c;
  }
  // End of input without a line feed gives 0, which a caller can tell apart from '\n'.
  return 0;
}
