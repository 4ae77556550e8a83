#include "convert/unicode_escape.h"

#include "convert/conversion.h"

#include <cstring>

#include "convert/handler.h"
#include "reader/word.h"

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

namespace {

bool text_is(const Word* w, const char* text) {
  const char* s = word_text(w);
  return s != nullptr && std::strcmp(s, text) == 0;
}

}  // namespace

const Word* unicode_form(const Word* first) {
  for (const Word* v = first != nullptr ? static_cast<const Word*>(first->next) : nullptr; v != nullptr; v = v->next) {
    const Word* inner = v->child;
    if (inner == nullptr) continue;
    if (text_is(inner, "\\*")) inner = inner->next;
    if (inner != nullptr && text_is(inner, "\\ud")) return inner->next;
  }
  return nullptr;
}

// \upr in the text: the Unicode form is read and the ANSI form passed over (its group is
// emptied, and the \* that marks the \ud destination taken away). A font table stays in
// its ANSI form: font names are read as bytes of the font's code page.
MIVRA_HANDLER(handle_upr) {
  Word* ansi = nullptr;
  for (Word* v = w != nullptr ? static_cast<Word*>(w->next) : nullptr; v != nullptr && ansi == nullptr; v = v->next)
    if (v->hash_index == 0 && v->child != nullptr) ansi = v;
  if (ansi == nullptr || text_is(ansi->child, "\\fonttbl") || unicode_form(w) == nullptr)
    return HandlerResult::go_on;
  Word* ud = nullptr;
  for (Word* v = ansi->next; v != nullptr && ud == nullptr; v = v->next) {
    Word* inner = v->child;
    if (inner != nullptr && text_is(inner, "\\*")) inner = inner->next;
    if (inner != nullptr && text_is(inner, "\\ud")) ud = v;
  }
  if (ud == nullptr) return HandlerResult::go_on;  // the \ud group is the first one
  word_free_tree(cv.reader.words, ansi->child);
  ansi->child = nullptr;
  Word* star = ud->child;
  if (text_is(star, "\\*")) {
    ud->child = star->next;
    star->next = nullptr;
    word_free_tree(cv.reader.words, star);
  }
  return HandlerResult::go_on;
}
