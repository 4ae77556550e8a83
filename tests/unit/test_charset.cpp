// Character conversion: UTF-8 encoding, character-map files, code pages, the
// per-character translation through the personality and the \u handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "charset/codepage_names.h"
#include "convert/decoder.h"
#include "charset/converter.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "personality/config.h"
#include "personality/output.h"
#include "engine_fixture.h"
#include "temp_file.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  // Each value is cast to char, so values above 0x7F become those raw bytes in the string.
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Converts the bytes of input one call at a time, as the translation does.
std::string convert_each(CharsetConverter c, const std::string& input) {
  std::string result;
  // Each input byte is converted alone with a four-byte area; a failed byte adds "<error>" and the
  // loop goes on, so one bad byte does not hide the results of the bytes after it.
  for (char byte : input) {
    char in_byte = byte;
    char* in = &in_byte;
    std::size_t in_left = 1;
    char area[4];
    char* out = area;
    std::size_t out_left = sizeof area;
    // converter_convert follows the iconv calling style: pointers and counts move forward in
    // place, and (size_t)-1 means failure. The bytes written are how far out advanced.
    if (converter_convert(c, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1))
      result += "<error>";
    else
      result.append(area, static_cast<std::size_t>(out - area));
  }
  return result;
}

// ---------------------------------------------------------------------------
// Text routines

