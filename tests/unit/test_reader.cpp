// Tokenizer, string table, tree listing and the pruning pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"
#include "read_document.h"

namespace {

// Renders a sibling list: words separated by '|', groups in braces.
std::string render(const Word* w) {
  std::string out;
  for (; w != nullptr; w = w->next) {
    if (!out.empty()) out += '|';
    if (w->hash_index == 0) {
      out += '{' + render(w->child) + '}';
    } else {
      out += word_text(w);
    }
  }
  return out;
}

std::string tokens(const std::string& text) {
  WordStorePtr store = make_word_store();
  Word* root = read_text(*store, text);
  std::string out = render(root);
  if (root != nullptr) word_free_tree(*store, root);
  return out;
}

struct TokenCase {
  const char* input;
  const char* words;
};

TEST(Tokenizer, SplitsWordsAsTheFormatRequires) {
  const TokenCase cases[] = {
      {"{\\rtf1\\ansi Hello World}", "{\\rtf1|\\ansi|Hello| |World}"},
      {"\\b0 bold", "\\b0|bold"},
      {"\\b  x", "\\b| |x"},
      {"\\u8217?", "\\u8217|?"},
      {"\\fs24\\b", "\\fs24|\\b"},
      {"\\li-720 x", "\\li-720|x"},
      {"\\fs--5", "\\fs-|-5"},
      {"{\\*\\fldinst x}", "{\\*|\\fldinst|x}"},
      {"\\'e9t\\'e9", "\\'e9|t|\\'e9"},
      {"a;b", "a;b"},
      {"\\f0;", "\\f0|;"},
      {";x", ";|x"},
      {"hel\nlo", "hello"},
      {"a\r\nb\r", "ab"},
      {"a\\\nb", "a|\\par|b"},
      {"a\\\r\nb", "a|\\par|b"},
      {"x\ty", "x|\t|y"},
      {"\\u946\t\t946", "\\u946|\t|\t|946"},
      {"\\plain, normal", "\\plain|,| |normal"},
      {"\\b0.5\\*x", "\\b0|.5|\\*x"},
      {"\\ x", "\\|x"},
      {"\\;", "\\|;"},
      {"\\-\\_\\~\\{\\}", "\\-|\\_|\\~|\\{|\\}"},
      {"\\fs24\xe9x", "\\fs24|\xe9x"},
      {"\\b\xff", "\\b|\xff"},
      {"{}", "{}"},
      {"a}b", "a"},
      {"{a{b", "{a|{b}}"},
      {"\\'", "\\'\xff\xff"},
      {"\\'4", "\\'4\xff"},
      {"\\", "\\"},
      {"", ""},
      {"\n\n", ""},
      {"}", ""},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(tokens(c.input), c.words) << "input: " << c.input;
  }
}

TEST(Tokenizer, NulBytesAreDroppedInsideWords) {
  EXPECT_EQ(tokens(std::string("a\0b \\f\0" "1", 8)), "ab| |\\f1");
}

// The bytes after \binN are one word of raw data, taken as they stand in the file; a
// negative or missing count takes none, and a count past the end takes what is there.
TEST(Tokenizer, BinaryDataIsOneRawWord) {
  WordStorePtr store = make_word_store();
  struct Case {
    std::string input;
    std::string words;  // raw words shown as <bytes>
  };
  const Case cases[] = {
      {std::string("\\bin4 {\\\0}x", 11), std::string("\\bin4|<{\\\0}>|x", 14)},
      {"\\bin2\r\n\\\ny", "\\bin2|<\r\n>|\\par|y"},
      {"\\bin3}", "\\bin3|<}>"},
      {"\\bin12 ab", "\\bin12|<ab>"},
      {"\\bin-4 ab", "\\bin-4|ab"},
      {"\\bin0 ab", "\\bin0|ab"},
      {"\\bin99999999999999999999999 ab", "\\bin99999999999999999999999|<ab>"},
      {"\\bin", "\\bin"},
      {"\\binary1 x", "\\binary1|x"},
  };
  for (const Case& c : cases) {
    Word* root = read_text(*store, c.input);
    std::string out;
    for (const Word* w = root; w != nullptr; w = w->next) {
      if (!out.empty()) out += '|';
      std::size_t length;
      const char* text = word_text(w);
      const char* bytes = raw_word_data(text, length);
      out += bytes != nullptr ? '<' + std::string(bytes, length) + '>' : std::string(text);
    }
    EXPECT_EQ(out, c.words) << "input: " << c.input;
    if (root != nullptr) word_free_tree(*store, root);
  }
}

// A line feed after an escaped backslash is an ordinary line feed; only a lone
// backslash before a line feed makes a paragraph break.
TEST(Tokenizer, EscapedBackslashBeforeLineFeedIsNotAParagraph) {
  EXPECT_EQ(tokens("a\\\\\nb"), "a|\\\\|b");
  EXPECT_EQ(tokens("a\\\\\\\nb"), "a|\\\\|\\par|b");
}

TEST(Tokenizer, CountsLineFeedsNotCarriageReturns) {
  WordStorePtr store = make_word_store();
  Reader rd(*store);
  Word* root = read_text(rd, "{\\rtf1\r\na\r\nb\n\\par\n}");
  EXPECT_EQ(rd.line, 4);
  word_free_tree(*store, root);
}

TEST(Tokenizer, SurvivesDeepNestingAndHugeWords) {
  WordStorePtr store = make_word_store();
  const std::size_t depth = 1000000;
  std::string nested(depth, '{');
  nested += "x";
  Word* root = read_text(*store, nested);
  std::size_t levels = 0;
  const Word* w = root;
  while (w != nullptr && w->hash_index == 0) {
    ++levels;
    w = w->child;
  }
  // Braces past the depth limit are read as no group: the text is in the deepest one kept.
  EXPECT_EQ(levels, max_group_depth);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(word_text(w), "x");
  EXPECT_EQ(prune_word_tree(*store, root), root);
  word_free_tree(*store, root);

  std::string big(8 << 20, 'a');
  root = read_text(*store, "\\" + big + " " + big);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->next, nullptr);
  EXPECT_EQ(std::string(word_text(root)).size(), big.size() + 1);
  EXPECT_EQ(std::string(word_text(root->next)), big);
  word_free_tree(*store, root);
}

