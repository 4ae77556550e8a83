// Picture files: hexadecimal decoding, file names and numbering, the description comment
// and the image link. Each test runs in a fresh temporary directory.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "convert/picture.h"
#include "convert/state.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "personality/output.h"
#include "engine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as binary; a file that cannot be opened gives an empty vector.
std::vector<unsigned char> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lets std::unique_ptr release a personality record through personality_destroy.
struct PersonalityDeleter {
  void operator()(OutputPersonality* p) const { personality_destroy(p); }
};
using PersonalityPtr = std::unique_ptr<OutputPersonality, PersonalityDeleter>;

// Each test runs in a fresh temporary directory as its working directory, so relative picture
// names land there and numbering starts clean.
class PictureFiles : public ::testing::Test {
 protected:
  // Fields are built in declaration order: the owned record, then the raw pointer conversion_ is
  // given, then cv referring into conversion_. Moving a field breaks this chain.
  PictureFiles()
      : owned_personality_(personality_create()),
        personality_(owned_personality_.get()),
        conversion_(personality_),
        cv(conversion_.cv) {}

  // The comment and link tags set here shape every expected string below, such as "<!--...-->" and
  // "<img src=\"...\">".
  void SetUp() override {
    set(tag_comment_begin, "<!--");
    set(tag_comment_end, "-->");
    set(tag_imagelink_begin, "<img src=\"");
    set(tag_imagelink_end, "\">");

    saved_dir_ = fs::current_path();
    // mkdtemp fills in the "XXXXXX" in place, so it is handed the string's own buffer, and the
    // result is read back from pattern.
    std::string pattern = (fs::temp_directory_path() / "mivra-picture-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Working in the temporary directory makes default picture names such as "pict001.png" appear
    // inside it.
    fs::current_path(dir_);
  }

  void TearDown() override {
    // Closes a file left open by a failed test before its directory is removed.
    if (file_ != nullptr) std::fclose(file_);
    // The old working directory is restored first, so remove_all does not delete the directory the
    // process is still standing in.
    fs::current_path(saved_dir_);
    fs::remove_all(dir_);
  }

  void set(Tag tag, const char* text) { personality_set_tag(personality_, tag, mem_strdup(text)); }

  // Starts a picture as \pict and its property words do.
  void start_picture(int kind, int width, int height) {
    // Sets only the state fields the tests read: the kind code that picks the default extension,
    // and the declared size shown in the comment.
    cv.state.in_picture = true;
    cv.state.picture_kind = kind;
    cv.state.picture_width = width;
    cv.state.picture_height = height;
  }

  // The output of writing these data words and finishing the picture.
  std::string write_words(const std::vector<const char*>& words) {
    // output_of returns only the text written during the lambda.
    return conversion_.output_of([&] {
      // file_ goes to each call and to finish_picture; the tests expect it to be null again once
      // the picture is finished.
      for (const char* w : words) write_picture_data(cv, w, file_);
      finish_picture(cv, file_);
    });
  }

  PersonalityPtr owned_personality_;
  OutputPersonality* personality_;
  TestConversion conversion_;
  Conversion& cv;
  std::FILE* file_ = nullptr;
  fs::path saved_dir_;
  fs::path dir_;
};

// Each non-space data word adds one description comment, three here. The space word adds none, and
// the unpaired 'c' of "abc" is dropped after 0xAB. Kind 7 names the file .png, and finishing it
// moves the number from 1 to 2.
TEST_F(PictureFiles, DecodesEachDataWordIntoTheFileAndLinksIt) {
  start_picture(7, 10, 20);
  // A space word makes no comment; an unpaired last digit is dropped.
  std::string out = write_words({"89504E470d0a1a0a", " ", "0001FFfe", "abc"});
  const std::string comment = "<!--picture data found, picture dimensions are 10 by 20, depth 1-->";
  EXPECT_EQ(out, comment + comment + comment + "<img src=\"pict001.png\">");
  EXPECT_EQ(file_, nullptr);
  const std::vector<unsigned char> expected = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A,
                                               0x0A, 0x00, 0x01, 0xFF, 0xFE, 0xAB};
  EXPECT_EQ(file_bytes("pict001.png"), expected);
  EXPECT_EQ(cv.state.picture_number, 2);
  EXPECT_EQ(cv.state.picture_file_name, "pict001.png");
}

