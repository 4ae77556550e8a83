// The document's language: \deflangN and the \langN of its text, mapped from Windows
// language identifiers, checked against the scripts its text is written in.
#include "convert/language.h"

#include "convert/conversion.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "reader/word.h"

namespace {

enum Script : std::uint8_t { latin, cyrillic, greek, hebrew, arabic, thai, east_asian, script_count };

struct LanguageName {
  std::int32_t primary;  // the low 10 bits of a Windows language identifier
  const char* tag;
  Script script;
};

// Primary languages whose tag is certain from the identifier alone. Identifiers shared
// by several languages (0x1a: Croatian, Serbian, Bosnian) are left out on purpose.
constexpr LanguageName language_names[] = {
    {0x01, "ar", arabic},   {0x02, "bg", cyrillic}, {0x03, "ca", latin},    {0x04, "zh", east_asian},
    {0x05, "cs", latin},    {0x06, "da", latin},    {0x07, "de", latin},    {0x08, "el", greek},
    {0x09, "en", latin},    {0x0a, "es", latin},    {0x0b, "fi", latin},    {0x0c, "fr", latin},
    {0x0d, "he", hebrew},   {0x0e, "hu", latin},    {0x0f, "is", latin},    {0x10, "it", latin},
    {0x11, "ja", east_asian}, {0x12, "ko", east_asian}, {0x13, "nl", latin}, {0x14, "no", latin},
    {0x15, "pl", latin},    {0x16, "pt", latin},    {0x18, "ro", latin},    {0x19, "ru", cyrillic},
    {0x1b, "sk", latin},    {0x1c, "sq", latin},    {0x1d, "sv", latin},    {0x1e, "th", thai},
    {0x1f, "tr", latin},    {0x21, "id", latin},    {0x22, "uk", cyrillic}, {0x23, "be", cyrillic},
    {0x24, "sl", latin},    {0x25, "et", latin},    {0x26, "lv", latin},    {0x27, "lt", latin},
    {0x29, "fa", arabic},   {0x2a, "vi", latin},    {0x2d, "eu", latin},    {0x2f, "mk", cyrillic},
    {0x36, "af", latin},    {0x38, "fo", latin},    {0x3e, "ms", latin},    {0x41, "sw", latin},
    {0x56, "gl", latin},
};

const LanguageName* language_of(std::int32_t id) {
  std::int32_t primary = id & 0x3ff;
  for (const LanguageName& l : language_names)
    if (l.primary == primary) return &l;
  return nullptr;
}

// The script of a character, for the scripts that tell languages apart; latin for the rest
// (Latin letters, digits, punctuation, symbols).
Script script_of_char(std::int32_t c) {
  if (c >= 0x370 && c < 0x400) return greek;
  if (c >= 0x400 && c < 0x530) return cyrillic;
  if (c >= 0x590 && c < 0x600) return hebrew;
  if ((c >= 0x600 && c < 0x700) || (c >= 0xfb50 && c < 0xfe00) || (c >= 0xfe70 && c < 0xff00)) return arabic;
  if (c >= 0xe00 && c < 0xe80) return thai;
  if ((c >= 0x1100 && c < 0x1200) || (c >= 0x2e80 && c < 0xa000) || (c >= 0xac00 && c < 0xd7b0) ||
      (c >= 0xf900 && c < 0xfb00) || (c >= 0xff00 && c < 0xfff0))
    return east_asian;
  return latin;
}

// The script that a font charset or an ANSI code page gives to bytes from 0x80 up.
Script script_of_charset(std::int32_t charset) {
  switch (charset) {
    case 128: case 129: case 130: case 134: case 136: return east_asian;
    case 161: return greek;
    case 177: return hebrew;
    case 178: return arabic;
    case 204: return cyrillic;
    case 222: return thai;
    default: return latin;
  }
}

Script script_of_codepage(std::int32_t page) {
  switch (page) {
    case 932: case 936: case 949: case 950: return east_asian;
    case 1253: return greek;
    case 1255: return hebrew;
    case 1256: return arabic;
    case 1251: return cyrillic;
    case 874: return thai;
    default: return latin;
  }
}

// The number after a control word's name ("\lang1033" with name "lang"), or false when the
// word is another one.
bool number_after(const char* s, const char* name, std::int32_t& value) {
  std::size_t n = std::strlen(name);
  if (s[0] != '\\' || std::strncmp(s + 1, name, n) != 0) return false;
  const char* p = s + 1 + n;
  bool negative = *p == '-';
  if (negative) ++p;
  if (*p < '0' || *p > '9') return false;
  std::int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < 1000000) v = v * 10 + (*p - '0');
  if (*p != '\0') return false;
  value = static_cast<std::int32_t>(negative ? -v : v);
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

using Group = LanguageSurvey::Group;

bool is_skipped_group(const char* first) {
  static const char* const skipped[] = {"\\*", "\\stylesheet", "\\info", "\\colortbl",
                                        "\\listtable", "\\listoverridetable", "\\pict"};
  for (const char* s : skipped)
    if (std::strcmp(first, s) == 0) return true;
  return false;
}

// The open group that the current word stands in (0: the top level).
std::size_t current_group(const LanguageSurvey& survey) { return survey.open.size() - 1; }

// A word of text or a control word in a group whose words count. Only a few control
// words matter; their first letter picks the one comparison to make.
void survey_word(LanguageSurvey& survey, const char* s) {
  if (s[0] != '\\') return;
  std::int32_t v;
  switch (s[1]) {
    case '\'': {
      int hi = hex_value(s[2]);
      if (hi >= 8 && hex_value(s[3]) >= 0) survey.high_bytes = true;
      return;
    }
    case 'u':
      if (number_after(s, "u", v))
        survey.seen_scripts |= static_cast<std::uint8_t>(1u << script_of_char(v < 0 ? v + 65536 : v));
      return;
    case 'd':
      // A negative value never counts; the first other one does.
      if (number_after(s, "deflang", v) && v >= 0 &&
          (survey.deflang < 0 || survey.deflang_group_ended)) {
        survey.deflang = v;
        survey.deflang_group = current_group(survey);
        survey.deflang_group_ended = false;
      }
      return;
    case 'l':
      // 1024 marks text that is not to be checked, 0 and 1023 no language at all.
      if (number_after(s, "lang", v) && v != 1024 && v != 0 && v != 1023)
        survey.text_languages.insert(v);
      return;
    case 'a':
      if (number_after(s, "ansicpg", v) && (!survey.codepage_seen || !survey.codepage_group_ended)) {
        survey.codepage = v;
        survey.codepage_seen = true;
        survey.codepage_group = current_group(survey);
        survey.codepage_group_ended = false;
      }
      return;
    case 'f':
      if (number_after(s, "f", v)) survey.fonts_used.insert(v);
      return;
    default:
      return;
  }
}

// A word of a font table entry: its \fN and \fcharsetN.
void font_entry_word(LanguageSurvey::OpenGroup& entry, const char* s) {
  std::int32_t v;
  if (number_after(s, "fcharset", v))
    entry.font_charset = v;
  else if (number_after(s, "f", v))
    entry.font_number = v;
}

void on_word(LanguageSurvey& survey, const char* text) {
  LanguageSurvey::OpenGroup& group = survey.open.back();
  switch (group.kind) {
    case Group::undecided:
      // The first word of a group names it: the font table, and the groups that hold
      // no document text, are read differently.
      if (std::strcmp(text, "\\fonttbl") == 0) {
        group.kind = Group::font_table;
        return;
      }
      if (is_skipped_group(text)) {
        group.kind = Group::skipped;
        return;
      }
      group.kind = Group::surveyed;
      survey_word(survey, text);
      return;
    case Group::surveyed:
      survey_word(survey, text);
      return;
    case Group::font_entry:
      font_entry_word(group, text);
      return;
    case Group::skipped:
    case Group::font_table:  // only its entries, the groups in it, count
      return;
  }
}

void on_group_begin(LanguageSurvey& survey) {
  LanguageSurvey::OpenGroup& outer = survey.open.back();
  Group kind = Group::skipped;  // inside skipped groups and inside font entries
  switch (outer.kind) {
    case Group::undecided:
      outer.kind = Group::surveyed;  // a group that begins with a group has no name
      kind = Group::undecided;
      break;
    case Group::surveyed:
      kind = Group::undecided;
      break;
    case Group::font_table:
      kind = Group::font_entry;
      break;
    case Group::skipped:
    case Group::font_entry:
      break;
  }
  survey.open.push_back({kind, -1, 0});
}

void on_group_end(LanguageSurvey& survey) {
  if (survey.open.size() <= 1) return;  // the top level never ends
  const LanguageSurvey::OpenGroup& group = survey.open.back();
  if (group.kind == Group::font_entry && group.font_number >= 0) {
    Script script = script_of_charset(group.font_charset);
    if (script != latin) survey.font_scripts.emplace_back(group.font_number, script);
  }
  std::size_t ended = current_group(survey);
  if (survey.deflang >= 0 && survey.deflang_group == ended) survey.deflang_group_ended = true;
  if (survey.codepage_seen && survey.codepage_group == ended) survey.codepage_group_ended = true;
  survey.open.pop_back();
}

void watch_group_begin(void* context) { on_group_begin(*static_cast<LanguageSurvey*>(context)); }
void watch_group_end(void* context) { on_group_end(*static_cast<LanguageSurvey*>(context)); }
void watch_word(void* context, const char* text) {
  on_word(*static_cast<LanguageSurvey*>(context), text);
}

}  // namespace

