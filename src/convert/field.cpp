// Fields (results, symbol characters and hyperlinks), bookmarks, table-of-contents and
// index entries.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/codepage.h"

#include "convert/conversion.h"
#include "convert/walk.h"
#include "charset/converter.h"
#include "convert/field_instruction.h"
#include "convert/handlers.h"
#include "convert/link.h"
#include "support/diag.h"
#include "convert/options.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

bool text_is(const Word* w, const char* text) {
  const char* s = word_text(w);
  return s != nullptr && std::strcmp(s, text) == 0;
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

// The font a SYMBOL instruction names with its \f switch; empty when it names none.
std::string symbol_field_font(const std::vector<FieldToken>& tokens) {
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i].is_switch && (tokens[i].text == "f" || tokens[i].text == "F") &&
        !tokens[i + 1].is_switch)
      return tokens[i + 1].text;
  return "";
}

// SYMBOL instruction: its number is a character of the symbol font (Symbol unless the
// \f switch names another). A font we have no character map for (Wingdings ...) gets
// the character of that number in the document's code page, as other readers show it.
void write_symbol_field(Conversion& cv, const std::vector<FieldToken>& tokens) {
  if (tokens.size() < 2 || tokens[1].is_switch) return;
  std::int32_t code = read_decimal(tokens[1].text.c_str());
  std::string font = symbol_field_font(tokens);
  if (!font.empty() && font.find("Symbol") == std::string::npos) {
    if (code < 32 || code > 255) return;
    const char* text = translate_char(cv, cv.personality, cv.current_converter, code);
    if (text != nullptr) {
      begin_content(cv);
      out_text(cv.output, text);
    }
    return;
  }
  CharsetConverter symbol = converter_open(cv.charmaps, "utf8", "SYMBOL");
  if (!converter_is_valid(symbol)) {
    report_note(cv.messages, "mivra: Error in translation SYMBOL character");
    return;
  }
  const char* text = translate_char(cv, cv.personality, symbol, code);
  if (text != nullptr) {
    begin_content(cv);
    out_text(cv.output, text);
  }
  converter_close(cv.charmaps, symbol);
}

// The field's instruction: the words after \fldinst in the first group that begins with
// it (or with \* and it). nullptr when the field has none. The search ends at the next
// \field, which begins a field of its own (so a run of them is looked at once).
const Word* find_instruction(const Word* field_word) {
  for (const Word* v = field_word->next; v != nullptr && !text_is(v, "\\field"); v = v->next) {
    const Word* first = v->child;
    if (first == nullptr) continue;
    if (text_is(first, "\\*")) first = first->next;
    if (first != nullptr && text_is(first, "\\fldinst")) return first->next;
  }
  return nullptr;
}

// Table-of-contents and index entries: in debug mode, a comment per nested group of the
// rest of the entry's group. kind is "toc page#", "toc no page#" or "index".
void report_entry(Conversion& cv, const Word* w, const char* kind) {
  if (!cv.opt.debug) return;
  for (const Word* v = w; v != nullptr; v = v->next) {
    if (v->child == nullptr) continue;
    const char* s = word_text(v->child);
    if (s == nullptr) continue;
    if (!begin_comment(cv.output)) return;
    out_text(cv.output, kind);
    out_text(cv.output, " entry word: ");
    out_text(cv.output, s);
    out_char(cv.output, ' ');
    write_tag(cv.output, tag_comment_end);
  }
}

void report_toc_entry(Conversion& cv, const Word* w, bool with_page) {
  report_entry(cv, w, with_page ? "toc page#" : "toc no page#");
}

void report_index_entry(Conversion& cv, const Word* w) { report_entry(cv, w, "index"); }

}  // namespace

// A field: its result group is converted by the walk like any text. A SYMBOL field
// writes its character instead (the result would repeat it); a HYPERLINK field asks the
// walk to put its link around the result.
MIVRA_HANDLER(handle_field) {
  REQUIRE_PARAM(w, "convert");
  const Word* instruction = find_instruction(w);
  if (instruction == nullptr) return HandlerResult::go_on;
  std::vector<FieldToken> tokens = split_instruction(instruction_text(cv, instruction));
  std::string kind = field_kind(tokens);
  if (kind == "SYMBOL") {
    write_symbol_field(cv, tokens);
    return HandlerResult::skip_rest;
  }
  // A page number or count: an output with pages counts them itself (page_number_field,
  // page_count_field); another shows the result the document stored, if any.
  const Tag page_tag = kind == "PAGE" ? tag_page_number_field
                       : kind == "NUMPAGES" || kind == "SECTIONPAGES" ? tag_page_count_field
                                                                       : tag_count;
  if (page_tag != tag_count && tag_is_set(cv.output, page_tag)) {
    begin_content(cv);
    write_tag(cv.output, page_tag);
    return HandlerResult::skip_rest;
  }
  if (kind == "HYPERLINK") {
    std::string target = hyperlink_target(tokens);
    if (!target.empty()) request_link(cv, target);
  }
  return HandlerResult::go_on;
}

// \*: the destination it marks is skipped, but for a bookmark, Word's picture wrapper
// \shppict and a shape's instance \shpinst, whose text and pictures count, and the
// document's default character properties, which are read.
MIVRA_HANDLER(handle_destination) {
  const Word* next = w->next;
  if (next != nullptr && (text_is(next, "\\shppict") || text_is(next, "\\bkmkstart") ||
                          text_is(next, "\\shpinst") || text_is(next, "\\defchp") ||
                          text_is(next, "\\nesttableprops")))
    return HandlerResult::go_on;
  return HandlerResult::skip_rest;
}

// \bkmkstart: the bookmark's name is the rest of the group; it becomes an anchor.
MIVRA_HANDLER(handle_bookmark) {
  write_anchor(cv, instruction_text(cv, w->next));
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_tc) {
  REQUIRE_PARAM(w, "convert");
  report_toc_entry(cv, w, true);
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_tcn) {
  REQUIRE_PARAM(w, "convert");
  report_toc_entry(cv, w, false);
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_xe) {
  REQUIRE_PARAM(w, "convert");
  report_index_entry(cv, w);
  return HandlerResult::skip_rest;
}
