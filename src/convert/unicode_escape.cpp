#include "convert/unicode_escape.h"

bool read_unicode_skip_count(const char* n, std::int32_t& count) {
  if (n[0] != 'u' || n[1] != 'c') return false;
  const char* p = n + 2;
  if (*p < '0' || *p > '9') return false;
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  if (*p != '\0') return false;
  count = static_cast<std::int32_t>(value);
  return true;
}

bool is_unicode_escape(const char* n) {
  return n[0] == 'u' && (n[1] == '-' || (n[1] >= '0' && n[1] <= '9'));
}
