// Fields (symbol characters and hyperlinks), table-of-contents and index entries.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "charset/codepage.h"
#include "charset/converter.h"
#include "convert/handlers.h"
#include "driver/diag.h"
#include "driver/options.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

bool text_is(const Word* w, const char* text) {
  const char* s = word_text(w);
  return s != nullptr && std::strcmp(s, text) == 0;
}

bool is_space_word(const Word* w) { return text_is(w, " "); }

const Word* first_non_space(const Word* w) {
  while (w != nullptr && is_space_word(w)) w = w->next;
  return w;
}

// The decimal number at the start of text (leading blanks and a sign allowed), held to
// the range of a 32-bit integer.
std::int32_t read_decimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = std::int64_t{INT32_MAX} + 1;  // saturated; stays small
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<std::int32_t>(value);
}

// SYMBOL instruction: the number word after it is a character of the symbol font.
void write_symbol_field(const Word* symbol_word) {
  const Word* number_word = first_non_space(symbol_word->next);
  if (number_word == nullptr) return;
  const char* number = word_text(number_word);
  if (number == nullptr) return;
  std::int32_t code = read_decimal(number);
  CharsetConverter symbol = converter_open("utf8", "SYMBOL");
  if (!converter_is_valid(symbol)) {
    std::fputs("mivra: Error in translation SYMBOL character\n", stderr);
    return;
  }
  out_text(translate_char(current_personality, symbol, code));
  converter_close(symbol);
}

// HYPERLINK instruction inside group: the first target after a HYPERLINK word. Returns
// true when a link was written.
bool write_hyperlink_field(const Word* group) {
  for (const Word* u = group->child; u != nullptr; u = u->next) {
    if (!text_is(u, "HYPERLINK")) continue;
    const Word* target_word = first_non_space(u->next);
    if (target_word == nullptr) continue;
    // A group where the target should be gives no target; the search goes on.
    const char* target = word_text(target_word);
    if (target == nullptr) continue;
    write_tag(tag_hyperlink_begin);
    out_mapped_text(target);
    write_tag(tag_hyperlink_end);
    return true;
  }
  return false;
}

// The words of a field instruction group, after its leading \*. Returns true when a
// hyperlink ended the field.
//
// A hyperlink is looked for in the first group at or after the word that follows
// \fldinst. Several \fldinst words before the same group all lead to it, and a group
// searched once without result gives none again, so each word is looked at only once.
bool process_instruction_group(const Word* first_after_star) {
  const Word* next_group = nullptr;  // the first group after the word being visited
  bool next_group_searched = false;
  bool no_group_follows = false;
  for (const Word* u = first_after_star; u != nullptr; u = u->next) {
    if (u == next_group) next_group = nullptr;  // passed: the next one lies further on
    if (!text_is(u, "\\fldinst")) continue;
    const Word* x = u->next;
    if (x == nullptr) continue;
    if (text_is(x, "SYMBOL")) write_symbol_field(x);
    if (next_group == nullptr && !no_group_follows) {
      next_group = x;
      while (next_group != nullptr && next_group->child == nullptr) next_group = next_group->next;
      no_group_follows = next_group == nullptr;
      next_group_searched = false;
    }
    if (no_group_follows || next_group_searched) continue;
    if (write_hyperlink_field(next_group)) return true;
    next_group_searched = true;
  }
  return false;
}

// Table-of-contents and index entries: in debug mode, a comment per nested group of the
// rest of the entry's group. kind is "toc page#", "toc no page#" or "index".
void report_entry(const Word* w, const char* kind) {
  if (!opt_debug) return;
  for (const Word* v = w; v != nullptr; v = v->next) {
    if (v->child == nullptr) continue;
    const char* s = word_text(v->child);
    if (s == nullptr) continue;
    if (!begin_comment()) return;
    out_text(kind);
    out_text(" entry word: ");
    out_text(s);
    out_char(' ');
    write_tag(tag_comment_end);
  }
}

void report_toc_entry(const Word* w, bool with_page) {
  report_entry(w, with_page ? "toc page#" : "toc no page#");
}

void report_index_entry(const Word* w) { report_entry(w, "index"); }

}  // namespace

MIVRA_HANDLER(handle_field) {
  (void)alignment, (void)has_param, (void)param;
  REQUIRE_PARAM(w, "convert");
  for (const Word* v = w; v != nullptr; v = v->next) {
    const Word* first = v->child;
    if (first == nullptr || !text_is(first, "\\*")) continue;
    if (process_instruction_group(first->next)) break;
  }
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_tc) {
  (void)alignment, (void)has_param, (void)param;
  REQUIRE_PARAM(w, "convert");
  report_toc_entry(w, true);
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_tcn) {
  (void)alignment, (void)has_param, (void)param;
  REQUIRE_PARAM(w, "convert");
  report_toc_entry(w, false);
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_xe) {
  (void)alignment, (void)has_param, (void)param;
  REQUIRE_PARAM(w, "convert");
  report_index_entry(w);
  return HandlerResult::skip_rest;
}
