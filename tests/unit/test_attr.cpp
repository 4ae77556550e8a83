// The attribute stacks: recording, ending and restating attributes, the tags
// each kind writes, the missing-stack warnings and the per-stack limit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "convert/attr.h"
#include "convert/blocks.h"
#include "convert/state.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "personality/output.h"
#include "engine_fixture.h"

namespace {

// Lets std::unique_ptr release a personality through personality_destroy, so each fixture's
// personality lives exactly as long as the fixture.
struct PersonalityDeleter {
  void operator()(OutputPersonality* p) const { personality_destroy(p); }
};
using PersonalityPtr = std::unique_ptr<OutputPersonality, PersonalityDeleter>;

// A personality whose tags write their own names in brackets; the tags that
// take an argument show it after a colon.
class AttrStackTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: p_ first, because conversion_ is given p_.get(); cv
  // binds to conversion_.cv only after conversion_ exists. Reordering the declarations below would
  // hand TestConversion a null personality.
  AttrStackTest() : p_(personality_create()), conversion_(p_.get()), cv(conversion_.cv) {}

  // Gives every tag a bracketed marker naming itself, so the captured text shows exactly which
  // tags were written and in what order, e.g. "[bold_begin][italic_begin]".
  void SetUp() override {
    // Walks every tag by its integer value from 0 up to tag_count, so each tag gets a marker
    // before the six parameter tags are overwritten below.
    for (int t = 0; t < tag_count; ++t) {
      // Appended piece by piece: g++ 12 -O2 warns (-Wrestrict) on a chain of string sums.
      std::string marker = "[";
      marker += tag_name(static_cast<Tag>(t));
      marker += "]";
      // The personality is handed a heap copy from mem_strdup; marker itself goes out of scope at
      // the end of each pass.
      personality_set_tag(p_.get(), static_cast<Tag>(t), mem_strdup(marker.c_str()));
    }
    // These six tags show the attribute's parameter where the '%' stands, so font_begin with
    // "Arial" writes "[font_begin:Arial]". Of the end tags, only fontsize_end takes the parameter;
    // font_end and the rest stay plain markers.
    for (Tag t : {tag_font_begin, tag_foreground_begin, tag_background_begin, tag_expand_begin,
                  tag_fontsize_begin, tag_fontsize_end}) {
      std::string marker = "[";
      marker += tag_name(t);
      marker += ":%]";
      personality_set_tag(p_.get(), t, mem_strdup(marker.c_str()));
    }
    // Fixed sizes would win over fontsize_begin; leave them unset.
    for (int t = tag_fontsize8_begin; t <= tag_fontsize48_end; ++t)
      personality_set_tag(p_.get(), static_cast<Tag>(t), nullptr);
    // With a reset tag set, ending attributes writes that one tag and begins the survivors again,
    // which would change the output every other test expects.
    personality_set_tag(p_.get(), tag_attributes_reset, nullptr);  // only its own test sets it
    // MissingStackWarnsAndDoesNothing and AnAttributeLeavesTheHeaderOpen set these two flags back
    // to check the header state.
    cv.state.body_started = true;  // most tests are about the body
    cv.state.in_header = false;
  }

  // Replaces one tag's text with a fresh copy, so string literals can be passed; nullptr leaves
  // the tag unset, and an unset tag writes nothing.
  void set(Tag tag, const char* text) {
    personality_set_tag(p_.get(), tag, text ? mem_strdup(text) : nullptr);
  }

  // What fn writes to the output stream.
  std::string output_of(const std::function<void()>& fn) { return conversion_.output_of(fn); }

  PersonalityPtr p_;
  TestConversion conversion_;
  // Lets each test reach the conversion's state, options and output stream directly.
  Conversion& cv;
};

// Records an attribute and writes it at once, as text after it would.
void push_and_begin(Conversion& cv, AttrKind kind, const char* param) {
  // push_attribute only records the entry; resume_attributes writes the begin tags of entries
  // recorded but not yet written. Without the second call, nothing appears until later text (see
  // AnAttributeIsBegunWithTheNextText).
  push_attribute(cv, kind, param);
  resume_attributes(cv);
}

}  // namespace

