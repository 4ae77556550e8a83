// The \info group: title, keywords and author between their tags, the other document
// properties as comments.
#include "convert/info.h"

#include "convert/conversion.h"
#include "convert/walk.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "convert/codepage.h"
#include "convert/decoder.h"
#include "convert/dispatch.h"
#include "convert/handlers.h"
#include "convert/state.h"
#include "convert/unicode_escape.h"
#include "support/diag.h"
#include "convert/options.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace {

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits at the start of text, held to the range of a 32-bit integer.
std::int32_t read_digits(const char* text) {
  std::int32_t value = 0;
  for (; is_digit(*text); ++text) {
    int digit = *text - '0';
    value = value > (INT32_MAX - digit) / 10 ? INT32_MAX : value * 10 + digit;
  }
  return value;
}

// How a property's text is written: the title with hexadecimal escapes as characters
// of their own, the other properties with them as bytes of the text.
enum class PropertyText { title, words };

// A property's text from first on, through the code page and the character map: text
// words, hexadecimal escapes, and \u escapes, whose replacement characters are skipped
// as the \ucN in effect says. Other control words are left out.
void write_property_text(Conversion& cv, const Word* first, PropertyText how) {
  const bool title = how == PropertyText::title;
  std::int32_t skip_count = current_unicode_skip_count(cv);
  std::int32_t skip_pending = 0;
  for (const Word* w = first; w != nullptr; w = w->next) {
    const char* s = word_text(w);
    if (s == nullptr) continue;
    if (s[0] == '\\') {
      if (skip_pending > 0) {  // a replacement character, whatever its form
        --skip_pending;
        continue;
      }
      const char* n = s + 1;
      if (read_unicode_skip_count(n, skip_count)) continue;
      if (is_unicode_escape(n)) {
        handle_unicode(cv, nullptr, align_left, true, read_parameter(n + 1));
        skip_pending = skip_count;
        continue;
      }
      if (n[0] == '\'' && n[1] != '\0' && n[2] != '\0') {
        if (title) {
          write_escaped_char(cv, hex_pair_value(n + 1));
        } else {
          write_text_byte(cv, hex_pair_value(n + 1));
        }
      }
      continue;
    }
    if (skip_pending > 0) {
      std::size_t length = std::strlen(s);
      if (length <= static_cast<std::size_t>(skip_pending)) {
        skip_pending -= static_cast<std::int32_t>(length);
        continue;
      }
      s += skip_pending;
      skip_pending = 0;
    }
    write_text(cv, s);
    if (!title) flush_pending_character(cv);
  }
  flush_pending_character(cv);
}

void write_tagged_words(Conversion& cv, Tag begin, const Word* first, Tag end) {
  if (!tag_is_set(cv.output, begin)) return;  // metadata, not document text
  write_tag(cv.output, begin);
  write_property_text(cv, first, PropertyText::words);
  write_tag(cv.output, end);
}

// The keywords as the document holds them, without the blanks around them; nothing
// when there are none.
void write_keywords(Conversion& cv, const Word* first) {
  if (!tag_is_set(cv.output, tag_document_keywords_begin)) return;
  std::string text;
  std::string* previous = out_divert(cv.output, &text);
  write_property_text(cv, first, PropertyText::words);
  out_divert(cv.output, previous);
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return;
  std::size_t end = text.find_last_not_of(" \t\r\n") + 1;
  write_tag(cv.output, tag_document_keywords_begin);
  out_write_markup(cv.output, text.data() + begin, end - begin);
  write_tag(cv.output, tag_document_keywords_end);
}

// A comment made of a fixed label and document text written through the character map.
void write_labelled_comment(Conversion& cv, const char* label, const char* text) {
  if (!begin_comment(cv.output)) return;
  out_text(cv.output, label);
  out_mapped_text(cv.output, text);
  write_tag(cv.output, tag_comment_end);
}

void write_date_comment(Conversion& cv, const char* label, const Word* first) {
  if (!begin_comment(cv.output)) return;
  out_text(cv.output, label);
  write_info_date(cv, first);
  write_tag(cv.output, tag_comment_end);
}

void write_hyperlink_base(Conversion& cv, const Word* after) {
  const char* base = after != nullptr ? word_text(after) : nullptr;
  if (base == nullptr) {
    write_comment(cv.output, "hyperlink base: (none)");
    return;
  }
  write_labelled_comment(cv, "hyperlink base: ", base);
}