TEST(EncodeUtf8, LengthBoundariesAndNegativeValues) {
  struct Case {
    std::int32_t code;
    std::string utf8;
  };
  // Covers the first and last value of each form from one to six bytes. Negative numbers keep
  // their low byte: -23 + 256 = 233 = 0xE9, and -4064 = -16 * 256 + 32 leaves 0x20.
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, bytes({0x7F})},
      {0x80, bytes({0xC2, 0x80})},
      {0x7FF, bytes({0xDF, 0xBF})},
      {0x800, bytes({0xE0, 0xA0, 0x80})},
      {0xFFFF, bytes({0xEF, 0xBF, 0xBF})},
      {0x10000, bytes({0xF0, 0x90, 0x80, 0x80})},
      {0x1FFFFF, bytes({0xF7, 0xBF, 0xBF, 0xBF})},
      {0x200000, bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
      {0x4000000, bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
      {0x7FFFFFFF, bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
      {-23, bytes({0xE9})},  // an overflowed number keeps its lowest eight bits
      {-4064, bytes({0x20})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    char* text = encode_utf8(c.code);
    EXPECT_EQ(std::string(text), c.utf8);  // read up to the nul: checks the terminator
    mem_free(text);
    char area[8];
    // Filling the area with 'x' first means std::string(area) reads correctly only if
    // encode_utf8_into writes its own terminator; its return counts the bytes without the nul, and
    // eight bytes hold the six-byte form plus the terminator.
    std::memset(area, 'x', sizeof area);
    EXPECT_EQ(encode_utf8_into(c.code, area), c.utf8.size());
    EXPECT_EQ(std::string(area), c.utf8);
  }
}

TEST(ParseHexDigits, CountsOnlyDigitsAndUpperCaseLetters) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Only 0-9 and A-F count, and every other character is skipped: "U00e9" keeps just "009", giving
  // 9, and "G-Z 1 2" gives 0x12. "FFFFFFFF" is -1 as a 32-bit value, and the leading 1 of
  // "1FFFFFFFF" is shifted out.
  const Case cases[] = {
      {"U00E9", 0xE9},    {"U00e9", 9},           {"", 0},
      {"<U03B1> x", 0x3B1}, {"FFFFFFFF", -1},     {"1FFFFFFFF", -1},  // wraps at 32 bits
      {"G-Z 1 2", 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_hex_digits(c.text), c.value);
  }
}

// ---------------------------------------------------------------------------
// Converters

// The installed character maps, read afresh for each test.
class CharmapFolder : public ::testing::Test {
 protected:
  // Built fresh for each test, so a map one test loads is never reused by another.
  Charmaps charmaps{default_charmaps_dir(), 0, {}};
};
using Converter = CharmapFolder;
using Charmap = CharmapFolder;

TEST_F(Converter, IconvCodePageConvertsAndReportsUndefinedBytes) {
  // cp1252 opens through iconv: the descriptor is set and no table is loaded.
  CharsetConverter c = converter_open(charmaps, "UTF-8", "cp1252");
  ASSERT_TRUE(converter_is_valid(c));
  EXPECT_NE(c.descriptor, invalid_descriptor);
  EXPECT_EQ(c.charmap, nullptr);

  char input[] = "\xE9";
  char* in = input;
  std::size_t in_left = 1;
  char area[4];
  char* out = area;
  std::size_t out_left = sizeof area;
  // One input byte becomes two output bytes, leaving 2 of the 4 bytes free.
  EXPECT_EQ(converter_convert(c, &in, &in_left, &out, &out_left), 0u);
  EXPECT_EQ(in, input + 1);
  EXPECT_EQ(in_left, 0u);
  EXPECT_EQ(out_left, 2u);
  EXPECT_EQ(std::string(area, 2), bytes({0xC3, 0xA9}));

  EXPECT_EQ(convert_each(c, "\x81"), "<error>");
  // converter_close returns an invalid converter; assigning it back keeps c from naming the closed
  // descriptor.
  c = converter_close(charmaps, c);
  EXPECT_FALSE(converter_is_valid(c));
  converter_close(charmaps, c);  // closing the invalid converter does nothing
}

TEST_F(Converter, UnknownEncodingWithoutCharmapIsInvalid) {
  // An encoding iconv does not know and no character map provides gives an invalid converter, as
  // does a map path in a directory that does not exist.
  EXPECT_FALSE(converter_is_valid(converter_open(charmaps, "UTF-8", "no-such-encoding")));
  const std::string missing =
      (std::filesystem::temp_directory_path() / "mivra-no-such-dir" / "charmap").string();
  EXPECT_FALSE(converter_is_valid(converter_open_charmap(charmaps, missing.c_str())));
}

TEST_F(Converter, InvalidateForgetsWithoutReleasing) {
  CharsetConverter c = converter_open(charmaps, "UTF-8", "cp850");
  CharsetConverter kept = c;
  // c becomes invalid, but kept still converts, so the descriptor was not released; kept is then
  // closed once.
  converter_invalidate(&c);
  EXPECT_FALSE(converter_is_valid(c));
  EXPECT_EQ(convert_each(kept, "\x82"), bytes({0xC3, 0xA9}));
  converter_close(charmaps, kept);
}

TEST_F(Charmap, EachLineDescribesItsOwnByte) {
  std::string file =
      "<U0041> /x00 A\n"
      " <U0042> leading space\n"
      "\n"
      "<U03B1\n"                 // no '>': the entry ends at the line end
      "#<U0044>\n"
      "<U00E9> /x05 <U0043>\n";  // after '>' everything is ignored
  file += "<U0046>" + std::string(20000, 'z') + "\n";  // a long line with an entry
  file += std::string(20000, 'q') + "\n";             // a long line without one
  file += "<U0047>\n";
  for (int line = 9; line < 300; ++line) file += line == 255 ? "<U0048>\n" : "<U0049>\n";
  TempFile map(file);

  CharsetConverter c = converter_open_charmap(charmaps, map.path());
  ASSERT_TRUE(converter_is_valid(c));
  EXPECT_EQ(c.descriptor, invalid_descriptor);
  ASSERT_NE(c.charmap, nullptr);
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "A"}, {3, bytes({0xCE, 0xB1})}, {5, bytes({0xC3, 0xA9})}, {6, "F"}, {8, "G"},
      {254, "I"}, {255, "H"},
  };
  // Every one of the 256 bytes is checked, so any byte without an expected text must have no entry
  // at all.
  for (int k = 0; k < 256; ++k) {
    SCOPED_TRACE(k);
    std::string want;
    for (const auto& [byte, text] : expected)
      if (byte == k) want = text;
    if (k >= 9 && k < 255) want = "I";
    if (want.empty()) {
      EXPECT_EQ(c.charmap[k], nullptr);
    } else {
      ASSERT_NE(c.charmap[k], nullptr);
      EXPECT_EQ(std::string(c.charmap[k]), want);
    }
  }
  converter_close(charmaps, c);
}