// Traced: 'z' counts 35, so "zz" is 35*16+35 = 595, kept as 0x53. "G0" is 16*16 = 256, giving
// 0x00. '!' counts -15, so "!0" is -240, giving 0x10. ':' counts -29, so "9:" is 144-29 = 115,
// which is 0x73.
TEST_F(PictureFiles, CharactersThatAreNotHexDigitsDecodeByTheSameRule) {
  start_picture(5, 1, 1);
  // Lower-cased, then a character above '9' counts from 'a' plus 10, any other from '0'.
  write_words({"zz", "G0", "!0", "9:"});
  const std::vector<unsigned char> expected = {0x53, 0x00, 0x10, 0x73};
  EXPECT_EQ(file_bytes("pict001.bmp"), expected);
}

// Kind 1 is a Windows metafile; its comment also names the mapping mode set in the state, and a
// zero height is reported as given.
TEST_F(PictureFiles, MetafileModeAndZeroSizes) {
  start_picture(1, 3, 0);
  cv.state.wmf_mapping_name = "MM_TWIPS";
  cv.state.picture_depth = 8;
  std::string out = write_words({"0102"});
  EXPECT_EQ(out,
            "<!--picture data found, WMF type is MM_TWIPS, picture dimensions are 3 by 0, "
            "depth 8--><img src=\"pict001.wmf\">");
  // Sizes of zero (given by many writers, who set only the displayed size) keep no
  // byte from the file.
  EXPECT_EQ(fs::file_size("pict001.wmf"), 2u);

  // A second picture with depth 0 still keeps both data bytes, and takes the next number, 002.
  start_picture(1, 3, 4);
  cv.state.picture_depth = 0;
  write_words({"0102"});
  EXPECT_EQ(fs::file_size("pict002.wmf"), 2u);
}