TEST(Tokenizer, EveryByteValueIsSafe) {
  WordStorePtr store = make_word_store();
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  Word* root = read_text(*store, all);
  ASSERT_NE(root, nullptr);
  word_free_tree(*store, root);
}

TEST(HexPairValue, ReadsTwoDigitsWithoutValidation) {
  EXPECT_EQ(hex_pair_value("e9"), 233);
  EXPECT_EQ(hex_pair_value("E9"), 233);
  EXPECT_EQ(hex_pair_value("4A"), 74);
  EXPECT_EQ(hex_pair_value("g0"), 256);
  EXPECT_EQ(hex_pair_value("00"), 0);
}

TEST(StringTable, InternsOnceAndKeysOnTheRightCharacter) {
  WordStorePtr store = make_word_store();
  hash_reset(*store);
  HashIndex a = hash_intern(*store, "Hello");
  HashIndex again = hash_intern(*store, "Hello");
  EXPECT_EQ(a, again);
  EXPECT_EQ(hash_count(*store), 1u);
  EXPECT_EQ(a >> 24, 0x48u);

  HashIndex bold = hash_intern(*store, "\\b");
  HashIndex b = hash_intern(*store, "b");
  EXPECT_EQ(bold >> 24, 'b');
  EXPECT_EQ(b >> 24, 'b');
  EXPECT_NE(bold, b);
  EXPECT_EQ((b & 0xFFFFFF), (bold & 0xFFFFFF) + 1);
  HashIndex lone = hash_intern(*store, "\\");
  EXPECT_EQ(lone >> 24, '\\');
  EXPECT_STREQ(hash_lookup(*store, lone), "\\");
  EXPECT_STREQ(hash_lookup(*store, bold), "\\b");
  EXPECT_EQ(hash_count(*store), 4u);

  // A reset empties the table but keeps counting serial numbers.
  hash_reset(*store);
  EXPECT_EQ(hash_count(*store), 0u);
  HashIndex after = hash_intern(*store, "Hello");
  EXPECT_GT(after & 0xFFFFFF, lone & 0xFFFFFF);
  EXPECT_STREQ(hash_lookup(*store, after), "Hello");
  // Entries from before the reset are gone.
  testing::internal::CaptureStderr();
  EXPECT_EQ(hash_lookup(*store, bold), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Word not in hash\n");
}

// Many texts, short and long, the long ones past a block of the text store: each is
// found again by its index and interned once, also after the table has grown many times
// and after a store is cleared for the next document.
TEST(StringTable, FindsEveryTextAfterGrowingAndClearing) {
  WordStorePtr store = make_word_store();
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> texts;
    for (int i = 0; i < 100000; ++i) texts.push_back((i % 3 == 0 ? "\\f" : "w") + std::to_string(i));
    texts.push_back(std::string(100000, 'x'));
    texts.push_back(std::string(20000, 'y') + "z");
    texts.push_back("");
    std::vector<HashIndex> indexes;
    for (const std::string& text : texts) indexes.push_back(hash_intern(*store, text.data(), text.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      ASSERT_EQ(hash_intern(*store, texts[i].data(), texts[i].size()), indexes[i]) << i;
      ASSERT_EQ(std::string(hash_lookup(*store, indexes[i])), texts[i]) << i;
    }
    EXPECT_EQ(hash_count(*store), texts.size());
    word_store_clear(*store);
  }
}

TEST(StringTable, UnknownIndexWarnsAndGivesNothing) {
  WordStorePtr store = make_word_store();
  hash_reset(*store);
  testing::internal::CaptureStderr();
  EXPECT_EQ(hash_lookup(*store, 0x7A000000u | 0xFFFFF0u), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Word not in hash\n");
}

void append_bytes(void* to, const char* bytes, std::size_t length) {
  static_cast<std::string*>(to)->append(bytes, length);
}

std::string dump_of(const std::string& text) {
  WordStorePtr store = make_word_store();
  Word* root = read_text(*store, text);
  std::string out;
  dump_word_tree(root, DumpSink{append_bytes, &out});
  word_free_tree(*store, root);
  return out;
}

TEST(Dump, ListsEachLevelOnItsOwnLine) {
  EXPECT_EQ(dump_of("{\\rtf1 Hello}"), "\n. \n. . \"\\rtf1\" \"Hello\" \n. ");
  EXPECT_EQ(dump_of("{{a}}"), "\n. \n. . \n. . . \"a\" \n. . \n. ");
  testing::internal::CaptureStderr();
  EXPECT_EQ(dump_of("x{}y"), "\n. \"x\" \"y\" ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Word object has no string and no children\n");
}

std::string pruned(const std::string& text) {
  WordStorePtr store = make_word_store();
  Word* root = prune_word_tree(*store, read_text(*store, text));
  std::string out = render(root);
  word_free_tree(*store, root);
  return out;
}

// The same words left out by the reader itself.
std::string pruned_while_reading(const std::string& text) {
  WordStorePtr store = make_word_store();
  Word* root = read_text(*store, text, nullptr, ReadPruning::drop_repeats);
  std::string out = render(root);
  word_free_tree(*store, root);
  return out;
}

TEST(Prune, DropsOnlyRepeatsOfTheValueInForce) {
  const TokenCase cases[] = {
      {"\\fs24 a\\fs24 b", "\\fs24|a|b"},
      {"\\fs24 a\\fs20 b\\fs24 c", "\\fs24|a|\\fs20|b|\\fs24|c"},
      {"\\f1 a\\f1 b", "\\f1|a|b"},
      {"\\f1\\f2\\f1", "\\f1|\\f2|\\f1"},
      {"\\f1 a{\\f1 b\\f1 c}", "\\f1|a|{\\f1|b|c}"},
      {"\\fswiss\\fswiss\\fs\\fs", "\\fswiss|\\fswiss|\\fs|\\fs"},
      {"\\f-1\\f-1\\fi-360\\fi-360", "\\f-1|\\fi-360|\\fi-360"},
      // Paragraph and formatting resets make the next font and size words count again.
      {"\\f1 a\\plain\\f1 b", "\\f1|a|\\plain|\\f1|b"},
      {"\\fs24 a\\pard\\fs24 b", "\\fs24|a|\\pard|\\fs24|b"},
      {"\\f1 a\\cell\\f1 b", "\\f1|a|\\cell|\\f1|b"},
      {"\\f1 a\\plainx\\f1 b", "\\f1|a|\\plainx|b"},
      {"\\f1 a\\plain-2\\f1 b\\pardx\\f1", "\\f1|a|\\plain-2|\\f1|b|\\pardx"},
      // Each group's list has its own words in force; a group between them changes nothing.
      {"{\\fs20 a{\\fs20 b}\\fs20 c{\\cell}\\fs20}", "{\\fs20|a|{\\fs20|b}|c|{\\cell}}"},
      {"f1 \\f1\\f1 \\fs\\fs-2\\fs-2", "f1| |\\f1|\\fs|\\fs-2"},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(pruned(c.input), c.words) << "input: " << c.input;
    EXPECT_EQ(pruned_while_reading(c.input), c.words) << "input: " << c.input;
  }
}

TEST(IntStringList, SetReplacesAnExistingKey) {
  IntStringList list;
  EXPECT_EQ(int_string_find(list, 3), nullptr);
  int_string_set(list, 3, "a");
  int_string_set(list, 3, "b");
  EXPECT_STREQ(int_string_find(list, 3), "b");
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
