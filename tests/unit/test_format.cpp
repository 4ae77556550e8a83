// Font and colour tables at sizes a document can reach, and the font name limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "convert/attr.h"
#include "convert/fonts.h"
#include "convert/color.h"
#include "convert/handlers.h"
#include "convert/state.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"
#include "engine_fixture.h"
#include "read_document.h"

namespace {

struct PersonalityDeleter {
  void operator()(OutputPersonality* p) const { personality_destroy(p); }
};
using PersonalityPtr = std::unique_ptr<OutputPersonality, PersonalityDeleter>;

class TableTest : public ::testing::Test {
 protected:
  TableTest() : p_(personality_create()), conversion_(p_.get()), cv(conversion_.cv) {}

  void SetUp() override {
    set(tag_comment_begin, "<");
    set(tag_comment_end, ">");
    set(tag_font_begin, "[font:%]");
    set(tag_foreground_begin, "[fg:%]");
    set(tag_fonttable_fontname, "[name:%]");
    cv.state.body_started = true;
    cv.state.in_header = false;
    open_attr_stack(cv);
  }

  void TearDown() override {
    output_of([&] { reset_attr_stacks(cv); });
    if (root_ != nullptr) word_free_tree(*cv.words, root_);
  }

  void set(Tag tag, const char* text) { personality_set_tag(p_.get(), tag, mem_strdup(text)); }

  std::string output_of(const std::function<void()>& fn) { return conversion_.output_of(fn); }

  // Reads a destination group such as {\fonttbl ...} and runs the handler of
  // its first word on it; returns what was written.
  std::string read_destination(const std::string& group, ControlWordHandler handler) {
    root_ = read_text(cv.reader, group);
    EXPECT_NE(root_, nullptr);
    EXPECT_NE(root_->child, nullptr);
    return output_of([&] { handler(cv, root_->child, align_left, false, 0); });
  }

  PersonalityPtr p_;
  TestConversion conversion_;
  Conversion& cv;
  Word* root_ = nullptr;
};

TEST_F(TableTest, EveryFontOfALargeTableCanBeSelected) {
  std::string table = "{\\fonttbl";
  for (int k = 0; k < 10000; ++k)
    table += "{\\f" + std::to_string(k) + " Font" + std::to_string(k) + ";}";
  table += "}";
  std::string written = read_destination(table, handle_fonttbl);
  EXPECT_NE(written.find("<font table contains 10000 fonts total>"), std::string::npos);
  EXPECT_NE(written.find("[name:Font9999]"), std::string::npos);

  EXPECT_EQ(output_of([&] {
              handle_font(cv, nullptr, align_left, true, 9999);
              resume_attributes(cv);  // as text after it would
            }),
            "[font:Font9999]");
  EXPECT_EQ(output_of([&] {
              handle_font(cv, nullptr, align_left, true, 0);
              resume_attributes(cv);  // as text after it would
            }),
            "[font:Font0]");
  EXPECT_EQ(output_of([&] { handle_font(cv, nullptr, align_left, true, 10000); }),
            "<invalid font number 10000>");
}

TEST_F(TableTest, FontNameOverTheLimitRestartsFromTheNextText) {
  const std::string longest(16383, 'A');
  const std::string half(9000, 'B');
  // Font 1 fills the name exactly; font 2 overruns it with its second run of
  // B and keeps only what follows the overrun (the control word is skipped).
  std::string written = read_destination(
      "{\\fonttbl{\\f1 " + longest + "}{\\f2 " + half + " " + half + "\\b C;}}", handle_fonttbl);
  EXPECT_EQ(written, "[name:" + longest + "]Invalid font table entry\n[name:C]" +
                         "<font table contains 2 fonts total>");
  EXPECT_EQ(output_of([&] {
              handle_font(cv, nullptr, align_left, true, 2);
              resume_attributes(cv);  // as text after it would
            }),
            "[font:C]");
}

TEST_F(TableTest, EveryColourOfALargeTableCanBeReferredTo) {
  std::string table = "{\\colortbl";
  for (int k = 0; k < 3000; ++k)
    table += "\\red" + std::to_string(k % 256) + "\\green" + std::to_string(k / 256) + ";";
  table += "}";
  EXPECT_EQ(read_destination(table, handle_colortbl), "");

  // 2999 = 11 * 256 + 183.
  EXPECT_EQ(output_of([&] {
              handle_cf(cv, nullptr, align_left, true, 2999);
              resume_attributes(cv);  // as text after it would
            }),
            "[fg:#b70b00]");
  EXPECT_EQ(output_of([&] {
              handle_cf(cv, nullptr, align_left, true, 256);
              resume_attributes(cv);  // as text after it would
            }),
            "[fg:#000100]");
  testing::internal::CaptureStderr();
  EXPECT_EQ(output_of([&] { handle_cf(cv, nullptr, align_left, true, 3000); }), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: font color change attempted is invalid\n");
}

}  // namespace
