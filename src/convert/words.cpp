// Reading control words inside destinations that are read as a whole.
#include "convert/words.h"

#include "convert/conversion.h"

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool split_control_word(const char* text, ControlWordParts& parts) {
  if (text == nullptr || text[0] != '\\' || !is_letter(text[1])) return false;
  const char* p = text + 1;
  parts.name = p;
  while (is_letter(*p)) ++p;
  parts.name_length = static_cast<std::size_t>(p - parts.name);
  parts.has_param = false;
  parts.param = 0;
  bool negative = *p == '-';
  if (negative) ++p;
  // A minus sign with no digits after it leaves the word without a parameter, and the characters
  // after the digits are not checked.
  if (!is_digit(*p)) return true;
  parts.has_param = true;
  std::int64_t value = 0;
  for (; is_digit(*p); ++p) {
    value = value * 10 + (*p - '0');
    // The value is held at one past INT32_MAX so that a negative one negates to INT32_MIN exactly,
    // while a positive one is brought back to INT32_MAX below.
    if (value > INT32_MAX) value = std::int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  parts.param = static_cast<std::int32_t>(value);
  return true;
}
