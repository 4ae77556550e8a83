// Personality files: line kinds, names, value escapes, messages, and the files that
// ship with the program.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "support/malloc.h"
#include "personality/loader.h"
#include "personality/tag_args.h"
#include "convert/codepage.h"
#include "personality/output.h"
#include "personality/tag_args.h"
#include "engine_fixture.h"
#include "temp_file.h"

namespace {

struct PersonalityDeleter {
  void operator()(OutputPersonality* p) const { personality_destroy(p); }
};
using PersonalityPtr = std::unique_ptr<OutputPersonality, PersonalityDeleter>;

// Loads contents into p (a new record when none) and returns what went to stderr.
std::string load(const std::string& contents, PersonalityPtr& p) {
  TempFile file(contents);
  testing::internal::CaptureStderr();
  OutputPersonality* loaded = load_personality(p.get(), file.path(), stderr_messages());
  std::string messages = testing::internal::GetCapturedStderr();
  if (p == nullptr) p.reset(loaded);
  EXPECT_EQ(loaded, p.get());
  return messages;
}

std::string tag_text(const PersonalityPtr& p, Tag tag) {
  const char* t = p->tags[tag];
  return t == nullptr ? "<unset>" : t;
}

std::string char_text(const PersonalityPtr& p, std::int32_t code) {
  const char* t = int_string_find(p->char_map, code);
  return t == nullptr ? "<unset>" : t;
}

std::string unknown_name_message(const std::string& name, int line, const std::string& path) {
  return "mivra: unknown name \"" + name + "\" in line " + std::to_string(line) + " of \"" +
         path + "\"\n";
}

}  // namespace

// Each case puts its value lines under bold_begin, with a fixed italic_end entry after them, so
// every case also shows that the value stops where the next name begins.
TEST(LoadPersonality, ValueEscapes) {
  struct Case {
    const char* value_lines;  // what follows the name line "bold_begin\n"
    std::string value;
  };
  // As the expected values show, the leading TAB of a value line is dropped, lines are joined with
  // a newline, and "#" lines between them are skipped. A backslash keeps the next character, so
  // "x\y" gives "xy". A <U...> writes that code point in UTF-8. A "\" or "<" at a line's end is
  // carried to the next value line, after the joining newline: "a\" then "nb" gives "a", newline,
  // newline, "b". It is dropped when the value ends there.
  const Case cases[] = {
      {"\t<b>\n", "<b>"},
      {"", ""},
      {"\t\n", ""},
      {"\tone\n# between\n\ttwo\n", "one\ntwo"},
      {"\ta\n\t\n", "a\n"},
      {"\ta\n\tb\n\tc\n", "a\nb\nc"},
      {"\t\\n\n", "\n"},
      {"\t\\\\\n", "\\"},
      {"\t\\\\\\\n", "\\\\"},
      {"\t\\\\n\n", "\\\n"},
      {"\t\\%\n", "%"},
      {"\t\\\\\\%\n", "\\\\%"},
      {"\tx\\y\n", "xy"},
      {"\t\\<U0041>\n", "<U0041>"},
      {"\t\\\\<U41>\n", "\\A"},
      {"\t<U00E9>x\n", "\xC3\xA9x"},
      {"\t<U20AC> <U1F600>\n", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\t<U0>end\n", ""},  // the nul byte ends the text
      {"\t<U41\n\tz\n", "A\nz"},
      {"\t<U41>\\n\n", "A\n"},
      {"\t<b>\n", "<b>"},
      {"\t<<U41>\n", "<A"},
      {"\ta\\\n\tnb\n", "a\n\nb"},
      {"\ta<\n\txb\n", "a\n<xb"},
      {"\ta<\n# between\n\tx\n", "a\n<x"},
      {"\ta<\n", "a"},
      {"\ta\\\n", "a"},
      {"\ta<\n\n\tstray\n", "a"},
  };
  // Each case loads into its own new record, so an entry left by one case cannot show up in the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_lines);
    PersonalityPtr p;
    // stderr must stay silent except in the case whose blank line ends the value early, checked
    // two lines below.
    std::string messages = load(std::string("bold_begin\n") + c.value_lines + "italic_end\n\tI\n", p);
    // The italic_end check shows that a value stops at the next name whatever escape closed its
    // last line.
    EXPECT_EQ(tag_text(p, tag_bold_begin), c.value);
    EXPECT_EQ(tag_text(p, tag_italic_end), "I");
    // The "stray" value line after a blank line is read as a name.
    EXPECT_EQ(messages.empty(), std::string(c.value_lines).find("stray") == std::string::npos);
  }
}

