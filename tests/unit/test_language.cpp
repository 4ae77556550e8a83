// The document's language: gathered while the reader reads, or read from the tree; both
// must come to the same answer.
#include <gtest/gtest.h>

#include <string>

#include "convert/language.h"
#include "reader/parse.h"
#include "reader/word.h"
#include "read_document.h"

namespace {

struct Languages {
  std::string while_reading;
  std::string from_tree;
};

Languages languages_of(const std::string& text) {
  WordStorePtr store = make_word_store();
  LanguageSurvey survey;
  const ReadWatcher watcher = language_watcher(survey);
  Word* root = read_text(*store, text, &watcher);
  Languages result{survey_language(survey), document_language(root)};
  if (root != nullptr) word_free_tree(*store, root);
  return result;
}

struct LanguageCase {
  const char* input;
  const char* tag;
};

TEST(DocumentLanguage, ReadingAndTreeAgree) {
  const LanguageCase cases[] = {
      {"{\\rtf1\\deflang1033 Hello}", "en"},
      {"{\\rtf1\\deflang1031{\\lang1031 Tag}}", "de"},
      {"{\\rtf1\\deflang1033{\\lang1031 Tag}}", ""},
      {"{\\rtf1\\deflang1024 x}", ""},
      {"{\\rtf1\\deflang1033\\u26085?}", ""},
      {"{\\rtf1\\deflang1041\\u26085?}", "ja"},
      // Groups without document text do not count, nor does the font table's own list.
      {"{\\rtf1\\deflang1033{\\stylesheet{\\lang1036 s;}}{\\*\\lang1031 x}{\\info\\lang1049}}", "en"},
      {"{\\rtf1\\deflang1033{{\\lang1031}}}", ""},
      {"{\\rtf1\\deflang1033{\\fonttbl\\lang1031{\\f1\\lang1049 A;}}}", "en"},
      // High bytes count in the code page, and in the charset of a font that is used.
      {"{\\rtf1\\ansicpg1251\\deflang1031 \\'cf}", ""},
      {"{\\rtf1\\ansicpg1251\\deflang1049 \\'cf}", "ru"},
      {"{\\rtf1\\deflang1033{\\fonttbl{\\f1\\fcharset128 M;}}\\f1\\'82\\'a0}", ""},
      {"{\\rtf1\\deflang1033{\\fonttbl{\\f1\\fcharset128 M;}}\\f2\\'82\\'a0}", "en"},
      {"{\\rtf1\\deflang1033{\\fonttbl{\\f1\\fcharset128 M;}{\\f2{\\fcharset128} N;}}\\f2\\'82}", "en"},
      // A font table cut short by the end of the input still counts.
      {"{\\rtf1\\deflang1033\\f1\\'82{\\fonttbl{\\f1\\fcharset128 M", ""},
      // The first \deflang counts in the order the rules read the document: a group's
      // own words, then the groups inside it from the last to the first.
      {"{\\rtf1{\\lang1031 x}{\\deflang1033}{\\deflang1031}}", "de"},
      {"{\\rtf1{\\lang1033 x}{\\deflang1033}{\\deflang1031}}", ""},
      {"{\\rtf1{{\\deflang1031}\\deflang1033}\\lang1033 x}", "en"},
      {"{\\rtf1{\\deflang1031}\\deflang1033\\lang1033 x}", "en"},
      {"{\\rtf1{\\deflang-3}{\\deflang1049}\\lang1049 x}", "ru"},
      // The last \ansicpg counts in that order.
      {"{\\rtf1{\\ansicpg1251}{\\ansicpg1253}\\deflang1049 \\'cf}", "ru"},
      {"{\\rtf1{\\ansicpg1253}{\\ansicpg1251}\\deflang1049 \\'cf}", ""},
      {"{\\rtf1{\\ansicpg1251{\\ansicpg1253}}\\deflang1049 \\'cf}", ""},
      {"{\\rtf1\\ansicpg1253{\\ansicpg1251}\\deflang1049 \\'cf}", "ru"},
  };
  for (const LanguageCase& c : cases) {
    Languages found = languages_of(c.input);
    EXPECT_EQ(found.while_reading, c.tag) << "input: " << c.input;
    EXPECT_EQ(found.from_tree, c.tag) << "input: " << c.input;
  }
}

}  // namespace