// Numbers are zero-padded to three digits and simply grow longer past 999. At INT32_MAX the number
// stays put instead of wrapping. Kinds 2, 3, 6 and 0 give .pict, .pmm, .jpg and .bmp.
TEST_F(PictureFiles, NumbersGrowPastThreeDigitsAndStopAtTheLargestNumber) {
  struct Case {
    std::int32_t number;
    int kind;
    const char* name;
    std::int32_t next;
  };
  const Case cases[] = {
      {7, 2, "pict007.pict", 8},
      {999, 3, "pict999.pmm", 1000},
      {1000, 6, "pict1000.jpg", 1001},
      {INT32_MAX, 0, "pict2147483647.bmp", INT32_MAX},
  };
  for (const Case& c : cases) {
    cv.state.picture_number = c.number;
    start_picture(c.kind, 1, 1);
    std::string out = write_words({"00"});
    EXPECT_NE(out.find(std::string("<img src=\"") + c.name + "\">"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(c.name)) << c.name;
    EXPECT_EQ(cv.state.picture_number, c.next) << c.name;
  }
}

// With nopict set, each word still writes its comment, but no file is made, no link is written and
// the number stays at 1.
TEST_F(PictureFiles, NoPictureOptionKeepsTheCommentOnly) {
  cv.opt.nopict = true;
  start_picture(7, 1, 1);
  std::string out = write_words({"0102", "0304"});
  const std::string comment = "<!--picture data found, picture dimensions are 1 by 1, depth 1-->";
  EXPECT_EQ(out, comment + comment);
  EXPECT_EQ(file_, nullptr);
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
  EXPECT_EQ(cv.state.picture_number, 1);
}

// The prefix names a folder that does not exist, so opening the file fails and no link is written.
// The number is still used up, so once the folder exists the next picture becomes pict002.
TEST_F(PictureFiles, AFileThatCannotBeMadeUsesUpItsNumber) {
  cv.opt.picture_prefix = "later/";  // a folder that does not exist yet
  start_picture(7, 1, 1);
  std::string out = write_words({"0102", "0304"});
  EXPECT_EQ(out.find("<img"), std::string::npos) << out;
  EXPECT_EQ(file_, nullptr);
  EXPECT_EQ(cv.state.picture_number, 2);
  fs::create_directory("later");
  start_picture(7, 1, 1);
  out = write_words({"0506"});
  EXPECT_NE(out.find("<img src=\"later/pict002.png\">"), std::string::npos) << out;
  const std::vector<unsigned char> expected = {0x05, 0x06};
  EXPECT_EQ(file_bytes("later/pict002.png"), expected);
}

// A file is named by what its first bytes show; bytes that show nothing known keep the
// name the declaring word gives. The bytes are written whole, whatever the name.
TEST_F(PictureFiles, TheExtensionComesFromTheBytes) {
  // The kind codes in the comment match the extensions the other tests expect for them.
  struct Case {
    int kind;  // 1 wmf, 2 pict, 5 bmp, 6 jpg, 7 png, 8 emf, 9 dib
    std::vector<const char*> words;
    const char* name;
  };
  // A record type of 1 in four bytes, then 36 zero bytes, then the signature at byte offset 40; 44
  // bytes in all, as checked below.
  const std::string emf = "01000000" + std::string(72, '0') + "20454d46";
  const Case cases[] = {
      {7, {"4749463839", "610100010080"}, "pict001.gif"},  // GIF in \pngblip, over two words
      {1, {"89504e470d0a1a0a0000"}, "pict002.png"},        // PNG in \wmetafile
      {7, {"ffd8ffe000104a464946"}, "pict003.jpg"},
      {5, {"424d3a0000000000000036000000"}, "pict004.bmp"},
      {7, {emf.c_str()}, "pict005.emf"},
      {6, {"d7cdc69a0000"}, "pict006.wmf"},
      {7, {"0102030405"}, "pict007.png"},  // nothing known: the declared kind
      {9, {"424d3a0000000000000036000000"}, "pict008.bmp"},  // a bitmap's data has no signature
  };
  for (const Case& c : cases) {
    start_picture(c.kind, 1, 1);
    std::string out = write_words(c.words);
    EXPECT_NE(out.find(std::string("<img src=\"") + c.name + "\">"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(c.name)) << c.name;
  }
  // The GIF signature spans two data words; its 5 + 6 bytes are all written.
  EXPECT_EQ(fs::file_size("pict001.gif"), 11u);
  EXPECT_EQ(fs::file_size("pict005.emf"), 44u);
  // Kind 9 data is a bare bitmap, so a 14-byte file header goes before its 14 bytes even though
  // they begin like a BMP file.
  EXPECT_EQ(fs::file_size("pict008.bmp"), 14u + 14u);  // the file header added
}

// An ordinary file and a directory already take 001 and 002, so the picture becomes pict003. The
// old file keeps its 13 bytes, and the number moves on to 4.
TEST_F(PictureFiles, AnExistingFileIsNeverReplaced) {
  {
    std::ofstream old("pict001.png", std::ios::binary);
    old << "an older file";
  }
  fs::create_directory("pict002.png");
  start_picture(7, 1, 1);
  std::string out = write_words({"ff"});
  EXPECT_NE(out.find("<img src=\"pict003.png\">"), std::string::npos) << out;
  EXPECT_EQ(file_bytes("pict003.png"), std::vector<unsigned char>{0xFF});
  EXPECT_EQ(fs::file_size("pict001.png"), 13u);
  EXPECT_EQ(cv.state.picture_number, 4);
}

TEST_F(PictureFiles, RawBytesAreWrittenUnchanged) {
  start_picture(6, 1, 1);
  const char bytes[] = {'\xff', '\xd8', '\0', '{', '\\', '}', '\r', '\n'};
  // write_picture_bytes takes raw bytes without hex decoding, so NUL, braces, backslash, CR and LF
  // must land in the file unchanged.
  conversion_.output_of([&] {
    write_picture_bytes(cv, bytes, sizeof bytes, file_);
    finish_picture(cv, file_);
  });
  EXPECT_EQ(file_bytes("pict001.jpg"), std::vector<unsigned char>(bytes, bytes + sizeof bytes));
}

// A 1x1 bitmap at 1 bit per pixel. The hex is split after 30 digits (15 bytes), in the middle of
// the header, so the header must be put together across words.
TEST_F(PictureFiles, DeviceIndependentBitmapGetsItsFileHeader) {
  // A 1x1 bitmap of 1 bit per pixel: 40-byte header, two palette colours, one row.
  std::string dib =
      "28000000" "01000000" "01000000" "0100" "0100" "00000000" "04000000"
      "00000000" "00000000" "00000000" "00000000" "00000000" "ffffff00" "80000000";
  start_picture(9, 1, 1);
  write_words({dib.substr(0, 30).c_str(), dib.substr(30).c_str()});
  std::vector<unsigned char> bytes = file_bytes("pict001.bmp");
  // 14 file-header bytes, then 40 info-header bytes, 8 palette bytes and one 4-byte padded row.
  ASSERT_EQ(bytes.size(), 14u + 52u);
  // File size 66 is 14 + 52, and the data offset 62 is 14 + 40 + 8, where the pixel row begins.
  const std::vector<unsigned char> header = {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 14), header);
  EXPECT_EQ(bytes[14], 0x28);
  EXPECT_EQ(bytes.back(), 0x00);
}

// With no prefix, files go beside the output file. A prefix is taken from the working directory,
// and the link is made relative to the output file's folder, so "imgs" becomes "../imgs/...". A
// space in the link becomes %20.
TEST_F(PictureFiles, PrefixAndLinkFollowTheOutputFileAndTheOption) {
  fs::create_directories("out/sub");
  fs::create_directory("imgs");
  struct Case {
    const char* output;  // nullptr: standard output
    const char* prefix;  // nullptr: the default
    const char* file;    // the file made
    const char* link;    // how the output names it
  };
  const Case cases[] = {
      {nullptr, nullptr, "pict001.png", "pict001.png"},
      {"out/doc.html", nullptr, "out/pict001.png", "pict001.png"},
      {"out/doc.html", "imgs", "imgs/pict001.png", "../imgs/pict001.png"},
      {"out/sub/doc.html", "out/fig-", "out/fig-001.png", "../fig-001.png"},
      {nullptr, "out/sub/", "out/sub/pict001.png", "out/sub/pict001.png"},
      {"doc.html", "out/my pict", "out/my pict001.png", "out/my%20pict001.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // An empty string here stands for no output file and no prefix.
    cv.opt.output_file = c.output != nullptr ? c.output : "";
    cv.opt.picture_prefix = c.prefix != nullptr ? c.prefix : "";
    // The number is reset so every case expects 001.
    cv.state.picture_number = 1;
    start_picture(7, 1, 1);
    std::string out = write_words({"00"});
    EXPECT_TRUE(fs::exists(c.file));
    EXPECT_EQ(out.substr(out.find("<img")), std::string("<img src=\"") + c.link + "\">");
    // Removed so the next case can use 001, since an existing file is never replaced.
    fs::remove(c.file);
  }
}

// A small Windows metafile (a drawing of letters, 462 bytes, from the phprtflite sample
// documents) as an RTF picture holds it.
const char* const kSmallWmf =
    "010009000003e70000000f009f0000000000050000000b0200000000050000000c0238020a0404000000"
    "020101000400000004010d0008000000fa0205000000000000000000040000002d01000007000000fc02"
    "0100000000000000040000002d01010007000000fc020000000000000000040000002d0102009f000000"
    "380505000800130004001c001000c9006700c900100280001002800067002f0067002f00260019012600"
    "19016700e5011002690110024b0106024101e8014101fb004b01de006901d400e501d4000302de000d02"
    "fb000d026f01f9018301850183018501db01c801db01c801a6010d02a6010d02e80103020602c8010801"
    "8501080185015401c8015401e60210026d021002500206024602e8014602a5018a02a5018a02da01c902"
    "da01c902a8015b0267014b025801460245014602fb005002de006e02d400e502d4000303de000d03fb00"
    "0d033a01c9023a01c9020a018a020a018a023701f7027701080386010d039a010d03e801030306027e03"
    "1002600306025603e80156031101350311013503d4005603d40056037e009e037e009e03d400cc03d400"
    "cc0311019e0311019e03d301ce03d301ce03100204000000f001000004000000f0010100030000000000";

std::string file_text(const fs::path& path) {
  std::vector<unsigned char> bytes = file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The expected 200 by 50 fits 15 goal units per output unit: 1500 / 15 = 100, doubled by scale_x
// 200 to 200, while 750 / 15 = 50 is left unscaled. The link names the SVG written beside the
// original.
TEST_F(PictureFiles, AMetafileIsLinkedAsTheSvgWrittenBesideIt) {
  set(tag_imagelink_sized, "<img width=\"%\" height=\"%\" src=\"%\">");
  start_picture(1, 0, 0);
  cv.state.picture_geometry.goal_width = 1500;
  cv.state.picture_geometry.goal_height = 750;
  cv.state.picture_geometry.scale_x = 200;
  testing::internal::CaptureStderr();
  std::string out = write_words({kSmallWmf});
  // A metafile that converts must write no warning.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(out.find("<img width=\"200\" height=\"50\" src=\"pict001.svg\">"), std::string::npos)
      << out;
  // The hex data decodes to 462 bytes, and all of them stay in the original file.
  EXPECT_EQ(fs::file_size("pict001.wmf"), 462u);  // the original stays
  std::string svg = file_text("pict001.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(svg.find("width=\"200\" height=\"50\""), std::string::npos);
  EXPECT_NE(svg.find("<path"), std::string::npos) << svg;  // it draws something
  // in solid black, alternate filling, as the metafile says
  EXPECT_NE(svg.find("fill=\"#000000\" fill-rule=\"evenodd\""), std::string::npos) << svg;
  // The SVG shares the metafile's number instead of taking one of its own.
  EXPECT_EQ(cv.state.picture_number, 2);
}

// The data is cut short, so conversion fails for both kinds 1 and 8. Each failure gives exactly
// one warning line, links the original file, and leaves no SVG behind.
TEST_F(PictureFiles, AMetafileThatCannotBeDrawnKeepsItsOriginalWithOneWarning) {
  struct Case {
    int kind;
    const char* file;
  };
  const Case cases[] = {{1, "pict001.wmf"}, {8, "pict002.emf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    start_picture(c.kind, 0, 0);
    testing::internal::CaptureStderr();
    std::string out = write_words({"0100090000", "ffffffff"});
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(std::string("<img src=\"") + c.file + "\">"), std::string::npos) << out;
    EXPECT_EQ(warnings, std::string("Warning: picture '") + c.file +
                            "' could not be converted to SVG; the original is linked\n");
  }
  EXPECT_FALSE(fs::exists("pict001.svg"));
  EXPECT_FALSE(fs::exists("pict002.svg"));
}

// The PNG header alone gives the natural size, 20 by 10.
TEST_F(PictureFiles, TheSizeTagsByWhatTheOutputAsksFor) {
  // A 20 by 10 PNG (its header is enough for its size).
  const char* const png = "89504e470d0a1a0a0000000d49484452000000140000000a08020000";
  struct Case {
    const char* what;
    std::int32_t goal_width, goal_height, crop_left;
    const char* sized;    // nullptr: tag unset
    const char* resized;
    const char* cropped;
    const char* expected;
  };
  // The resized tag is used only when the goal differs from the natural size. A zero goal falls
  // back to the natural size. Cropping 150 of 600 goal units, at 15 per pixel, is 10 pixels, so
  // the shown width is 40 - 10 = 30 and the offset is -10.
  const Case cases[] = {
      {"no size tags", 600, 300, 0, nullptr, nullptr, nullptr, "<img src=\"pict001.png\">"},
      {"sized", 600, 300, 0, "[% % %]", nullptr, nullptr, "[40 20 pict002.png]"},
      {"resized at another size", 600, 300, 0, nullptr, "{% % %}", nullptr, "{40 20 pict003.png}"},
      {"resized at its own size", 300, 150, 0, nullptr, "{% % %}", nullptr,
       "<img src=\"pict004.png\">"},
      {"sized at its own size", 0, 0, 0, "[% % %]", "{% % %}", nullptr, "[20 10 pict005.png]"},
      {"cropped", 600, 300, 150, "[% % %]", nullptr, "(% % % % % % %)",
       "(30 20 40 20 -10 0 pict006.png)"},
      {"cropped without its tag: whole", 600, 300, 150, "[% % %]", nullptr, nullptr,
       "[40 20 pict007.png]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three size tags are set or cleared on every case, so nothing carries over from the case
    // before.
    personality_set_tag(personality_, tag_imagelink_sized, c.sized ? mem_strdup(c.sized) : nullptr);
    personality_set_tag(personality_, tag_imagelink_resized,
                        c.resized ? mem_strdup(c.resized) : nullptr);
    personality_set_tag(personality_, tag_imagelink_cropped,
                        c.cropped ? mem_strdup(c.cropped) : nullptr);
    start_picture(7, 0, 0);
    cv.state.picture_geometry.goal_width = c.goal_width;
    cv.state.picture_geometry.goal_height = c.goal_height;
    cv.state.picture_geometry.crop_left = c.crop_left;
    std::string out = write_words({png});
    // Only the text after the last comment end is compared, which is the link itself.
    EXPECT_EQ(out.substr(out.rfind("-->") + 3), c.expected);
  }
}

// The plain link goes through the character map, so '.' becomes "\\.", and only the space is
// encoded. The sized tag skips the map and encodes '&' as %26 as well. A goal of 150 gives 150 /
// 15 = 10.
TEST_F(PictureFiles, TheSizeTagsTakeTheFileNameWithoutTheCharacterMap) {
  // Markdown escapes '.' in text; an html <img> in Markdown would keep the backslash.
  personality_set_char(personality_, '.', mem_strdup("\\."));
  cv.opt.picture_prefix = "my pict&";
  start_picture(7, 0, 0);
  std::string out = write_words({"00"});
  EXPECT_EQ(out.substr(out.rfind("-->") + 3), "<img src=\"my%20pict&001\\.png\">");
  set(tag_imagelink_sized, "[% % %]");
  cv.state.picture_geometry.goal_width = 150;
  cv.state.picture_geometry.goal_height = 150;
  out = write_words({"00"});
  EXPECT_EQ(out.substr(out.rfind("-->") + 3), "[10 10 my%20pict%26002.png]");
}

TEST_F(PictureFiles, APictureTheOutputCannotShowGetsAPlaceholder) {
  set(tag_image_formats, "png svg");
  set(tag_image_placeholder, "[picture % at %]");
  start_picture(2, 0, 0);  // a Mac PICT
  std::string out = write_words({"0011"});
  // A kind the format list lacks takes the placeholder, with the file name filling both of its
  // placeholders.
  EXPECT_EQ(out.substr(out.rfind("-->") + 3), "[picture pict001.pict at pict001.pict]");
  start_picture(7, 0, 0);
  out = write_words({"0011"});
  // PNG is in the list, so it is linked as usual.
  EXPECT_EQ(out.substr(out.rfind("-->") + 3), "<img src=\"pict002.png\">");
  // Without the placeholder tag, the file is linked as it is.
  personality_set_tag(personality_, tag_image_placeholder, nullptr);
  start_picture(2, 0, 0);
  out = write_words({"0011"});
  EXPECT_EQ(out.substr(out.rfind("-->") + 3), "<img src=\"pict003.pict\">");
}

}  // namespace