// Number names and <U...> names fill char_map instead of tags. A decimal 233 and <U00E9> name the
// same code, and whichever comes later in the file wins. " +60" is read as 60, and a negative
// number is kept.
TEST(LoadPersonality, CodePointNames) {
  struct Case {
    std::string file;
    std::int32_t code;
    std::string value;
  };
  // The last three cases rest on the 27-character cut. "<U" with 23 zeros is 25 characters, so
  // "41" fits exactly and the F's are lost. With 24 zeros, 26 characters are used, so of "42" only
  // "4" fits and the code is 4.
  const Case cases[] = {
      {"233\n\tx\n<U00E9>\n\ty\n", 233, "y"},
      {"<U00E9>\n\ty\n233\n\tx\n", 233, "x"},
      {" +60\n\t&lt;\n", 60, "&lt;"},
      {"-4064\n\tneg\n", -4064, "neg"},
      {"<U20AC>\n\t&euro;\n", 0x20AC, "&euro;"},
      {"<U00e9>\n\tlower\n", 9, "lower"},
      // Names are cut to 27 characters: the digits after that are not read.
      {"<U" + std::string(23, '0') + "41" + std::string(13, 'F') + "\n\tA\n", 0x41, "A"},
      {"<U" + std::string(24, '0') + "4\n\tfour\n", 4, "four"},
      {"<U" + std::string(24, '0') + "42\n\tcut\n", 4, "cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PersonalityPtr p;
    EXPECT_EQ(load(c.file, p), "");
    EXPECT_EQ(char_text(p, c.code), c.value);
    // A size of one shows that a repeated code replaces its entry rather than adding a second.
    EXPECT_EQ(p->char_map.size(), 1u);
  }
}

TEST(LoadPersonality, UnknownNamesAreReportedWithTheirLine) {
  struct Case {
    std::string file;
    std::string name;
    int line;
  };
  const Case cases[] = {
      {"bold_begin \n\tx\n", "bold_begin ", 1},
      {"# c\n\nbold_begin\n\ta\n# c\n\tb\n\nBold_end\n\tx\n", "Bold_end", 8},
      {"chars.nonbreaking_hyphen\n\t-\n", "chars.nonbreaking_hyphen", 1},
      {"chars.optional_hyphen\n", "chars.optional_hyphen", 1},
      {"65x\n\tA\n", "65x", 1},
      {"65 \n\tA\n", "65 ", 1},
      {"99999999999\n\tbig\n", "99999999999", 1},
      {"document_changedate_beginXYZ\n\tx\n", "document_changedate_beginXY", 1},
      {"\tstray value\n", "\tstray value", 1},
  };
  // chars.nonbreaking_hyphen is reported although a tag of a similar name exists. The check below
  // shows that tag stays unset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Every file ends with a known italic_begin entry. This shows the loader goes on after the
    // message and still reads the next name.
    TempFile file(c.file + "italic_begin\n\t<i>\n");
    PersonalityPtr p(personality_create());
    testing::internal::CaptureStderr();
    load_personality(p.get(), file.path(), stderr_messages());
    // The value lines of the unknown entry are skipped, not read as names.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              unknown_name_message(c.name, c.line, file.path()));
    EXPECT_STREQ(p->tags[tag_italic_begin], "<i>");
    // "65x" and "65 " begin with digits, yet they add nothing to char_map.
    EXPECT_TRUE(p->char_map.empty());
    EXPECT_EQ(p->tags[tag_chars_nonbreaking_hyphen], nullptr);
  }
}

TEST(LoadPersonality, SpacesInPlaceOfTabsDrawOneMessage) {
  // An example copied from a rendered page: its TABs came out as spaces.
  TempFile file("# copied\ndocument_begin\n        <html>\nbold_begin\n        <b>\n"
                "bold_end    </b>\n   # indented comment\nitalic_begin\n\t<i>\nBold\n");
  PersonalityPtr p(personality_create());
  testing::internal::CaptureStderr();
  load_personality(p.get(), file.path(), stderr_messages());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mivra: line 3 of \"" + std::string(file.path()) +
                "\" uses spaces where a personality file has a TAB: names begin at the line"
                " start, value lines with a TAB; lines like it are left out\n" +
                unknown_name_message("Bold", 10, file.path()));
  // bold_begin is set but empty, because its only value line used spaces and was left out.
  // bold_end stays unset, since its name line carried text after spaces.
  EXPECT_STREQ(p->tags[tag_bold_begin], "");
  EXPECT_EQ(p->tags[tag_bold_end], nullptr);
  EXPECT_STREQ(p->tags[tag_italic_begin], "<i>");
}