ReadWatcher language_watcher(LanguageSurvey& survey) {
  return ReadWatcher{&survey, watch_group_begin, watch_word, watch_group_end};
}

std::string survey_language(const LanguageSurvey& survey) {
  std::set<std::int32_t> ids = survey.text_languages;
  if (survey.deflang >= 0 && survey.deflang != 1024) ids.insert(survey.deflang);
  const LanguageName* language = nullptr;
  for (std::int32_t id : ids) {
    const LanguageName* l = language_of(id);
    if (l == nullptr) return "";
    if (language != nullptr && std::strcmp(language->tag, l->tag) != 0) return "";
    language = l;
  }
  if (language == nullptr) return "";
  unsigned seen = survey.seen_scripts;
  // Bytes from 0x80 up are read in the document's code page, or in a used font's charset.
  if (survey.high_bytes) {
    seen |= 1u << script_of_codepage(survey.codepage);
    for (const auto& [number, script] : survey.font_scripts)
      if (survey.fonts_used.count(number) != 0) seen |= 1u << script;
  }
  for (int s = latin + 1; s < script_count; ++s)
    if ((seen & (1u << s)) != 0 && s != language->script) return "";
  return language->tag;
}

std::string document_language(const Word* root) {
  if (root == nullptr) return "";
  LanguageSurvey survey;
  // The next node of each open list, outermost first.
  std::vector<const Word*> rest{root};
  while (!rest.empty()) {
    const Word* w = rest.back();
    if (w == nullptr) {
      rest.pop_back();
      if (!rest.empty()) on_group_end(survey);
      continue;
    }
    rest.back() = w->next;
    if (w->hash_index == 0) {
      on_group_begin(survey);
      rest.push_back(w->child);
    } else if (const char* text = word_text(w)) {
      on_word(survey, text);
    }
  }
  return survey_language(survey);
}
