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
#include "driver/malloc.h"
#include "driver/options.h"
#include "personality/output.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_personality_ = current_personality;
    personality_ = personality_create();
    current_personality = personality_;
    set(tag_comment_begin, "<!--");
    set(tag_comment_end, "-->");
    set(tag_imagelink_begin, "<img src=\"");
    set(tag_imagelink_end, "\">");
    reset_conversion_state();
    opt_nopict = 0;

    saved_dir_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "mivra-picture-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }

  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
    fs::current_path(saved_dir_);
    fs::remove_all(dir_);
    reset_conversion_state();
    opt_nopict = 0;
    opt_output_file = nullptr;
    opt_picture_prefix = nullptr;
    current_personality = saved_personality_;
    personality_destroy(personality_);
  }

  void set(Tag tag, const char* text) { personality_set_tag(personality_, tag, mem_strdup(text)); }

  // Starts a picture as \pict and its property words do.
  void start_picture(int kind, int width, int height) {
    conversion_state.in_picture = true;
    conversion_state.picture_kind = kind;
    conversion_state.picture_width = width;
    conversion_state.picture_height = height;
  }

  // The output of writing these data words and finishing the picture.
  std::string write_words(const std::vector<const char*>& words) {
    out_capture_begin();
    for (const char* w : words) write_picture_data(w, file_);
    finish_picture(file_);
    return out_capture_end();
  }

  std::FILE* file_ = nullptr;
  OutputPersonality* personality_ = nullptr;
  OutputPersonality* saved_personality_ = nullptr;
  fs::path saved_dir_;
  fs::path dir_;
};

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
  EXPECT_EQ(conversion_state.picture_number, 2);
  EXPECT_EQ(conversion_state.picture_file_name, "pict001.png");
}

TEST_F(PictureFiles, CharactersThatAreNotHexDigitsDecodeByTheSameRule) {
  start_picture(5, 1, 1);
  // Lower-cased, then a character above '9' counts from 'a' plus 10, any other from '0'.
  write_words({"zz", "G0", "!0", "9:"});
  const std::vector<unsigned char> expected = {0x53, 0x00, 0x10, 0x73};
  EXPECT_EQ(file_bytes("pict001.bmp"), expected);
}

TEST_F(PictureFiles, MetafileModeAndZeroSizes) {
  start_picture(1, 3, 0);
  conversion_state.wmf_mapping_name = "MM_TWIPS";
  conversion_state.picture_depth = 8;
  std::string out = write_words({"0102"});
  EXPECT_EQ(out,
            "<!--picture data found, WMF type is MM_TWIPS, picture dimensions are 3 by 0, "
            "depth 8--><img src=\"pict001.wmf\">");
  // Sizes of zero (given by many writers, who set only the displayed size) keep no
  // byte from the file.
  EXPECT_EQ(fs::file_size("pict001.wmf"), 2u);

  start_picture(1, 3, 4);
  conversion_state.picture_depth = 0;
  write_words({"0102"});
  EXPECT_EQ(fs::file_size("pict002.wmf"), 2u);
}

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
    conversion_state.picture_number = c.number;
    start_picture(c.kind, 1, 1);
    std::string out = write_words({"00"});
    EXPECT_NE(out.find(std::string("<img src=\"") + c.name + "\">"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(c.name)) << c.name;
    EXPECT_EQ(conversion_state.picture_number, c.next) << c.name;
  }
}

TEST_F(PictureFiles, NoPictureOptionKeepsTheCommentOnly) {
  opt_nopict = 1;
  start_picture(7, 1, 1);
  std::string out = write_words({"0102", "0304"});
  const std::string comment = "<!--picture data found, picture dimensions are 1 by 1, depth 1-->";
  EXPECT_EQ(out, comment + comment);
  EXPECT_EQ(file_, nullptr);
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
  EXPECT_EQ(conversion_state.picture_number, 1);
}

TEST_F(PictureFiles, AFileThatCannotBeMadeUsesUpItsNumber) {
  opt_picture_prefix = "later/";  // a folder that does not exist yet
  start_picture(7, 1, 1);
  out_capture_begin();
  write_picture_data("0102", file_);
  EXPECT_EQ(file_, nullptr);
  EXPECT_EQ(conversion_state.picture_number, 2);
  fs::create_directory("later");
  write_picture_data("0304", file_);
  ASSERT_NE(file_, nullptr);
  finish_picture(file_);
  std::string out = out_capture_end();
  EXPECT_NE(out.find("<img src=\"later/pict002.png\">"), std::string::npos) << out;
  const std::vector<unsigned char> expected = {0x03, 0x04};
  EXPECT_EQ(file_bytes("later/pict002.png"), expected);
}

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
  EXPECT_EQ(conversion_state.picture_number, 4);
}

TEST_F(PictureFiles, RawBytesAreWrittenUnchanged) {
  start_picture(6, 1, 1);
  const char bytes[] = {'\xff', '\xd8', '\0', '{', '\\', '}', '\r', '\n'};
  out_capture_begin();
  write_picture_bytes(bytes, sizeof bytes, file_);
  finish_picture(file_);
  out_capture_end();
  EXPECT_EQ(file_bytes("pict001.jpg"), std::vector<unsigned char>(bytes, bytes + sizeof bytes));
}

TEST_F(PictureFiles, DeviceIndependentBitmapGetsItsFileHeader) {
  // A 1x1 bitmap of 1 bit per pixel: 40-byte header, two palette colours, one row.
  std::string dib =
      "28000000" "01000000" "01000000" "0100" "0100" "00000000" "04000000"
      "00000000" "00000000" "00000000" "00000000" "00000000" "ffffff00" "80000000";
  start_picture(9, 1, 1);
  write_words({dib.substr(0, 30).c_str(), dib.substr(30).c_str()});
  std::vector<unsigned char> bytes = file_bytes("pict001.bmp");
  ASSERT_EQ(bytes.size(), 14u + 52u);
  const std::vector<unsigned char> header = {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 14), header);
  EXPECT_EQ(bytes[14], 0x28);
  EXPECT_EQ(bytes.back(), 0x00);
}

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
    opt_output_file = c.output;
    opt_picture_prefix = c.prefix;
    conversion_state.picture_number = 1;
    start_picture(7, 1, 1);
    std::string out = write_words({"00"});
    EXPECT_TRUE(fs::exists(c.file));
    EXPECT_EQ(out.substr(out.find("<img")), std::string("<img src=\"") + c.link + "\">");
    fs::remove(c.file);
  }
}

}  // namespace