TEST_F(Charmap, ShortAndEmptyFiles) {
  TempFile last_line_open("<U0041>\n<U0042");
  CharsetConverter c = converter_open_charmap(charmaps, last_line_open.path());
  // The last line counts even without a newline; byte 2 has no line, so it adds nothing, and no
  // error either.
  EXPECT_EQ(convert_each(c, bytes({0, 1, 2})), "AB");
  converter_close(charmaps, c);

  TempFile empty("");
  c = converter_open_charmap(charmaps, empty.path());
  ASSERT_TRUE(converter_is_valid(c));  // valid, but every byte converts to nothing
  EXPECT_EQ(convert_each(c, "abc"), "");
  converter_close(charmaps, c);
}

TEST_F(Charmap, TableConversionCutsAnEntryShortWhenOutputIsFull) {
  // Byte 97 is 'a'; its entry becomes two UTF-8 bytes.
  TempFile map(std::string(97, '\n') + "<U03B1>\n");
  CharsetConverter c = converter_open_charmap(charmaps, map.path());
  ASSERT_NE(c.charmap, nullptr);

  struct Case {
    std::size_t out_size;
    std::size_t consumed;
    std::string written;
  };
  // The return is the number of input bytes consumed. With 3 bytes of room, the second entry is
  // cut to one byte yet its input byte is consumed; with 2, the second byte stays unread.
  const Case cases[] = {
      {5, 2, bytes({0xCE, 0xB1, 0xCE, 0xB1})},
      {3, 2, bytes({0xCE, 0xB1, 0xCE})},  // the second entry is cut, its byte consumed
      {2, 1, bytes({0xCE, 0xB1})},        // no room left: the second byte stays
      {0, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.out_size);
    char input[] = "aa";
    char* in = input;
    std::size_t in_left = 2;
    char area[8];
    char* out = area;
    std::size_t out_left = k.out_size;
    EXPECT_EQ(converter_convert(c, &in, &in_left, &out, &out_left), k.consumed);
    EXPECT_EQ(in, input + k.consumed);
    EXPECT_EQ(in_left, 2 - k.consumed);
    EXPECT_EQ(out_left, k.out_size - k.written.size());
    EXPECT_EQ(std::string(area, static_cast<std::size_t>(out - area)), k.written);
  }
  converter_close(charmaps, c);
}

TEST_F(Charmap, ShippedSymbolMapIsFoundByConverterOpen) {
  // No iconv encoding is used here: the table is non-null, so the name was found among the shipped
  // character maps.
  CharsetConverter c = converter_open(charmaps, "UTF-8", "SYMBOL");
  ASSERT_TRUE(converter_is_valid(c));
  ASSERT_NE(c.charmap, nullptr);
  EXPECT_EQ(convert_each(c, "a"), bytes({0xCE, 0xB1}));                // alpha
  EXPECT_EQ(convert_each(c, "A"), bytes({0xCE, 0x91}));                // Alpha
  EXPECT_EQ(convert_each(c, "\""), bytes({0xE2, 0x88, 0x80}));         // for all
  EXPECT_EQ(convert_each(c, "\xB7"), bytes({0xE2, 0x80, 0xA2}));       // bullet
  EXPECT_EQ(convert_each(c, "\xD2\xE2"), bytes({0xC2, 0xAE, 0xC2, 0xAE}));  // registered
  EXPECT_EQ(convert_each(c, "1 "), "1 ");
  // Bytes the map does not list convert to nothing.
  EXPECT_EQ(convert_each(c, bytes({0x00, 0x7F, 0x80, 0xF0, 0xFF})), "");
  converter_close(charmaps, c);
}

