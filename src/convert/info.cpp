// The \info group: title, keywords and author between their tags, the other document
// properties as comments.
#include "convert/info.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "charset/codepage.h"
#include "charset/decoder.h"
#include "convert/convert.h"
#include "convert/handlers.h"
#include "convert/state.h"
#include "driver/diag.h"
#include "driver/options.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace {

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_text_word(const char* text) { return text != nullptr && text[0] != '\\'; }

// The decimal digits at the start of text, held to the range of a 32-bit integer.
std::int32_t read_digits(const char* text) {
  std::int32_t value = 0;
  for (; is_digit(*text); ++text) {
    int digit = *text - '0';
    value = value > (INT32_MAX - digit) / 10 ? INT32_MAX : value * 10 + digit;
  }
  return value;
}

// Each text word from first on, through the code page and the character map; a comma
// after each when with_comma is set. Hexadecimal escapes are characters of the text.
void write_text_words(const Word* first, bool with_comma) {
  for (const Word* w = first; w != nullptr; w = w->next) {
    const char* s = word_text(w);
    if (s != nullptr && s[0] == '\\' && s[1] == '\'' && s[2] != '\0' && s[3] != '\0') {
      write_text_byte(hex_pair_value(s + 2));
      continue;
    }
    if (!is_text_word(s)) continue;
    write_text(s);
    flush_pending_character();
    if (with_comma) out_char(',');
  }
  flush_pending_character();
}

void write_title(const Word* first) {
  for (const Word* w = first; w != nullptr; w = w->next) {
    const char* s = word_text(w);
    if (s == nullptr) continue;
    if (s[0] != '\\') {
      write_text(s);
    } else if (s[1] == '\'' && s[2] != '\0' && s[3] != '\0') {
      write_escaped_char(hex_pair_value(s + 2));
    }
  }
}

void write_tagged_words(Tag begin, const Word* first, bool with_comma, Tag end) {
  if (!tag_is_set(begin)) return;  // metadata, not document text
  write_tag(begin);
  write_text_words(first, with_comma);
  write_tag(end);
}

// A comment made of a fixed label and document text written through the character map.
void write_labelled_comment(const char* label, const char* text) {
  if (!begin_comment()) return;
  out_text(label);
  out_mapped_text(text);
  write_tag(tag_comment_end);
}

void write_date_comment(const char* label, const Word* first) {
  if (!begin_comment()) return;
  out_text(label);
  write_info_date(first);
  write_tag(tag_comment_end);
}

void write_hyperlink_base(const Word* after) {
  const char* base = after != nullptr ? word_text(after) : nullptr;
  if (base == nullptr) {
    write_comment("hyperlink base: (none)");
    return;
  }
  write_labelled_comment("hyperlink base: ", base);
}

// One sub-group of \info, chosen by the text of its first word.
void write_property(const Word* first) {
  const char* name = word_text(first);
  if (name == nullptr) return;
  const Word* rest = first->next;
  if (std::strcmp(name, "\\hlinkbase") == 0) {
    write_hyperlink_base(rest);
    return;
  }
  if (opt_inline) return;
  if (std::strcmp(name, "\\title") == 0) {
    if (!tag_is_set(tag_document_title_begin)) return;  // metadata, not document text
    // In the header only, once, and never empty: the title is written aside first.
    if (conversion_state.body_started || conversion_state.title_written) return;
    std::string title;
    std::string* previous = out_divert(&title);
    write_title(rest);
    out_divert(previous);
    if (title.find_first_not_of(" \t\n") == std::string::npos) return;
    write_tag(tag_document_title_begin);
    out_write(title.data(), title.size());
    write_tag(tag_document_title_end);
    conversion_state.title_written = true;
  } else if (std::strcmp(name, "\\keywords") == 0) {
    if (conversion_state.body_started) return;  // the header holds them, or nothing does
    write_tagged_words(tag_document_keywords_begin, rest, true, tag_document_keywords_end);
  } else if (std::strcmp(name, "\\author") == 0) {
    if (conversion_state.body_started) return;
    write_tagged_words(tag_document_author_begin, rest, false, tag_document_author_end);
  } else if (std::strcmp(name, "\\comment") == 0) {
    if (!begin_comment()) return;
    out_text("comments: ");
    write_text_words(rest, false);
    write_tag(tag_comment_end);
  } else if (starts_with(name, "\\nofpages")) {
    write_labelled_comment("total pages: ", name + std::strlen("\\nofpages"));
  } else if (starts_with(name, "\\nofwords")) {
    write_labelled_comment("total words: ", name + std::strlen("\\nofwords"));
  } else if (starts_with(name, "\\nofchars") && is_digit(name[std::strlen("\\nofchars")])) {
    write_labelled_comment("total chars: ", name + std::strlen("\\nofchars"));
  } else if (std::strcmp(name, "\\creatim") == 0) {
    write_date_comment("creation date: ", rest);
  } else if (std::strcmp(name, "\\printim") == 0) {
    write_date_comment("last printed: ", rest);
  } else if (std::strcmp(name, "\\buptim") == 0) {
    write_date_comment("last backup: ", rest);
  } else if (std::strcmp(name, "\\revtim") == 0) {
    write_date_comment("revision date: ", rest);
  }
}

}  // namespace

void write_info_date(const Word* first) {
  static const char* const field_names[] = {"yr", "mo", "dy", "min", "hr"};
  std::int32_t values[5] = {0, 0, 0, 0, 0};  // year, month, day, minute, hour
  for (const Word* w = first; w != nullptr; w = w->next) {
    const char* s = word_text(w);
    if (s == nullptr || s[0] != '\\') continue;
    for (int i = 0; i < 5; ++i) {
      std::size_t length = std::strlen(field_names[i]);
      if (std::strncmp(s + 1, field_names[i], length) == 0 && is_digit(s[1 + length])) {
        values[i] = read_digits(s + 1 + length);
        break;
      }
    }
  }
  const std::int32_t year = values[0], month = values[1], day = values[2];
  const std::int32_t minute = values[3], hour = values[4];
  static const char* const month_names[] = {"January", "February", "March",     "April",
                                            "May",     "June",     "July",      "August",
                                            "September", "October", "November", "December"};
  if (year != 0 && month != 0 && day != 0) {
    if (month >= 1 && month <= 12)
      out_printf("%d %s %d ", static_cast<int>(day), month_names[month - 1],
                 static_cast<int>(year));
    else  // no such month: its number stands in for the name
      out_printf("%d %d %d ", static_cast<int>(day), static_cast<int>(month),
                 static_cast<int>(year));
  }
  if (hour != 0 && minute != 0)
    out_printf("%02d:%02d ", static_cast<int>(hour), static_cast<int>(minute));
}

MIVRA_HANDLER(handle_info) {
  (void)alignment, (void)has_param, (void)param;
  REQUIRE_PARAM(w, "convert");
  if (w->next == nullptr) {
    write_comment("AUTHOR'S COMMENT: \\info command is null!");
    return HandlerResult::skip_rest;
  }
  for (const Word* v = w->next; v != nullptr; v = v->next)
    if (v->child != nullptr) write_property(v->child);
  return HandlerResult::skip_rest;
}

void write_title_fallback() {
  ConversionState& s = conversion_state;
  if (s.title_written || opt_inline || !tag_is_set(tag_document_title_fallback)) return;
  const char* name = s.document_name.empty() ? "Untitled document" : s.document_name.c_str();
  write_tag(tag_document_title_fallback, {mapped_text(name).c_str()});
  s.title_written = true;
}
