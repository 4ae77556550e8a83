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

std::int32_t unicode_escape_value(const char* n) {
  const char* p = n + 1;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = static_cast<std::int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<std::int32_t>(value);
}