// ---------------------------------------------------------------------------
// Translation through the personality

struct PersonalityDeleter {
  void operator()(OutputPersonality* p) const { personality_destroy(p); }
};
using PersonalityPtr = std::unique_ptr<OutputPersonality, PersonalityDeleter>;

class Translation : public ::testing::Test {
 protected:
  // As in the attribute tests, p_ must be built before conversion_, which takes its pointer.
  Translation() : p_(personality_create()), conversion_(p_.get()), cv(conversion_.cv) {}

  // '<' and byte 233 get character-map entries, the word tags wrap escaped characters, and the
  // comment tags wrap those that cannot be converted.
  void SetUp() override {
    personality_set_char(p_.get(), '<', mem_strdup("&lt;"));
    personality_set_char(p_.get(), 233, mem_strdup("&eacute;"));
    personality_set_tag(p_.get(), tag_word_begin, mem_strdup("<w>"));
    personality_set_tag(p_.get(), tag_word_end, mem_strdup("</w>"));
    personality_set_tag(p_.get(), tag_comment_begin, mem_strdup("<!--"));
    personality_set_tag(p_.get(), tag_comment_end, mem_strdup("-->"));
  }

  std::string translate(int code) {
    const char* text = translate_char(cv, p_.get(), cv.current_converter, code);
    return text == nullptr ? "<none>" : std::string(text);
  }

  std::string written_by(void (*write)(Conversion&, int), int value) {
    return conversion_.output_of([&] { write(cv, value); });
  }

  PersonalityPtr p_;
  TestConversion conversion_;
  Conversion& cv;
};

TEST_F(Translation, CharMapThenUnisymbolThenConvertedText) {
  struct Case {
    bool unisymbol;
    int code;
    std::string text;
  };
  // Lookup order: the character map first (233 gives "&eacute;"), then the unisymbol tag for
  // non-ASCII codes (0xE8 = 232 gives "&#232;"; 0x80 is first converted to code point 8364),
  // otherwise the converted UTF-8. ASCII 'A' stays plain, and byte 0 gives an empty text, not
  // null.
  const Case cases[] = {
      {false, 'A', "A"},
      {false, '<', "&lt;"},
      {false, 0xE9, "&eacute;"},
      {false, 0xE8, bytes({0xC3, 0xA8})},
      {false, 0x80, bytes({0xE2, 0x82, 0xAC})},  // euro sign in the default code page
      {false, 0x00, ""},
      {true, 'A', "A"},
      {true, '<', "&lt;"},
      {true, 0xE9, "&eacute;"},
      {true, 0xE8, "&#232;"},
      {true, 0x80, "&#8364;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The tag is reset on every case so one case's unisymbol setting cannot carry into the next.
    personality_set_tag(p_.get(), tag_unisymbol_print, c.unisymbol ? mem_strdup("&#%;") : nullptr);
    EXPECT_EQ(translate(c.code), c.text);
  }
}

TEST_F(Translation, NoremapWritesTheByteItself) {
  // With noremap, the byte is written unchanged, bypassing even the character map's entry for '<'.
  cv.opt.noremap = true;
  EXPECT_EQ(translate(0xE9), bytes({0xE9}));
  EXPECT_EQ(translate('<'), "<");
}

TEST_F(Translation, UndefinedByteIsReportedOnEveryCall) {
  for (bool default_page : {true, false}) {
    SCOPED_TRACE(default_page);
    if (!default_page) select_code_page(cv, "cp1252");
    // Two rounds check that the failure is reported again on the second call, not only the first;
    // the message text differs between the default page and a selected one.
    for (int round = 0; round < 2; ++round) {
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(translate(0x81), "<none>");
      EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                default_page ? "mivra: Error in executing iconv1\n"
                             : "mivra: Error in executing iconv\n");
    }
  }
}

