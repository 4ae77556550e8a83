// The control words of Unicode characters: \uN and \ucN.
#pragma once

struct Conversion;

#include <cstdint>

// \ucN sets the number of replacement characters after each \u escape: reads N from
// the control word n (without its backslash) into count. False for another word.
bool read_unicode_skip_count(const char* n, std::int32_t& count);

// A \uN escape (n without its backslash): it may finish a surrogate pair begun by the
// one before.
bool is_unicode_escape(const char* n);

struct Word;

// {\upr{ANSI form}{\*\ud{Unicode form}}}: the same text for readers without Unicode and
// for readers with it. first is the word \upr; returns the first word inside the \ud group
// (after \* and \ud), or nullptr when the group has no Unicode form.
const Word* unicode_form(const Word* first);
