// Tag writing: placeholders and their escape, the surplus-placeholder report,
// number substitution, the font-size tag choice and the buffered output stream.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/malloc.h"
#include "personality/output.h"
#include "engine_fixture.h"

namespace {

// Lets std::unique_ptr release a personality record through personality_destroy instead of delete.
struct PersonalityDeleter {
  void operator()(OutputPersonality* p) const { personality_destroy(p); }
};
using PersonalityPtr = std::unique_ptr<OutputPersonality, PersonalityDeleter>;

// An output stream over a fresh personality record for the length of one test.
class WithPersonality : public ::testing::Test {
 protected:
  // Members are built in declaration order, so p_ exists before out_ is given its raw pointer, and
  // output then refers into the already built out_; reordering the fields would break this.
  WithPersonality() : p_(personality_create()), out_(p_.get()), output(out_.output) {}

  // Passes a fresh mem_strdup copy to the record; the test never frees it.
  void set(Tag tag, const char* text) { personality_set_tag(p_.get(), tag, mem_strdup(text)); }

  PersonalityPtr p_;
  KeptOutput out_;
  Output& output;
};

}  // namespace

// Covers print_tag on its own, with no personality. A placeholder without an argument is dropped
// and gives status -1, while surplus arguments are ignored with status 0. A backslash escapes only
// a following '%', so "\\\\%" writes one backslash and then the escaped '%'.
TEST(PrintTag, PlaceholdersEscapesAndStatus) {
  struct Case {
    const char* tag;
    std::vector<const char*> args;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {nullptr, {}, "", 0},
      {nullptr, {"a"}, "", 0},
      {"", {}, "", 0},
      {"<b>", {}, "<b>", 0},
      {"x%y", {}, "xy", -1},
      {"\"%\"", {"12"}, "\"12\"", 0},
      {"plain", {"unused"}, "plain", 0},
      {"%-%", {"5"}, "5-", -1},
      {"%x", {"A"}, "Ax", 0},
      {"[%:%]", {"a", "bc"}, "[a:bc]", 0},
      {"%%", {"a", "b", "c"}, "ab", 0},
      {"100\\%", {}, "100%", 0},
      {"100\\%", {"7"}, "100%", 0},
      {"\\%%", {"7"}, "%7", 0},
      {"a\\b\\", {}, "a\\b\\", 0},
      {"\\\\%", {}, "\\%", 0},
      {"%", {""}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag == nullptr ? "(none)" : c.tag);
    // A null personality is enough, because print_tag is handed the tag text directly.
    KeptOutput out(nullptr);
    Output& output = out.output;
    // Starts at -2, a status print_tag is never expected to give, so a case that reached no call
    // would fail.
    int status = -2;
    // The arguments go in as a braced list fixed at compile time, so each argument count needs its
    // own call; three is the most any case uses.
    switch (c.args.size()) {
      case 0: status = print_tag(output, c.tag); break;
      case 1: status = print_tag(output, c.tag, {c.args[0]}); break;
      case 2: status = print_tag(output, c.tag, {c.args[0], c.args[1]}); break;
      default: status = print_tag(output, c.tag, {c.args[0], c.args[1], c.args[2]}); break;
    }
    // take returns only what was written since the last take, so each case sees just its own
    // output.
    EXPECT_EQ(out.take(), c.output);
    EXPECT_EQ(status, c.status);
  }
}

TEST(OutputStream, KeepsOrderAcrossTheBufferBoundary) {
  // Small writes around a write larger than the stream's buffer, and enough small
  // writes to fill the buffer several times.
  std::string big(300000, 'x');
  // Letters every 997 characters make a chunk that is lost, repeated or moved show up in the
  // comparison, where a run of plain 'x' would hide it.
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  std::string expected;
  KeptOutput out(nullptr);
  Output& output = out.output;
  for (int i = 0; i < 50000; ++i) {
    out_char(output, '<');
    out_text(output, "tag");
    expected += "<tag";
    // The large write comes while the buffer already holds part of the small writes, so both the
    // flush before it and the order after it are checked.
    if (i == 25000) {
      out_write(output, big.data(), big.size());
      expected += big;
    }
  }
  // Formatted text longer than the buffer must still arrive whole and in order.
  out_printf(output, "%d %s", 42, big.c_str());
  expected += "42 " + big;
  // A tag with no placeholder passes the long text through unchanged.
  print_tag(output, big.c_str());
  expected += big;
  EXPECT_EQ(out.take(), expected);
}