TEST_F(Translation, CodePageWordsSelectTheSourceEncoding) {
  struct Case {
    ControlWordHandler handler;
    std::int32_t param;
    int code;
    std::string text;
  };
  // Each handler replaces the current converter; \ansicpg builds the name from its parameter, so
  // 1251 opens cp1251. Every handler returns go_on.
  const Case cases[] = {
      {handle_mac, 0, 0x8E, "&eacute;"},  // converted to U+00E9, then mapped
      {handle_ansicpg, 1251, 0xE0, bytes({0xD0, 0xB0})},
      {handle_pc, 0, 0x82, "&eacute;"},
      {handle_pc, 0, 0x8A, bytes({0xC3, 0xA8})},
      {handle_pca, 0, 0xD5, bytes({0xC4, 0xB1})},  // dotless i exists only in cp850
      {handle_ansi, 0, 0xE8, bytes({0xC3, 0xA8})},
      {handle_ansicpg, 1253, 0xE1, bytes({0xCE, 0xB1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.handler(cv, nullptr, align_left, c.param != 0, c.param), HandlerResult::go_on);
    EXPECT_TRUE(converter_is_valid(cv.current_converter));
    EXPECT_EQ(translate(c.code), c.text);
  }
  // "cp" and 123456789 is cut to "cp12345", which nothing provides: back to the default.
  EXPECT_EQ(handle_ansicpg(cv, nullptr, align_left, true, 123456789), HandlerResult::go_on);
  // The failed selection leaves no valid converter, and translation falls back to the default code
  // page.
  EXPECT_FALSE(converter_is_valid(cv.current_converter));
  EXPECT_EQ(translate(0xE8), bytes({0xC3, 0xA8}));
}

TEST_F(Translation, ReplacedConverterIsNotTakenForTheOldOne) {
  // Two tables opened one after the other may land at the same address.
  TempFile alpha(std::string(97, '\n') + "<U03B1>\n");
  TempFile beta(std::string(97, '\n') + "<U03B2>\n");
  // Each result must come from the converter in place now, not from one remembered by address;
  // once closed, the invalid converter lets 'a' through unchanged.
  cv.current_converter = converter_open_charmap(cv.charmaps, alpha.path());
  EXPECT_EQ(translate('a'), bytes({0xCE, 0xB1}));
  cv.current_converter = converter_close(cv.charmaps, cv.current_converter);
  cv.current_converter = converter_open_charmap(cv.charmaps, beta.path());
  EXPECT_EQ(translate('a'), bytes({0xCE, 0xB2}));
  cv.current_converter = converter_close(cv.charmaps, cv.current_converter);
  EXPECT_EQ(translate('a'), "a");
}

TEST_F(Translation, ConverterHoldingStateGivesTheSameTextAsPlainIconv) {
  // This code page holds a base letter back until it knows no accent follows.
  const std::string text = "1a1b\xEC" "c2\xD2" "d3";
  // The reference is a plain converter fed one byte at a time; the texts are compared whole,
  // because held-back letters appear one byte later.
  CharsetConverter reference = converter_open(cv.charmaps, "UTF-8", "cp1258");
  select_code_page(cv, "cp1258");
  ASSERT_TRUE(converter_is_valid(reference));
  std::string expected, got;
  for (char byte : text) {
    expected += convert_each(reference, std::string(1, byte));
    got += translate(static_cast<unsigned char>(byte));
  }
  EXPECT_EQ(got, expected);
  converter_close(cv.charmaps, reference);
}

TEST_F(Translation, EscapedCharacterIsWrappedOrNoted) {
  // A converted character is wrapped in the word tags; one that cannot be converted is written as
  // a comment with its hex value, and the failure is reported.
  EXPECT_EQ(written_by(write_escaped_char, 0xE8), "<w>" + bytes({0xC3, 0xA8}) + "</w>");
  EXPECT_EQ(written_by(write_escaped_char, 0xE9), "<w>&eacute;</w>");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(written_by(write_escaped_char, 0x81), "<!--char 0x81-->");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "mivra: Error in executing iconv1\n");

  select_code_page(cv, "SYMBOL");
  EXPECT_EQ(written_by(write_escaped_char, 0x61), "<w>" + bytes({0xCE, 0xB1}) + "</w>");
  // Byte 0x00 has no entry in the SYMBOL map, so it is noted in a comment.
  EXPECT_EQ(written_by(write_escaped_char, 0x00), "<!--char 0x00-->");  // no character

  personality_set_tag(p_.get(), tag_word_begin, nullptr);
  personality_set_tag(p_.get(), tag_word_end, nullptr);
  // With the word tags unset, the character is written bare.
  EXPECT_EQ(written_by(write_escaped_char, 0x61), bytes({0xCE, 0xB1}));
}

TEST_F(Translation, UnicodeEscapesResolveNegativeValuesAndSurrogatePairs) {
  struct Case {
    std::vector<std::int32_t> numbers;  // the \u escapes of one run, then the run ends
    bool unisymbol;
    std::string written;
  };
  const std::string replacement = bytes({0xEF, 0xBF, 0xBD});
  // Negative values are read as 16-bit: -4064 + 65536 = 61472, -10179 becomes 55357 (0xD83D, a
  // high surrogate), -9047 becomes 56489 (0xDCA9, a low one), and the pair joins to 0x1F4A9 =
  // 128169. An unpaired surrogate gives U+FFFD, as do -2147483648 and 1114112 (0x110000, one past
  // the last code point).
  const Case cases[] = {
      {{8364}, false, "&euro;"},  // the character map wins
      {{8364}, true, "&euro;"},
      {{232}, false, bytes({0xC3, 0xA8})},  // no entry: the character itself
      {{232}, true, "&#232;"},
      {{-4064}, false, bytes({0xEF, 0x80, 0xA0})},  // -4064 is U+F020
      {{-4064}, true, "&#61472;"},
      {{-10179, -9047}, false, bytes({0xF0, 0x9F, 0x92, 0xA9})},  // U+1F4A9
      {{-10179, -9047}, true, "&#128169;"},
      {{-10179, 65}, false, replacement + "A"},  // a high surrogate alone
      {{-10179}, false, replacement},
      {{-9047}, false, replacement},  // a low surrogate alone
      {{-9047, -10179, -9047}, false, replacement + bytes({0xF0, 0x9F, 0x92, 0xA9})},
      {{1, 127, 0x85, 9}, false, "\t"},  // control characters are left out, TAB stays
      {{-2147483647 - 1}, false, replacement},
      {{1114112}, false, replacement},
  };
  // 8364 has a map entry, so "&euro;" is written with or without the unisymbol tag.
  personality_set_char(p_.get(), 8364, mem_strdup("&euro;"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    personality_set_tag(p_.get(), tag_unisymbol_print, c.unisymbol ? mem_strdup("&#%;") : nullptr);
    EXPECT_EQ(conversion_.output_of([&] {
                for (std::int32_t number : c.numbers)
                  EXPECT_EQ(handle_unicode(cv, nullptr, align_left, true, number),
                            HandlerResult::skip_next);
                // A high surrogate waits for the next number; flushing ends the run, so a lone one
                // is written as the replacement.
                flush_pending_character(cv);
              }),
              c.written);
  }
}

// Every code page RTF writers name, by \ansicpg or through a font's character set: each
// opens (through iconv under its own or another name, or from our character maps) and
// decodes a character of its own, double-byte and UTF-8 sequences included.
TEST(CodePages, EveryCodePageWritersUseDecodesItsCharacters) {
  // p is declared first, so conversion, which uses it, is destroyed before the personality.
  PersonalityPtr p(personality_create());
  TestConversion conversion(p.get());
  Conversion& cv = conversion.cv;
  struct Case {
    std::int32_t number;
    const char* bytes;
    std::int32_t code_point;
  };
  const Case cases[] = {
      {437, "\x82", 0x00E9},
      {708, "\xC7", 0x0627},
      {720, "\xC7", 0x255F},
      {737, "\x98", 0x03B1},
      {775, "\x83", 0x0101},
      {850, "\xD5", 0x0131},
      {852, "\xA5", 0x0105},
      {855, "\xA0", 0x0430},
      {857, "\x8D", 0x0131},
      {860, "\x84", 0x00E3},
      {861, "\x8B", 0x00D0},
      {862, "\x80", 0x05D0},
      {863, "\x84", 0x00C2},
      {864, "\xC7", 0xFE8D},
      {865, "\x9B", 0x00F8},
      {866, "\xA0", 0x0430},
      {869, "\xD6", 0x03B1},
      {874, "\xA1", 0x0E01},
      {932, "\x82\xA0", 0x3042},
      {936, "\xC4\xE3", 0x4F60},
      {949, "\xB0\xA1", 0xAC00},
      {950, "\xA4\xA4", 0x4E2D},
      {1250, "\xE8", 0x010D},
      {1251, "\xE0", 0x0430},
      {1252, "\x80", 0x20AC},
      {1253, "\xE1", 0x03B1},
      {1254, "\xFD", 0x0131},
      {1255, "\xE0", 0x05D0},
      {1256, "\xC7", 0x0627},
      {1257, "\xE0", 0x0105},
      {1258, "\xC3", 0x0102},
      {1361, "\x88\x61", 0xAC00},
      {10000, "\x8E", 0x00E9},
      {10001, "\x82\xA0", 0x3042},
      {10002, "\xA4\xA4", 0x4E2D},
      {10003, "\xB0\xA1", 0xAC00},
      {10004, "\xC7", 0x0627},
      {10006, "\xE1", 0x03B1},
      {10007, "\xE0", 0x0430},
      {10008, "\xC4\xE3", 0x4F60},
      {10010, "\xAF", 0x0218},
      {10017, "\xE0", 0x0430},
      {10029, "\x88", 0x0105},
      {10079, "\xA0", 0x00DD},
      {10081, "\xDA", 0x011E},
      {10082, "\xA9", 0x0160},
      {20127, "\x41", 0x0041},
      {20866, "\xC1", 0x0430},
      {21866, "\xA4", 0x0454},
      {28591, "\xE9", 0x00E9},
      {28592, "\xB1", 0x0105},
      {28595, "\xD0", 0x0430},
      {28597, "\xE1", 0x03B1},
      {28605, "\xA4", 0x20AC},
      {51932, "\xA4\xA2", 0x3042},
      {54936, "\x81\x30\x86\x38", 0x00C0},
      {65001, "\xF0\x9F\x92\xA9", 0x1F4A9},
  };
  // Each number is opened, one character is decoded and compared with the UTF-8 of its code point,
  // and the expected text and the converter are freed before the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    CharsetConverter converter = open_code_page(cv, c.number);
    ASSERT_TRUE(converter_is_valid(converter));
    char* expected = encode_utf8(c.code_point);
    EXPECT_EQ(bytes_to_utf8(cv, converter, c.bytes), expected);
    mem_free(expected);
    converter_close(cv.charmaps, converter);
  }
}

TEST(CodePages, FontCharacterSetsNameTheirCodePages) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 0},       {1, 0},       {2, 0},       {77, 10000},  {128, 932},  {129, 949},
      {134, 936},   {136, 950},   {161, 1253},  {162, 1254},  {163, 1258}, {177, 1255},
      {178, 1256},  {186, 1257},  {204, 1251},  {222, 874},   {238, 1250}, {255, 0},
      {-1, 0},      {1000, 0},
  };
  // Character sets outside those listed, including -1 and 1000, give 0.
  for (auto [charset, code_page] : cases) EXPECT_EQ(charset_code_page(charset), code_page) << charset;
}

}  // namespace