TEST_F(AttrStackTest, EachKindWritesItsTags) {
  struct Case {
    int kind;
    const char* begin;
    const char* end;
  };
  // Every underline style except the double one shares the plain underline tags; attr_none,
  // attr_unused_13 and attr_all_caps write nothing. So do kinds outside the enumeration (-1, 28,
  // 255), and none of them warns.
  const Case cases[] = {
      {attr_none, "", ""},
      {attr_bold, "[bold_begin]", "[bold_end]"},
      {attr_italic, "[italic_begin]", "[italic_end]"},
      {attr_underline, "[underline_begin]", "[underline_end]"},
      {attr_double_underline, "[dbl_underline_begin]", "[dbl_underline_end]"},
      {attr_word_underline, "[underline_begin]", "[underline_end]"},
      {attr_thick_underline, "[underline_begin]", "[underline_end]"},
      {attr_wave_underline, "[underline_begin]", "[underline_end]"},
      {attr_dotted_underline, "[underline_begin]", "[underline_end]"},
      {attr_dash_underline, "[underline_begin]", "[underline_end]"},
      {attr_dash_dot_underline, "[underline_begin]", "[underline_end]"},
      {attr_dash_dot_dot_underline, "[underline_begin]", "[underline_end]"},
      {attr_font_size, "[fontsize_begin:14]", "[fontsize_end:14]"},
      {attr_unused_13, "", ""},
      {attr_font, "[font_begin:14]", "[font_end]"},
      {attr_foreground, "[foreground_begin:14]", "[foreground_end]"},
      {attr_background, "[background_begin:14]", "[background_end]"},
      {attr_all_caps, "", ""},
      {attr_small_caps, "[small_caps_begin]", "[small_caps_end]"},
      {attr_shadow, "[shadow_begin]", "[shadow_end]"},
      {attr_outline, "[outline_begin]", "[outline_end]"},
      {attr_emboss, "[emboss_begin]", "[emboss_end]"},
      {attr_engrave, "[engrave_begin]", "[engrave_end]"},
      {attr_superscript, "[superscript_begin]", "[superscript_end]"},
      {attr_subscript, "[subscript_begin]", "[subscript_end]"},
      {attr_strikethrough, "[strikethru_begin]", "[strikethru_end]"},
      {attr_double_strikethrough, "[dbl_strikethru_begin]", "[dbl_strikethru_end]"},
      {attr_expand, "[expand_begin:14]", "[expand_end]"},
      {-1, "", ""},
      {28, "", ""},
      {255, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    testing::internal::CaptureStderr();
    // Every kind is given "14"; only tags whose marker has a '%' show it, so bold ignores it while
    // fontsize_end, unlike font_end, repeats it.
    EXPECT_EQ(output_of([&] { write_attribute_begin(cv, c.kind, "14"); }), c.begin);
    EXPECT_EQ(output_of([&] { write_attribute_end(cv, c.kind, "14"); }), c.end);
    // Stderr stays captured across both calls, so neither an unknown kind nor a kind without tags
    // may report anything.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(AttrStackTest, TagsGetOnlyTheirOwnArguments) {
  // A tag without an argument is written with none: its placeholder is reported.
  set(tag_bold_begin, "<b%>");
  set(tag_font_end, "</f%>");
  testing::internal::CaptureStderr();
  // bold_begin is written with no arguments: its '%' becomes empty, "x" is dropped and the tag is
  // named on stderr.
  EXPECT_EQ(output_of([&] { write_attribute_begin(cv, attr_bold, "x"); }), "<b>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tag name \"bold_begin\" do not take so many arguments\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(output_of([&] { write_attribute_end(cv, attr_font, "Arial"); }), "</f>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tag name \"font_end\" do not take so many arguments\n");
  // A tag that takes the parameter gets exactly one argument.
  set(tag_foreground_begin, "<c %:%>");
  testing::internal::CaptureStderr();
  // foreground_begin gets exactly one argument: the first '%' takes "#ff0000", the second becomes
  // empty and is reported.
  EXPECT_EQ(output_of([&] { write_attribute_begin(cv, attr_foreground, "#ff0000"); }), "<c #ff0000:>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tag name \"foreground_begin\" do not take so many arguments\n");
  // Unset tags write nothing and say nothing.
  set(tag_expand_begin, nullptr);
  set(tag_expand_end, nullptr);
  testing::internal::CaptureStderr();
  // An unset tag writes nothing and warns about nothing, even for a kind whose tags take a
  // parameter.
  EXPECT_EQ(output_of([&] {
              write_attribute_begin(cv, attr_expand, "2");
              write_attribute_end(cv, attr_expand, "2");
            }),
            "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AttrStackTest, FontSizeParameterIsReadAsLeadingDecimal) {
  struct Case {
    const char* param;
    const char* size;
  };
  // The size is read as an optional sign and leading decimal digits: parsing stops at the first
  // other character ("9pt" gives 9), leading zeros vanish, no digits or a null parameter gives 0,
  // and values beyond 32 bits clamp to 2147483647 or -2147483648.
  const Case cases[] = {
      {"12", "12"},
      {"+7", "7"},
      {"-3", "-3"},
      {"9pt", "9"},
      {"0012", "12"},
      {"pt9", "0"},
      {"", "0"},
      {"-", "0"},
      {nullptr, "0"},
      {"2147483647", "2147483647"},
      {"99999999999999999999999", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"-99999999999999999999999", "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param ? c.param : "(none)");
    // Begin and end both carry the parsed size rather than the raw text, so "+7" writes
    // "[fontsize_begin:7]" and "[fontsize_end:7]".
    EXPECT_EQ(output_of([&] { write_attribute_begin(cv, attr_font_size, c.param); }),
              std::string("[fontsize_begin:") + c.size + "]");
    EXPECT_EQ(output_of([&] { write_attribute_end(cv, attr_font_size, c.param); }),
              std::string("[fontsize_end:") + c.size + "]");
  }
  // The size goes through the personality's choice of a font-size tag.
  set(tag_fontsize_begin, nullptr);
  set(tag_fontsize_end, nullptr);
  set(tag_fontsize14_begin, "<big>");
  set(tag_fontsize14_end, "</big>");
  // With the general font-size tags unset, size 14 selects the fontsize14 pair; the push writes
  // "<big>" and closing the stack writes the matching "</big>".
  open_attr_stack(cv);
  EXPECT_EQ(output_of([&] {
              push_and_begin(cv, attr_font_size, "14");
              close_attr_stack(cv);
            }),
            "<big></big>");
}

TEST_F(AttrStackTest, BackgroundUnderSimpleModeIsRecordedButSilent) {
  // Simple mode hides only the background kind: it is still recorded, so top_attribute_kind and
  // find_attribute see it, but no suspend, resume or pop writes its tags.
  cv.opt.simple = true;
  open_attr_stack(cv);
  EXPECT_EQ(output_of([&] { push_and_begin(cv, attr_background, "#00ff00"); }), "");
  EXPECT_EQ(top_attribute_kind(cv), attr_background);
  EXPECT_STREQ(find_attribute(cv, attr_background), "#00ff00");
  EXPECT_EQ(output_of([&] {
              suspend_attributes(cv);
              resume_attributes(cv);
            }),
            "");
  // pop_attribute returns 1 when it found and removed an entry of that kind, 0 otherwise.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_background), 1); }), "");
  EXPECT_EQ(top_attribute_kind(cv), attr_none);
  // Other kinds are unaffected by simple mode.
  EXPECT_EQ(output_of([&] { push_and_begin(cv, attr_foreground, "red"); }), "[foreground_begin:red]");
}

TEST_F(AttrStackTest, PopEndsTheEntriesAboveFirstAndBeginsThemAgainWithTheNextText) {
  open_attr_stack(cv);
  EXPECT_EQ(output_of([&] {
              push_and_begin(cv, attr_bold, nullptr);
              push_and_begin(cv, attr_italic, nullptr);
              push_and_begin(cv, attr_font, "Arial");
            }),
            "[bold_begin][italic_begin][font_begin:Arial]");
  // Italic sits under font, so font is ended first, then italic; only italic leaves the stack.
  // Font is still recorded and is begun again by the next resume.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_italic), 1); }),
            "[font_end][italic_end]");
  EXPECT_EQ(top_attribute_kind(cv), attr_font);
  EXPECT_EQ(find_attribute(cv, attr_italic), nullptr);
  EXPECT_EQ(output_of([&] { resume_attributes(cv); }), "[font_begin:Arial]");
  // An attribute never begun again ends without tags.
  EXPECT_EQ(output_of([&] {
              // suspend writes "[font_end][bold_end]"; bold is already ended, so popping it writes
              // nothing, and resume then begins only the font that remains.
              suspend_attributes(cv);
              EXPECT_EQ(pop_attribute(cv, attr_bold), 1);
              resume_attributes(cv);
            }),
            "[font_end][bold_end][font_begin:Arial]");
  // Closing ends whatever is still begun and drops the stack; this was the only one, so none
  // remains.
  EXPECT_EQ(output_of([&] { close_attr_stack(cv); }), "[font_end]");
  EXPECT_FALSE(attr_stack_exists(cv));
}

TEST_F(AttrStackTest, PopInAnInnerGroupEndsAnEnclosingAttributeUntilThatGroupEnds) {
  open_attr_stack(cv);
  output_of([&] {
    push_and_begin(cv, attr_bold, nullptr);
    push_and_begin(cv, attr_italic, nullptr);
  });
  open_attr_stack(cv);
  output_of([&] { push_and_begin(cv, attr_shadow, nullptr); });
  // Bold lies in the outer stack, so popping it from the inner group ends everything above it
  // across both stacks, innermost first, and returns 1.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_bold), 1); }),
            "[shadow_end][italic_end][bold_end]");
  // A second pop in the same group finds no bold left to remove.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_bold), 0); }), "");
  // Only italic and shadow are begun again: bold stays off while the inner group lasts.
  EXPECT_EQ(output_of([&] { resume_attributes(cv); }), "[italic_begin][shadow_begin]");
  // The group end ends its own attribute; the bold is in effect again from the next text.
  EXPECT_EQ(output_of([&] { close_attr_stack(cv); }), "[shadow_end][italic_end]");
  EXPECT_EQ(top_attribute_kind(cv), attr_italic);
  EXPECT_EQ(output_of([&] { resume_attributes(cv); }), "[bold_begin][italic_begin]");
  EXPECT_EQ(output_of([&] { close_attr_stack(cv); }), "[italic_end][bold_end]");
}

TEST_F(AttrStackTest, AResetTagEndsAllAtOnceAndBeginsTheRestAgain) {
  set(tag_attributes_reset, "[reset]");
  open_attr_stack(cv);
  output_of([&] {
    push_and_begin(cv, attr_bold, nullptr);
    push_and_begin(cv, attr_italic, nullptr);
    push_and_begin(cv, attr_underline, nullptr);
  });
  // With the reset tag, one "[reset]" replaces the individual end tags, then the entries left on
  // the stack are begun again from the bottom.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_underline), 1); }),
            "[reset][bold_begin][italic_begin]");
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_italic), 1); }), "[reset][bold_begin]");
  // Closing with a reset tag writes only "[reset]", with nothing to begin afterwards.
  EXPECT_EQ(output_of([&] { close_attr_stack(cv); }), "[reset]");
}

