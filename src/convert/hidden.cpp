// Hidden text is left out as a word processor leaves it out when it prints: its text,
// characters, pictures and notes. Paragraph, table and formatting words still count, so
// that the visible text around it keeps its structure.
#include "convert/hidden.h"

#include "convert/conversion.h"

#include <cstring>
#include <initializer_list>

#include "convert/unicode_escape.h"

namespace {

bool is_digits(const char* p) {
  if (*p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  while (*p >= '0' && *p <= '9') ++p;
  return *p == '\0';
}

bool zero_parameter(const char* p) {
  if (*p == '-') ++p;
  while (*p == '0') ++p;
  return *p == '\0';
}

bool in_list(const char* n, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

}  // namespace

bool hidden_switch_word(const char* n, bool& on) {
  if (n[0] != 'v') return false;
  if (n[1] == '\0') {
    on = true;
    return true;
  }
  if (!is_digits(n + 1)) return false;
  on = !zero_parameter(n + 1);
  return true;
}

HiddenWord hidden_word_kind(const char* n) {
  if (n[0] == '\\' || n[0] == '{' || n[0] == '}' || n[0] == '\'' || is_unicode_escape(n))
    return HiddenWord::dropped;
  // A field that begins in hidden text writes neither its SYMBOL character nor a link;
  // its result is walked as any group (hidden, unless it turns hidden text off).
  if (in_list(n, {"-", "_", "~", "tab", "line", "bullet", "emdash", "endash", "lquote",
                  "rquote", "ldblquote", "rdblquote", "chftn", "field"}))
    return HiddenWord::dropped;
  if (in_list(n, {"pict", "footnote", "shp", "object"})) return HiddenWord::group_gone;
  return HiddenWord::kept;
}