// When a tag has more placeholders than arguments, one message names the tag by its file name. An
// unset tag writes nothing and reports nothing, even when it is given an argument.
TEST_F(WithPersonality, WriteTagReportsSurplusPlaceholdersByName) {
  set(tag_bold_begin, "x%y");
  set(tag_font_begin, "<f %>");

  struct Case {
    Tag tag;
    std::vector<const char*> args;
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {tag_bold_begin, {}, "xy", "Tag name \"bold_begin\" do not take so many arguments\n"},
      {tag_font_begin, {"Arial"}, "<f Arial>", ""},
      {tag_font_begin, {}, "<f >", "Tag name \"font_begin\" do not take so many arguments\n"},
      {tag_italic_begin, {}, "", ""},  // unset
      {tag_italic_begin, {"x"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tag_name(c.tag));
    // Standard error is captured anew for each case, so each message is matched to its own call.
    testing::internal::CaptureStderr();
    if (c.args.empty())
      write_tag(output, c.tag);
    else
      write_tag(output, c.tag, {c.args[0]});
    EXPECT_EQ(out_.take(), c.output);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  // A tag whose text misuses placeholders still counts as set.
  EXPECT_TRUE(tag_is_set(output, tag_bold_begin));
  EXPECT_FALSE(tag_is_set(output, tag_italic_begin));
}

TEST_F(WithPersonality, CommentTextIsWrittenDirectlyBetweenTheTags) {
  set(tag_comment_begin, "<!--");
  set(tag_comment_end, "-->\n");
  // Comment text bypasses placeholder and character handling, so '%', '&' and '<' reach the output
  // as given.
  write_comment(output, " 50% & <x> ");
  EXPECT_EQ(out_.take(), "<!-- 50% & <x> -->\n");
}

TEST(TagNames, FileNamesAndSettableTags) {
  EXPECT_STREQ(tag_name(tag_comment_begin), "comment_begin");
  // Character tags use a dotted name, unlike the underscored names of the other tags.
  EXPECT_STREQ(tag_name(tag_chars_bullet), "chars.bullet");
  EXPECT_STREQ(tag_name(tag_utf8_encoding), "utf8_encoding");
  EXPECT_EQ(tag_by_name("fontsize48_end"), tag_fontsize48_end);
  EXPECT_EQ(tag_by_name("chars.trademark"), tag_chars_trademark);
  // Lookup is exact and case-sensitive, with no trimming; an unknown name gives tag_count.
  EXPECT_EQ(tag_by_name("bold_begin "), tag_count);
  EXPECT_EQ(tag_by_name("Bold_begin"), tag_count);
  EXPECT_FALSE(tag_settable_from_file(tag_chars_nonbreaking_hyphen));
  EXPECT_FALSE(tag_settable_from_file(tag_chars_optional_hyphen));
  int settable = 0;
  // Every tag must round-trip through its name, and the settable ones are counted on the same
  // pass.
  for (int t = 0; t < tag_count; ++t) {
    Tag tag = static_cast<Tag>(t);
    EXPECT_EQ(tag_by_name(tag_name(tag)), tag) << tag_name(tag);
    settable += tag_settable_from_file(tag) ? 1 : 0;
  }
  EXPECT_EQ(settable, 232);
}

TEST(PersonalityRecord, LaterTextsReplaceEarlierOnes) {
  PersonalityPtr p(personality_create());
  // A fresh record starts with every tag null and an empty character map.
  for (char* t : p->tags) EXPECT_EQ(t, nullptr);
  EXPECT_TRUE(p->char_map.empty());
  personality_set_tag(p.get(), tag_line_break, mem_strdup("a"));
  personality_set_tag(p.get(), tag_line_break, mem_strdup("b"));
  personality_set_char(p.get(), 60, mem_strdup("&lt;"));
  personality_set_char(p.get(), 60, mem_strdup("&#60;"));
  EXPECT_STREQ(p->tags[tag_line_break], "b");
  EXPECT_STREQ(int_string_find(p->char_map, 60), "&#60;");
}

// Only the first unescaped '%' takes the number, later ones are removed, and a trailing lone
// backslash is kept. LONG_MIN is written with all its digits, and a null tag gives null instead of
// a string.
TEST(SubstituteNumber, FirstPlaceholderTakesTheNumber) {
  struct Case {
    const char* tag;
    long number;
    const char* result;
  };
  const Case cases[] = {
      {"#%", 12, "#12"},
      {"%-%", 5, "5-"},
      {"\\%%", 7, "%7"},
      {"no placeholder", 3, "no placeholder"},
      {"", 3, ""},
      {"{\\f%}", -1, "{\\f-1}"},
      {"[%]", LONG_MIN, "[-9223372036854775808]"},
      {"a\\", 1, "a\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    char* result = substitute_number(c.tag, c.number);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, c.result);
    // The result comes from the project allocator, so it is released with mem_free.
    mem_free(result);
  }
  EXPECT_EQ(substitute_number(nullptr, 1), nullptr);
}

// The expected end tag is built from the expected begin tag, so each case checks that both writers
// pick the same tag for the same size, including sizes where neither writes anything.
TEST(FontSize, BeginAndEndChooseTheSameTag) {
  // Every set tag writes its own name, so the output names the tag chosen.
  struct Case {
    std::vector<Tag> set;  // begin tags; their end tags are set too
    int size;
    std::string begin;     // the tag written by the begin writer, "" for none
  };
  const Case cases[] = {
      {{tag_fontsize10_begin, tag_fontsize14_begin}, 11, "[fontsize14_begin]"},
      {{tag_fontsize10_begin, tag_fontsize14_begin}, 10, "[fontsize10_begin]"},
      {{tag_fontsize10_begin, tag_fontsize14_begin}, 15, "[fontsize14_begin]"},
      {{tag_fontsize10_begin, tag_fontsize14_begin}, 16, "[fontsize14_begin]"},  // last resort
      {{tag_fontsize12_begin, tag_fontsize_begin}, 13, "[fontsize_begin:13]"},
      {{tag_fontsize12_begin, tag_fontsize_begin}, 12, "[fontsize12_begin]"},
      {{tag_fontsize_begin}, 0, "[fontsize_begin:0]"},
      {{tag_fontsize48_begin}, 41, "[fontsize48_begin]"},
      {{tag_fontsize48_begin}, 100, "[fontsize48_begin]"},
      {{tag_fontsize48_begin}, 40, ""},
      {{tag_fontsize36_begin, tag_fontsize48_begin}, 41, "[fontsize36_begin]"},
      {{tag_fontsize8_begin, tag_fontsize48_begin}, 0, "[fontsize8_begin]"},
      {{tag_fontsize8_begin}, -5, "[fontsize8_begin]"},
      {{tag_fontsize24_begin}, 21, "[fontsize24_begin]"},
      {{tag_fontsize24_begin}, 30, ""},
      {{tag_fontsize12_begin}, 30, "[fontsize12_begin]"},
      {{tag_fontsize8_begin, tag_fontsize10_begin, tag_fontsize18_begin}, 30,
       "[fontsize10_begin]"},
      {{tag_fontsize8_begin, tag_fontsize18_begin}, 30, "[fontsize18_begin]"},
      {{}, 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", expect " << c.begin);
    PersonalityPtr p(personality_create());
    for (Tag begin : c.set) {
      // This assumes each end tag directly follows its begin tag in the Tag enumeration.
      Tag end = static_cast<Tag>(begin + 1);
      // Only the generic size tag gets a placeholder, so its output also shows the size it was
      // given, as in "[fontsize_begin:13]".
      bool arg = begin == tag_fontsize_begin;
      for (Tag t : {begin, end}) {
        std::string text = std::string("[") + tag_name(t) + (arg ? ":%]" : "]");
        personality_set_tag(p.get(), t, mem_strdup(text.c_str()));
      }
    }
    std::string expected_end = c.begin;
    // Swaps the six characters "_begin" for "_end"; an empty expectation stays empty.
    if (auto at = expected_end.find("_begin"); at != std::string::npos)
      expected_end.replace(at, 6, "_end");

    KeptOutput out(p.get());
    write_fontsize_begin(out.output, p.get(), c.size);
    EXPECT_EQ(out.take(), c.begin);
    write_fontsize_end(out.output, p.get(), c.size);
    EXPECT_EQ(out.take(), expected_end);
  }
}