TEST_F(AttrStackTest, AnAttributeIsBegunWithTheNextText) {
  open_attr_stack(cv);
  EXPECT_EQ(output_of([&] {
              push_attribute(cv, attr_bold, nullptr);
              push_attribute(cv, attr_italic, nullptr);
            }),
            "");
  EXPECT_EQ(top_attribute_kind(cv), attr_italic);
  // Italic was never begun, so popping it writes no end tag.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_italic), 1); }), "");
  EXPECT_EQ(output_of([&] { resume_attributes(cv); }), "[bold_begin]");
  // Nothing recorded since: the group end ends what was begun, and nothing else.
  EXPECT_EQ(output_of([&] {
              push_attribute(cv, attr_shadow, nullptr);
              // Shadow is only recorded, so the group end writes the end tag of bold alone.
              close_attr_stack(cv);
            }),
            "[bold_end]");
}

TEST_F(AttrStackTest, SameKindTwiceMakesTwoEntries) {
  open_attr_stack(cv);
  EXPECT_EQ(output_of([&] {
              push_and_begin(cv, attr_bold, nullptr);
              push_and_begin(cv, attr_bold, nullptr);
            }),
            "[bold_begin][bold_begin]");
  // Two pushes of one kind make two entries; each pop removes one and ends it, and the third finds
  // none and returns 0.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_bold), 1); }), "[bold_end]");
  EXPECT_EQ(top_attribute_kind(cv), attr_bold);
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_bold), 1); }), "[bold_end]");
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_bold), 0); }), "");
  EXPECT_EQ(top_attribute_kind(cv), attr_none);
}

