// Numbers as documents show them: in letters, roman numerals, ordinals or note symbols.
#pragma once

struct Conversion;

#include <cstdint>
#include <string>

enum class NumberStyle {
  decimal,
  upper_roman,
  lower_roman,
  upper_letter,
  lower_letter,
  ordinal,       // 1st, 2nd, 3rd
  decimal_zero,  // 01, 02 ... 10
  symbols,       // *, †, ‡, §, then each doubled, tripled ...
  bullet,        // no number: the level shows its text alone
  none,          // no number and no bullet of its own
};

// The style of a list level's number format (\levelnfcN).
NumberStyle style_of_level_format(std::int32_t format);

// n in the style, in UTF-8. Numbers a style cannot show (below 1 for letters and roman
// numerals, above 3999 in roman, letters longer than a hundred, more than a hundred
// symbols) are decimals; bullet and none give "".
std::string format_number(std::int64_t n, NumberStyle style);

// The type letter of an html ordered list for the style: 1, a, A, i or I.
char list_type_letter(NumberStyle style);
