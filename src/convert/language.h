// The document's language, read ahead of the conversion.
#pragma once

struct Conversion;

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reader/parse.h"

struct Word;

// What the document's language depends on, gathered word by word in document order:
// either while the reader reads the document (language_watcher) or from the word tree
// afterwards (document_language).
struct LanguageSurvey {
  // How the words of one open group count.
  enum class Group : std::uint8_t { undecided, surveyed, skipped, font_table, font_entry };
  struct OpenGroup {
    Group kind;
    std::int32_t font_number;   // font_entry: its \fN (-1 before one) and \fcharsetN
    std::int32_t font_charset;
  };
  std::vector<OpenGroup> open{{Group::surveyed, -1, 0}};
  // \deflangN: the first one counts and \ansicpgN: the last one counts, both in the order
  // in which the language rules read the document: the words of a group before the groups
  // inside it, and those inner groups from the last to the first. A later word comes
  // before an earlier one in that order exactly when the earlier one's group has ended.
  std::int32_t deflang = -1;
  std::size_t deflang_group = 0;
  bool deflang_group_ended = false;
  std::int32_t codepage = 1252;
  std::size_t codepage_group = 0;
  bool codepage_seen = false;
  bool codepage_group_ended = false;
  std::set<std::int32_t> text_languages;
  std::vector<std::pair<std::int32_t, std::uint8_t>> font_scripts;  // fonts of a non-Latin charset
  std::set<std::int32_t> fonts_used;
  bool high_bytes = false;
  std::uint8_t seen_scripts = 0;  // a bit per script of \u characters
};

// A watcher for read_word_tree that fills survey (which must outlive the reading).
ReadWatcher language_watcher(LanguageSurvey& survey);

// The BCP 47 primary language tag ("en", "de", "ja") of a document that names one
// language without doubt, or "" when it names none, several, or its text contradicts it
// (text in a script that the language does not use, such as East Asian text in a
// document whose default language is English).
std::string survey_language(const LanguageSurvey& survey);
// The same, read from the word tree.
std::string document_language(const Word* root);
