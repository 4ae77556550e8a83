// The document's language: \deflangN and the \langN of its text, mapped from Windows
// language identifiers, checked against the scripts its text is written in.
#include "convert/language.h"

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

struct Survey {
  std::int32_t deflang = -1;
  std::set<std::int32_t> text_languages;
  std::int32_t codepage = 1252;
  std::vector<std::pair<std::int32_t, Script>> font_scripts;  // fonts with a non-Latin charset
  std::set<std::int32_t> fonts_used;
  bool high_bytes = false;
  bool seen[script_count] = {};
};

// Reads one font table entry: its \fN and \fcharsetN.
void read_font(const Word* w, Survey& survey) {
  std::int32_t number = -1, charset = 0;
  for (; w != nullptr; w = w->next) {
    const char* s = word_text(w);
    if (s == nullptr) continue;
    std::int32_t v;
    if (number_after(s, "fcharset", v)) charset = v;
    else if (number_after(s, "f", v)) number = v;
  }
  Script script = script_of_charset(charset);
  if (number >= 0 && script != latin) survey.font_scripts.emplace_back(number, script);
}

bool is_skipped_group(const char* first) {
  static const char* const skipped[] = {"\\*", "\\stylesheet", "\\info", "\\colortbl",
                                        "\\listtable", "\\listoverridetable", "\\pict"};
  for (const char* s : skipped)
    if (std::strcmp(first, s) == 0) return true;
  return false;
}

void survey_word(const char* s, Survey& survey) {
  std::int32_t v;
  if (s[0] != '\\') return;
  if (s[1] == '\'') {
    int hi = hex_value(s[2]);
    if (hi >= 8 && hex_value(s[3]) >= 0) survey.high_bytes = true;
  } else if (number_after(s, "u", v)) {
    survey.seen[script_of_char(v < 0 ? v + 65536 : v)] = true;
  } else if (number_after(s, "deflang", v)) {
    if (survey.deflang < 0) survey.deflang = v;
  } else if (number_after(s, "lang", v)) {
    // 1024 marks text that is not to be checked, 0 and 1023 no language at all.
    if (v != 1024 && v != 0 && v != 1023) survey.text_languages.insert(v);
  } else if (number_after(s, "ansicpg", v)) {
    survey.codepage = v;
  } else if (number_after(s, "f", v)) {
    survey.fonts_used.insert(v);
  }
}

void survey_tree(const Word* root, Survey& survey) {
  std::vector<const Word*> pending{root};
  while (!pending.empty()) {
    const Word* w = pending.back();
    pending.pop_back();
    for (; w != nullptr; w = w->next) {
      if (w->child == nullptr) {
        const char* s = word_text(w);
        if (s != nullptr) survey_word(s, survey);
        continue;
      }
      const Word* first = w->child;
      const char* name = word_text(first);
      if (name != nullptr && std::strcmp(name, "\\fonttbl") == 0) {
        for (const Word* f = first->next; f != nullptr; f = f->next)
          if (f->child != nullptr) read_font(f->child, survey);
      } else if (name == nullptr || !is_skipped_group(name)) {
        pending.push_back(first);
      }
    }
  }
}

}  // namespace

std::string document_language(const Word* root) {
  if (root == nullptr) return "";
  Survey survey;
  survey_tree(root, survey);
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
  // Bytes from 0x80 up are read in the document's code page, or in a used font's charset.
  if (survey.high_bytes) {
    survey.seen[script_of_codepage(survey.codepage)] = true;
    for (const auto& [number, script] : survey.font_scripts)
      if (survey.fonts_used.count(number) != 0) survey.seen[script] = true;
  }
  for (int s = latin + 1; s < script_count; ++s)
    if (survey.seen[s] && s != language->script) return "";
  return language->tag;
}