// One sub-group of \info, chosen by the text of its first word.
void write_property(Conversion& cv, const Word* first) {
  const char* name = word_text(first);
  if (name == nullptr) return;
  const Word* rest = first->next;
  if (std::strcmp(name, "\\hlinkbase") == 0) {
    write_hyperlink_base(cv, rest);
    return;
  }
  if (cv.opt.inline_text) return;
  if (std::strcmp(name, "\\title") == 0) {
    if (!tag_is_set(cv.output, tag_document_title_begin)) return;  // metadata, not document text
    // In the header only, once, and never empty: the title is written aside first.
    if (cv.state.body_started || cv.state.title_written) return;
    std::string title;
    std::string* previous = out_divert(cv.output, &title);
    write_property_text(cv, rest, PropertyText::title);
    out_divert(cv.output, previous);
    if (title.find_first_not_of(" \t\n") == std::string::npos) return;
    write_tag(cv.output, tag_document_title_begin);
    out_write_markup(cv.output, title.data(), title.size());
    write_tag(cv.output, tag_document_title_end);
    cv.state.title_written = true;
  } else if (std::strcmp(name, "\\keywords") == 0) {
    if (cv.state.body_started) return;  // the header holds them, or nothing does
    write_keywords(cv, rest);
  } else if (std::strcmp(name, "\\author") == 0) {
    if (cv.state.body_started) return;
    write_tagged_words(cv, tag_document_author_begin, rest, tag_document_author_end);
  } else if (std::strcmp(name, "\\comment") == 0) {
    if (!begin_comment(cv.output)) return;
    out_text(cv.output, "comments: ");
    write_property_text(cv, rest, PropertyText::words);
    write_tag(cv.output, tag_comment_end);
  } else if (starts_with(name, "\\nofpages")) {
    write_labelled_comment(cv, "total pages: ", name + std::strlen("\\nofpages"));
  } else if (starts_with(name, "\\nofwords")) {
    write_labelled_comment(cv, "total words: ", name + std::strlen("\\nofwords"));
  } else if (starts_with(name, "\\nofchars") && is_digit(name[std::strlen("\\nofchars")])) {
    write_labelled_comment(cv, "total chars: ", name + std::strlen("\\nofchars"));
  } else if (std::strcmp(name, "\\creatim") == 0) {
    write_date_comment(cv, "creation date: ", rest);
  } else if (std::strcmp(name, "\\printim") == 0) {
    write_date_comment(cv, "last printed: ", rest);
  } else if (std::strcmp(name, "\\buptim") == 0) {
    write_date_comment(cv, "last backup: ", rest);
  } else if (std::strcmp(name, "\\revtim") == 0) {
    write_date_comment(cv, "revision date: ", rest);
  }
}

// A property group, or {\upr{property}{\*\ud{property}}}: the property in its Unicode
// form when there is one, otherwise in its ANSI form.
void write_property_or_forms(Conversion& cv, const Word* first) {
  if (word_text(first) == nullptr || std::strcmp(word_text(first), "\\upr") != 0) {
    write_property(cv, first);
    return;
  }
  const Word* unicode = unicode_form(first);
  if (unicode == nullptr) unicode = first->next;
  for (const Word* v = unicode; v != nullptr; v = v->next)
    if (v->child != nullptr && word_text(v->child) != nullptr) write_property(cv, v->child);
}

}  // namespace

void write_info_date(Conversion& cv, const Word* first) {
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
      out_printf(cv.output, "%d %s %d ", static_cast<int>(day), month_names[month - 1],
                 static_cast<int>(year));
    else  // no such month: its number stands in for the name
      out_printf(cv.output, "%d %d %d ", static_cast<int>(day), static_cast<int>(month),
                 static_cast<int>(year));
  }
  if (hour != 0 && minute != 0)
    out_printf(cv.output, "%02d:%02d ", static_cast<int>(hour), static_cast<int>(minute));
}

MIVRA_HANDLER(handle_info) {
  (void)alignment, (void)has_param, (void)param;
  REQUIRE_PARAM(w, "convert");
  if (w->next == nullptr) {
    write_comment(cv.output, "AUTHOR'S COMMENT: \\info command is null!");
    return HandlerResult::skip_rest;
  }
  for (const Word* v = w->next; v != nullptr; v = v->next)
    if (v->child != nullptr) write_property_or_forms(cv, v->child);
  return HandlerResult::skip_rest;
}

void write_title_fallback(Conversion& cv) {
  ConversionState& s = cv.state;
  if (s.title_written || cv.opt.inline_text || !tag_is_set(cv.output, tag_document_title_fallback)) return;
  const char* name = s.document_name.empty() ? "Untitled document" : s.document_name.c_str();
  write_tag(cv.output, tag_document_title_fallback, {mapped_text(cv.output, name).c_str()});
  s.title_written = true;
}