TEST_F(AttrStackTest, EmptyStackOperationsAreSilent) {
  open_attr_stack(cv);
  testing::internal::CaptureStderr();
  // Every call on an open but empty stack writes nothing, warns about nothing and leaves the stack
  // in place.
  std::string out = output_of([&] {
    end_all_attributes(cv);
    suspend_attributes(cv);
    resume_attributes(cv);
    EXPECT_EQ(pop_attribute(cv, attr_bold), 0);
    EXPECT_EQ(top_attribute_kind(cv), attr_none);
    EXPECT_EQ(find_attribute(cv, attr_font), nullptr);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(attr_stack_exists(cv));
}

TEST_F(AttrStackTest, MissingStackWarnsAndDoesNothing) {
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* warning;
  };
  // Each operation has its own warning text; without a stack each writes nothing and creates no
  // stack.
  const Case cases[] = {
      {"push", [&] { push_attribute(cv, attr_bold, "x"); },
       "Warning: No stack to push attribute onto\n"},
      {"pop", [&] { EXPECT_EQ(pop_attribute(cv, attr_bold), 0); },
       "Warning: no stack to pop attribute from\n"},
      {"end all", [&] { end_all_attributes(cv); }, "Warning: no stack to pop from\n"},
      {"top", [&] { EXPECT_EQ(top_attribute_kind(cv), attr_none); },
       "Warning: no stack to read attribute from\n"},
      {"find", [&] { EXPECT_EQ(find_attribute(cv, attr_font), nullptr); },
       "Warning: No stack to get attribute from\n"},
      {"close", [&] { close_attr_stack(cv); }, "Warning: no attr-stack to drop\n"},
  };
  // Nothing, including the body start, happens before the warning.
  cv.state.body_started = false;
  // Starting in the header makes any side effect visible: a begun body would show in body_started
  // or in the output.
  cv.state.in_header = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(output_of(c.op), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_FALSE(attr_stack_exists(cv));
  }
  EXPECT_FALSE(cv.state.body_started);
}

TEST_F(AttrStackTest, SuspendEndsInnermostFirstAndResumeBeginsOutermostFirst) {
  open_attr_stack(cv);
  output_of([&] { push_and_begin(cv, attr_bold, nullptr); });
  open_attr_stack(cv);
  output_of([&] {
    push_and_begin(cv, attr_font, "Times");
    push_and_begin(cv, attr_italic, nullptr);
  });
  // Suspend spans both stacks and ends innermost first; a second suspend writes nothing, since
  // nothing is begun.
  EXPECT_EQ(output_of([&] { suspend_attributes(cv); }), "[italic_end][font_end][bold_end]");
  EXPECT_EQ(output_of([&] { suspend_attributes(cv); }), "");
  EXPECT_EQ(top_attribute_kind(cv), attr_italic);  // suspending changes no stack
  // Resume begins outermost first, bold from the outer stack before the inner entries; repeating
  // it writes nothing.
  EXPECT_EQ(output_of([&] { resume_attributes(cv); }),
            "[bold_begin][font_begin:Times][italic_begin]");
  EXPECT_EQ(output_of([&] { resume_attributes(cv); }), "");
  // A suspended attribute that ends writes no end tag.
  output_of([&] { suspend_attributes(cv); });
  // Suspended entries end silently, and end_all_attributes empties only the current inner stack,
  // so resume still begins the outer bold.
  EXPECT_EQ(output_of([&] { end_all_attributes(cv); }), "");
  EXPECT_EQ(output_of([&] { resume_attributes(cv); }), "[bold_begin]");
}

TEST_F(AttrStackTest, AttributesWaitWhereNoTextMayStand) {
  open_attr_stack(cv);
  output_of([&] { push_and_begin(cv, attr_bold, nullptr); });
  BlockId table = 0, cell = 0;
  // Opening a table ends the begun bold before the table's own tag, since no text may stand
  // between table and cell.
  EXPECT_EQ(output_of([&] { table = open_block(cv, tag_table_begin, tag_table_end); }),
            "[bold_end][table_begin]");
  // Inside the table, a new attribute is only recorded; its begin waits for a place where text may
  // stand.
  EXPECT_EQ(output_of([&] { push_attribute(cv, attr_italic, nullptr); }), "");
  EXPECT_EQ(output_of([&] {
              // Resuming inside the cell begins the waiting bold and italic after the cell's own
              // tag.
              cell = open_block(cv, tag_table_cell_begin, tag_table_cell_end);
              resume_attributes(cv);
            }),
            "[table_cell_begin][bold_begin][italic_begin]");
  EXPECT_EQ(output_of([&] { push_and_begin(cv, attr_shadow, nullptr); }), "[shadow_begin]");
  // Ending the table ends the cell inside it, and the attributes before both.
  EXPECT_EQ(output_of([&] { close_block(cv, table); }),
            "[shadow_end][italic_end][bold_end][table_cell_end][table_end]");
  EXPECT_FALSE(block_is_open(cv, cell));
  // The cell was closed with its table, so closing it again writes nothing, and the stack has
  // nothing begun left to end.
  EXPECT_EQ(output_of([&] { close_block(cv, cell); }), "");
  EXPECT_EQ(output_of([&] { close_attr_stack(cv); }), "");
}

TEST_F(AttrStackTest, StackHoldsAtMostTenThousandEntries) {
  open_attr_stack(cv);
  std::string out = output_of([&] {
    // Fills the stack to capacity; bold_begin has no '%', so "p" never shows, and the length check
    // below counts exactly one marker per entry.
    for (int i = 0; i < ATTR_STACK_CAPACITY; ++i) push_and_begin(cv, attr_bold, "p");
  });
  EXPECT_EQ(out.size(), ATTR_STACK_CAPACITY * std::string("[bold_begin]").size());
  testing::internal::CaptureStderr();
  // A push on a full stack is refused: nothing is recorded or written, and the only report is the
  // stderr message.
  EXPECT_EQ(output_of([&] { push_and_begin(cv, attr_italic, "q"); }), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many attributes!\n");
  EXPECT_EQ(top_attribute_kind(cv), attr_bold);
  EXPECT_EQ(find_attribute(cv, attr_italic), nullptr);
  // A removal makes room again.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(pop_attribute(cv, attr_bold), 1); }), "[bold_end]");
  testing::internal::CaptureStderr();
  EXPECT_EQ(output_of([&] { push_and_begin(cv, attr_italic, nullptr); }), "[italic_begin]");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  out = output_of([&] { close_attr_stack(cv); });
  std::string expected = "[italic_end]";
  // Closing ends italic on top, then the ATTR_STACK_CAPACITY - 1 bold entries left after the
  // earlier pop.
  for (int i = 1; i < ATTR_STACK_CAPACITY; ++i) expected += "[bold_end]";
  EXPECT_EQ(out, expected);
}

TEST_F(AttrStackTest, ParametersArePrivateCopies) {
  open_attr_stack(cv);
  std::string name = "Helvetica";
  output_of([&] { push_and_begin(cv, attr_font, name.c_str()); });
  // Changing the caller's string after the push must not change the recorded parameter, which is
  // checked by content and by a different address.
  name.assign("Garamond!");
  const char* found = find_attribute(cv, attr_font);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "Helvetica");
  EXPECT_NE(found, name.c_str());
  // The begin tag written on resume uses the stored copy, so it shows "Helvetica", not the changed
  // text.
  EXPECT_EQ(output_of([&] {
              suspend_attributes(cv);
              resume_attributes(cv);
            }),
            "[font_end][font_begin:Helvetica]");
}

TEST_F(AttrStackTest, FindSearchesTheCurrentStackFromTheTop) {
  open_attr_stack(cv);
  output_of([&] {
    push_and_begin(cv, attr_font, "Outer");
    push_and_begin(cv, attr_font, "Outer2");
    push_and_begin(cv, attr_bold, nullptr);
  });
  // The search goes from the top, so the later of two font entries, "Outer2", is found.
  EXPECT_STREQ(find_attribute(cv, attr_font), "Outer2");
  open_attr_stack(cv);
  // A new stack starts empty and its search does not reach the enclosing one.
  EXPECT_EQ(top_attribute_kind(cv), attr_none);
  // A fresh stack hides the outer one: the top is empty and the outer fonts are not found.
  EXPECT_EQ(find_attribute(cv, attr_font), nullptr);
  output_of([&] { push_and_begin(cv, attr_font, "Inner"); });
  EXPECT_STREQ(find_attribute(cv, attr_font), "Inner");
  // Closing ends only the inner stack's attributes.
  EXPECT_EQ(output_of([&] { close_attr_stack(cv); }), "[font_end]");
  EXPECT_TRUE(attr_stack_exists(cv));
  EXPECT_EQ(top_attribute_kind(cv), attr_bold);
  EXPECT_STREQ(find_attribute(cv, attr_font), "Outer2");
  // The outer stack is ended top down: bold, then both fonts.
  EXPECT_EQ(output_of([&] { close_attr_stack(cv); }), "[bold_end][font_end][font_end]");
  EXPECT_FALSE(attr_stack_exists(cv));
}

TEST_F(AttrStackTest, DeeplyNestedStacksCloseInOrder) {
  // One stack per nesting level, each holding its own level's font.
  constexpr int depth = 100000;
  set(tag_font_begin, nullptr);
  set(tag_font_end, nullptr);
  for (int level = 0; level < depth; ++level) {
    open_attr_stack(cv);
    push_and_begin(cv, attr_font, std::to_string(level).c_str());
  }
  // Each close must expose the font pushed one level lower; the loop stops above level 0 so the
  // last close happens below.
  for (int level = depth - 1; level > 0; --level) {
    close_attr_stack(cv);
    const char* found = find_attribute(cv, attr_font);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(std::string(found), std::to_string(level - 1));
  }
  close_attr_stack(cv);
  EXPECT_FALSE(attr_stack_exists(cv));
  // Stacks left open are released by the reset.
  for (int level = 0; level < 1000; ++level) open_attr_stack(cv);
  // reset_attr_stacks drops every open stack at once, here a thousand left unclosed.
  reset_attr_stacks(cv);
  EXPECT_FALSE(attr_stack_exists(cv));
}

TEST_F(AttrStackTest, AnAttributeLeavesTheHeaderOpen) {
  // The text after it ends the header; the attribute alone does not.
  cv.state.body_started = false;
  cv.state.in_header = true;
  open_attr_stack(cv);
  // A push without a resume only records, so the header flags are untouched.
  EXPECT_EQ(output_of([&] { push_attribute(cv, attr_bold, nullptr); }), "");
  EXPECT_TRUE(cv.state.in_header);
  EXPECT_FALSE(cv.state.body_started);
}