// A 40-character name is reported cut to 27 characters. Its value line is skipped, and the entry
// after it still loads.
TEST(LoadPersonality, LongNameLineIsCutAndItsRestSkipped) {
  TempFile file(std::string(40, 'q') + "\n\tvalue\nbold_end\n\t</b>\n");
  PersonalityPtr p(personality_create());
  testing::internal::CaptureStderr();
  load_personality(p.get(), file.path(), stderr_messages());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            unknown_name_message(std::string(27, 'q'), 1, file.path()));
  EXPECT_EQ(tag_text(p, tag_bold_end), "</b>");
}

// A last line with no line end is still read. A name with no value lines sets its tag to the empty
// string, not to unset.
TEST(LoadPersonality, LastLineWithoutLineEnd) {
  PersonalityPtr p;
  EXPECT_EQ(load("bold_begin\n\tx", p), "");
  EXPECT_EQ(tag_text(p, tag_bold_begin), "x");
  // This second load reuses the record from the first, so load() does not replace p.
  EXPECT_EQ(load("italic_begin", p), "");
  EXPECT_EQ(tag_text(p, tag_italic_begin), "");
}

// Loading into the same record changes only the entries the new file names. The pointer stays the
// same, bold_begin is replaced and italic_begin kept. <U3C> replaces the entry set by decimal 60,
// since 0x3C is 60.
TEST(LoadPersonality, LaterFilesOverrideSingleEntries) {
  PersonalityPtr p;
  EXPECT_EQ(load("bold_begin\n\t<b>\nitalic_begin\n\t<i>\n60\n\t&lt;\n", p), "");
  OutputPersonality* first = p.get();
  EXPECT_EQ(load("# only comments\n\n# and blank lines\n", p), "");
  EXPECT_EQ(p.get(), first);
  EXPECT_EQ(tag_text(p, tag_bold_begin), "<b>");
  EXPECT_EQ(load("bold_begin\n\t<strong>\n<U3C>\n\t&#60;\n", p), "");
  EXPECT_EQ(tag_text(p, tag_bold_begin), "<strong>");
  EXPECT_EQ(tag_text(p, tag_italic_begin), "<i>");
  EXPECT_EQ(char_text(p, 60), "&#60;");
  EXPECT_EQ(p->char_map.size(), 1u);
}

// With nullptr and a missing file, the loader still returns a new record with every tag unset. Its
// message starts with the path and ": ".
TEST(LoadPersonality, MissingFileIsReportedAndTheRecordKept) {
  std::string path = testing::TempDir() + "mivra_no_such_personality";
  testing::internal::CaptureStderr();
  OutputPersonality* fresh = load_personality(nullptr, path.c_str(), stderr_messages());
  std::string messages = testing::internal::GetCapturedStderr();
  PersonalityPtr owner(fresh);
  ASSERT_NE(fresh, nullptr);
  for (char* t : fresh->tags) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(messages.rfind(path + ": ", 0), 0u) << messages;

  // A second load of the missing file into that record returns the same record. The capture only
  // keeps the message off the test log.
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_personality(fresh, path.c_str(), stderr_messages()), fresh);
  testing::internal::GetCapturedStderr();
}

// read_tag_value reads value and comment lines and stops with the file at the start of the next
// name line, which fgets then reads. The line counter goes from 10 to 13 for the three lines it
// took. Its value is released with mem_free.
TEST(ReadTagValue, StopsBeforeTheNextLineAndCountsLines) {
  TempFile file("\tone\n# note\n\ttwo\nnext_name\n");
  std::FILE* f = std::fopen(file.path(), "r");
  ASSERT_NE(f, nullptr);
  int line = 10;
  char* value = read_tag_value(f, &line);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "one\ntwo");
  EXPECT_EQ(line, 13);
  char rest[32] = {};
  EXPECT_NE(std::fgets(rest, sizeof rest, f), nullptr);
  EXPECT_STREQ(rest, "next_name\n");
  mem_free(value);
  std::fclose(f);
}

// ---------------------------------------------------------------------------
// The personality files shipped with the program, and the test personalities.

