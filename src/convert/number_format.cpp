// Numbers as documents show them.
#include "convert/number_format.h"

#include "convert/conversion.h"

namespace {

// Largest number written in roman numerals; anything above it makes format_number fall back to the
// decimal text.
constexpr std::int64_t roman_limit = 3999;
constexpr std::int64_t repeat_limit = 100;  // letters or symbols in one number

// Greedy: each pair, largest first, is taken as often as it still fits, so 1994 gives M, CM, XC,
// IV, that is MCMXCIV; callers keep n within 1 to 3999.
std::string roman(std::int64_t n, bool upper) {
  static const struct {
    int value;
    const char* upper;
    const char* lower;
  } digits[] = {{1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"},
                {100, "C", "c"},  {90, "XC", "xc"},  {50, "L", "l"},  {40, "XL", "xl"},
                {10, "X", "x"},   {9, "IX", "ix"},   {5, "V", "v"},   {4, "IV", "iv"},
                {1, "I", "i"}};
  std::string text;
  for (const auto& d : digits) {
    for (; n >= d.value; n -= d.value) text += upper ? d.upper : d.lower;
  }
  return text;
}

// a ... z, then aa ... zz, aaa ...: the letter repeated once more each round.
std::string letters(std::int64_t n, bool upper) {
  // n of 28: 27 % 26 picks b and 27 / 26 + 1 gives two copies, so bb; n must be at least 1.
  char letter = static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26);
  return std::string(static_cast<std::size_t>((n - 1) / 26 + 1), letter);
}

std::string ordinal(std::int64_t n) {
  // The suffix follows the absolute value, so 112 gives 112th and 23 gives 23rd, while to_string
  // keeps any minus sign.
  std::int64_t last_two = (n < 0 ? -n : n) % 100;
  const char* suffix = "th";
  if (last_two < 11 || last_two > 13) {
    switch (last_two % 10) {
      case 1: suffix = "st"; break;
      case 2: suffix = "nd"; break;
      case 3: suffix = "rd"; break;
      default: break;
    }
  }
  std::string text = std::to_string(n);
  text.append(suffix);
  return text;
}

std::string symbols(std::int64_t n) {
  static const char* const marks[] = {"*", "\u2020", "\u2021", "\u00A7"};
  std::string text;
  // n of 6: 5 % 4 picks the dagger, repeated 5 / 4 + 1 = 2 times.
  for (std::int64_t i = 0; i < (n - 1) / 4 + 1; ++i) text += marks[(n - 1) % 4];
  return text;
}

}  // namespace

// Codes other than those listed, 0 included, give decimal; no code here yields the symbols style.
NumberStyle style_of_level_format(std::int32_t format) {
  switch (format) {
    case 1: return NumberStyle::upper_roman;
    case 2: return NumberStyle::lower_roman;
    case 3: return NumberStyle::upper_letter;
    case 4: return NumberStyle::lower_letter;
    case 5: return NumberStyle::ordinal;
    case 22: return NumberStyle::decimal_zero;
    case 23: return NumberStyle::bullet;
    case 255: return NumberStyle::none;
    default: return NumberStyle::decimal;
  }
}

std::string format_number(std::int64_t n, NumberStyle style) {
  switch (style) {
    case NumberStyle::upper_roman:
    case NumberStyle::lower_roman:
      // Each out-of-range case breaks to the decimal text at the end instead of returning.
      if (n < 1 || n > roman_limit) break;
      return roman(n, style == NumberStyle::upper_roman);
    case NumberStyle::upper_letter:
    case NumberStyle::lower_letter:
      if (n < 1 || n > 26 * repeat_limit) break;
      return letters(n, style == NumberStyle::upper_letter);
    case NumberStyle::ordinal: return ordinal(n);
    case NumberStyle::decimal_zero:
      // Only 0 to 9 get a leading zero, so 7 gives 07 while 12 falls through to plain 12.
      if (n < 0 || n > 9) break;
      return std::string{'0', static_cast<char>('0' + n)};
    case NumberStyle::symbols:
      if (n < 1 || n > 4 * repeat_limit) break;
      return symbols(n);
    case NumberStyle::bullet:
    case NumberStyle::none: return "";
    case NumberStyle::decimal: break;
  }
  return std::to_string(n);
}

// Styles without a letter of their own, such as ordinal or symbols, give 1.
char list_type_letter(NumberStyle style) {
  switch (style) {
    case NumberStyle::upper_roman: return 'I';
    case NumberStyle::lower_roman: return 'i';
    case NumberStyle::upper_letter: return 'A';
    case NumberStyle::lower_letter: return 'a';
    default: return '1';
  }
}