namespace {

// Loads one shipped file into a new record, expecting no message. The path is added to the failure
// so a broken file can be found.
PersonalityPtr load_shipped(const std::string& path) {
  testing::internal::CaptureStderr();
  PersonalityPtr p(load_personality(nullptr, path.c_str(), stderr_messages()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
  return p;
}

// Prints a tag given no arguments into kept output and returns the text, expecting status 0.
std::string printed(const char* tag) {
  KeptOutput out(nullptr);
  EXPECT_EQ(print_tag(out.output, tag), 0);
  return out.take();
}

// MIVRA_TEST_DATA_DIR is a string literal, joined to the rest at compile time.
const std::string outputs_dir = MIVRA_TEST_DATA_DIR "/../data/outputs/";

}  // namespace

// Markdown, like the text outputs, has no comment_begin, and no title either.
TEST(ShippedPersonalities, LoadCleanlyWithTheirKeyTags) {
  for (const char* name : {"html", "text", "vt", "latex", "rtf", "md"}) {
    SCOPED_TRACE(name);
    PersonalityPtr p = load_shipped(outputs_dir + name);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->tags[tag_line_break], nullptr);
    // Plain and terminal text carry the document only: no converter notes; nor does
    // Markdown, where a note would break the paragraph it stands in.
    const bool text_only = std::string(name) == "text" || std::string(name) == "vt";
    EXPECT_EQ(p->tags[tag_comment_begin] == nullptr, text_only || std::string(name) == "md");
    // Markdown has no place for a title either.
    const bool untitled = text_only || std::string(name) == "md";
    EXPECT_EQ(p->tags[tag_document_title_begin] == nullptr, untitled);
    EXPECT_NE(p->tags[tag_chars_emdash], nullptr);
    // Every tag must be writable with the arguments its writers give.
    for (int t = 0; t < tag_count; ++t) {
      Tag tag = static_cast<Tag>(t);
      std::size_t arguments = 0;
      if (tag == tag_font_begin || tag == tag_fontsize_begin || tag == tag_fontsize_end ||
          tag == tag_foreground_begin || tag == tag_background_begin ||
          tag == tag_expand_begin || tag == tag_fonttable_fontname ||
          tag == tag_unisymbol_print || tag == tag_link_begin || tag == tag_link_end ||
          tag == tag_paragraph_block_begin ||
          tag == tag_heading_end || tag == tag_numericlist_item_begin ||
          tag == tag_numericlist_item_label || tag == tag_pointlist_item_label ||
          tag == tag_note_reference_label || tag == tag_note_label ||
          tag == tag_cell_block_begin || tag == tag_document_title_fallback ||
          tag == tag_document_begin_language ||
          tag == tag_unisymbol_utf16)
        arguments = 1;
      if (tag == tag_layout_left_indent || tag == tag_layout_right_indent ||
          tag == tag_layout_first_indent || tag == tag_layout_space_before ||
          tag == tag_layout_space_after || tag == tag_layout_line_exact ||
          tag == tag_layout_line_at_least || tag == tag_layout_line_multiple ||
          tag == tag_layout_background || tag == tag_layout_foreground ||
          tag == tag_layout_font_size || tag == tag_section_columns_begin ||
          tag == tag_empty_paragraph || tag == tag_paragraph_layout_start ||
          tag == tag_font_compatible)
        arguments = 1;
      if (tag == tag_heading_begin || tag == tag_numericlist_begin ||
          tag == tag_font_family_begin || tag == tag_paragraph_layout_begin ||
          tag == tag_cell_layout_begin ||
          tag == tag_style_rule)
        arguments = 2;
      if (tag == tag_note_reference || tag == tag_note_begin || tag == tag_endnote_begin ||
          tag == tag_body_begin_font ||
          tag == tag_heading_layout_begin)
        arguments = 4;
      if (tag == tag_image_placeholder) arguments = 2;
      if (tag == tag_imagelink_sized || tag == tag_imagelink_resized) arguments = 3;
      if (tag == tag_imagelink_cropped) arguments = 7;
      // The font number goes in through substitute_number.
      if (tag_takes_numbered_arguments(tag)) continue;  // no placeholder goes without one
      // tag_fonttable_fontnr first gets its number through substitute_number, here 1, and is then
      // printed with no arguments. For every other tag, numbered stays null.
      char* numbered = tag == tag_fonttable_fontnr ? substitute_number(p->tags[t], 1) : nullptr;
      const char* text = tag == tag_fonttable_fontnr ? numbered : p->tags[t];
      KeptOutput out(nullptr);
      Output& output = out.output;
      // tag_anchor takes two arguments although it is in none of the lists above. A tag left unset
      // is still passed to print_tag, which must also return 0 for it.
      int status = arguments == 7 ? print_tag(output, text, {"1", "1", "1", "1", "1", "1", "1"})
                   : arguments == 3 ? print_tag(output, text, {"1", "1", "1"})
                   : arguments == 4                   ? print_tag(output, text, {"1", "1", "1", "1"})
                   : arguments == 2 || tag == tag_anchor ? print_tag(output, text, {"1", "1"})
                   : arguments == 1                   ? print_tag(output, text, {"1"})
                                    : print_tag(output, text);
      mem_free(numbered);
      EXPECT_EQ(status, 0) << tag_name(tag);
    }
  }
}

TEST(ShippedPersonalities, SelectedValues) {
  PersonalityPtr html = load_shipped(outputs_dir + "html");
  EXPECT_EQ(tag_text(html, tag_document_begin), "<!DOCTYPE html>\n<html>\n");
  EXPECT_EQ(tag_text(html, tag_utf8_encoding), "<meta charset=\"utf-8\">\n");
  EXPECT_EQ(tag_text(html, tag_line_break), "<br>\n");
  EXPECT_EQ(tag_text(html, tag_underline_begin), "<u>");
  EXPECT_EQ(tag_text(html, tag_fontsize_begin), "<span style=\"font-size:%pt\">");
  EXPECT_EQ(html->tags[tag_unisymbol_print], nullptr);  // characters are written in UTF-8
  EXPECT_EQ(html->tags[tag_fonttable_begin], nullptr);  // fonts keep their names
  EXPECT_EQ(char_text(html, '<'), "&lt;");
  EXPECT_EQ(char_text(html, '>'), "&gt;");
  EXPECT_EQ(char_text(html, '&'), "&amp;");
  EXPECT_EQ(char_text(html, '"'), "&quot;");

  PersonalityPtr text = load_shipped(outputs_dir + "text");
  EXPECT_EQ(tag_text(text, tag_line_break), "\n");
  EXPECT_EQ(text->tags[tag_bold_begin], nullptr);
  EXPECT_EQ(tag_text(text, tag_chars_lessthan), "<");

  PersonalityPtr vt = load_shipped(outputs_dir + "vt");
  EXPECT_EQ(tag_text(vt, tag_bold_begin), "\x1b[1m");
  EXPECT_EQ(tag_text(vt, tag_bold_end), "\x1b[22m");

  PersonalityPtr latex = load_shipped(outputs_dir + "latex");
  // latex comment_begin is compared after print_tag rather than as stored text.
  EXPECT_EQ(printed(latex->tags[tag_comment_begin]), "%");
  EXPECT_EQ(tag_text(latex, tag_page_break), "\n\\newpage\n");
  EXPECT_EQ(tag_text(latex, tag_fontsize12_begin), "{\\normalsize{}");
  EXPECT_EQ(tag_text(latex, tag_bold_begin), "{\\bfseries{}");
  EXPECT_EQ(char_text(latex, '\\'), "\\textbackslash{}");
  EXPECT_EQ(char_text(latex, '%'), "\\%");
  EXPECT_EQ(char_text(latex, '_'), "\\_");
  EXPECT_EQ(char_text(latex, '{'), "\\{");

  PersonalityPtr rtf = load_shipped(outputs_dir + "rtf");
  EXPECT_EQ(tag_text(rtf, tag_document_begin), "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n");
  EXPECT_EQ(tag_text(rtf, tag_superscript_end), "\\nosupersub ");
  EXPECT_EQ(char_text(rtf, '\\'), "\\\\");
  char* fontnr = substitute_number(rtf->tags[tag_fonttable_fontnr], 3);
  EXPECT_STREQ(fontnr, "{\\f3");
  mem_free(fontnr);
  // Characters as UTF-16 units, signed: U+1F4A9 is the pair D83D DCA9.
  EXPECT_EQ(utf16_symbol_text(rtf->tags[tag_unisymbol_utf16], 233), "\\u233?");
  // 0xFFFD is 65533, and as a signed 16-bit unit 65533 - 65536 gives -3.
  EXPECT_EQ(utf16_symbol_text(rtf->tags[tag_unisymbol_utf16], 0xFFFD), "\\u-3?");
  // 0x1F4A9 - 0x10000 is 0xF4A9. Its high 10 bits, 0x3D, give 0xD83D = 55357, written as -10179.
  // Its low 10 bits, 0xA9, give 0xDCA9 = 56489, written as -9047.
  EXPECT_EQ(utf16_symbol_text(rtf->tags[tag_unisymbol_utf16], 0x1F4A9), "\\u-10179?\\u-9047?");
}

// The paragraph-structure tags are in a file of their own, which the cases load on top
// of the marker personality: with them set, every paragraph is written as a block.
TEST(TestPersonalities, MarkerSetsEveryTagToItsName) {
  PersonalityPtr p = load_shipped(MIVRA_TEST_DATA_DIR "/personalities/marker");
  PersonalityPtr structure = load_shipped(MIVRA_TEST_DATA_DIR "/personalities/marker-structure");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(structure, nullptr);
  // Tags that change how the others are written, or add to every output, stay unset, so
  // that the log shows the plain behaviour (final_line_end: case outputs end where the
  // document does).
  const Tag changes_writing[] = {tag_final_line_end, tag_attributes_reset,
                                 tag_document_title_fallback, tag_unisymbol_utf16,
                                 tag_manual_line_break, tag_document_begin_language,
                                 tag_attributes_depth_limit, tag_image_formats,
                                 tag_imagelink_sized, tag_imagelink_resized,
                                 tag_imagelink_cropped, tag_image_placeholder,
                                 tag_markdown_escapes};
  // The page's tags (marker-page): fonts with their families, the body's font, the
  // paragraphs' layout, the style sheet, headers and footers, sections.
  PersonalityPtr page = load_shipped(MIVRA_TEST_DATA_DIR "/personalities/marker-page");
  ASSERT_NE(page, nullptr);
  // Tags from tag_font_family_begin onward are the page's tags. The marker file leaves them unset.
  // marker-page writes each as "[" and the tag name first, ending in "]", except the file
  // extension.
  for (int t = tag_font_family_begin; t < tag_count; ++t) {
    Tag tag = static_cast<Tag>(t);
    EXPECT_EQ(p->tags[t], nullptr) << tag_name(tag);
    if (tag_takes_numbered_arguments(tag)) continue;  // the table layout tags
    // The extension of output files is no markup: the test personalities leave it unset.
    if (tag == tag_file_extension) {
      EXPECT_EQ(page->tags[t], nullptr);
      continue;
    }
    std::string text = tag_text(page, tag);
    std::string name = std::string("[") + tag_name(tag);
    EXPECT_TRUE(text.rfind(name, 0) == 0 && text.back() == ']') << text;
  }
  // Each tag below tag_font_family_begin that a file may set, and that changes_writing does not
  // hold, must read as its name in brackets. It may carry one or two "%" places, and comes from
  // marker-structure where that file sets it, otherwise from marker.
  for (int t = 0; t < tag_count; ++t) {
    Tag tag = static_cast<Tag>(t);
    if (t >= tag_font_family_begin) continue;  // the page's tags, above
    if (!tag_settable_from_file(tag) ||
        std::find(std::begin(changes_writing), std::end(changes_writing), tag) !=
            std::end(changes_writing)) {
      EXPECT_EQ(p->tags[t], nullptr);
      continue;
    }
    std::string text = tag_text(structure->tags[t] != nullptr ? structure : p, tag);
    std::string name = std::string("[") + tag_name(tag);
    EXPECT_TRUE(text == name + "]" || text == name + ":%]" || text == name + ":%:%]") << text;
  }
  EXPECT_EQ(tag_text(p, tag_font_begin), "[font_begin:%]");
  EXPECT_EQ(tag_text(p, tag_fontsize_end), "[fontsize_end:%]");
  EXPECT_EQ(tag_text(p, tag_fonttable_fontnr), "[fonttable_fontnr:%]");
  EXPECT_EQ(tag_text(p, tag_font_end), "[font_end]");
  EXPECT_TRUE(p->char_map.empty());

  testing::internal::CaptureStderr();
  // marker-latex is loaded over marker. It adds the LaTeX character mappings, while bold_begin
  // keeps its marker text.
  load_personality(p.get(), MIVRA_TEST_DATA_DIR "/personalities/marker-latex", stderr_messages());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(char_text(p, '\\'), "\\textbackslash{}");
  EXPECT_EQ(char_text(p, '{'), "\\{");
  EXPECT_EQ(char_text(p, '}'), "\\}");
  EXPECT_EQ(tag_text(p, tag_bold_begin), "[bold_begin]");
}
