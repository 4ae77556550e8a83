// The parts behind picture output: displayed sizes, bitmap headers, SVG frames and the
// child processes that run programs on hostile data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "picture/image_size.h"
#include "picture/isolated_run.h"
#include "picture/picture_geometry.h"
#include "picture/svg_frame.h"

namespace {

// Each case fills a PictureGeometry, the metafile flag and the size read from the file, and
// expects the DisplayBox fields in the order noted on expected. In the metafile case, 2540 by 1270
// in hundredths of a millimetre is 1 by 0.5 inch, and the expected 96 by 48 matches 96 units per
// inch.
TEST(PictureGeometry, GoalSizeScaleNaturalSizeAndCropping) {
  struct Case {
    const char* what;
    PictureGeometry g;
    bool metafile;
    long file_width, file_height;
    DisplayBox expected;  // width, height, image width, image height, left, top
  };
  const Case cases[] = {
      {"goal size, scaled", {100, 50, 1500, 750, 50, 200}, false, 0, 0, {50, 100, 50, 100, 0, 0}},
      {"bitmap pixels", {100, 50, 0, 0, 100, 100}, false, 7, 7, {100, 50, 100, 50, 0, 0}},
      {"metafile 0.01 mm", {2540, 1270, 0, 0, 100, 100}, true, 0, 0, {96, 48, 96, 48, 0, 0}},
      {"file's own size", {}, false, 30, 20, {30, 20, 30, 20, 0, 0}},
      {"zero scale is 100 %", {0, 0, 300, 300, 0, -5}, false, 0, 0, {20, 20, 20, 20, 0, 0}},
      {"cropped", {0, 0, 1500, 1500, 100, 100, 150, 300, 75, 0}, false, 0, 0,
       {70, 95, 100, 100, -10, -5}},
      {"negative crop adds room", {0, 0, 1500, 1500, 200, 100, -150, -150, 0, 0}, false, 0, 0,
       {240, 100, 200, 100, 20, 0}},
      {"cropped away shows it whole", {0, 0, 1500, 1500, 100, 100, 1500, 0, 0, 0}, false, 0, 0,
       {100, 100, 100, 100, 0, 0}},
      {"huge words stay in range", {0, 0, INT32_MAX, INT32_MAX, INT32_MAX, 100}, false, 0, 0,
       {1000000, 1000000, 1000000, 1000000, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayBox box;
    // The assert returns from the whole test, so a case that finds no box stops the run instead of
    // comparing an unset box.
    ASSERT_TRUE(picture_display_box(c.g, c.metafile, c.file_width, c.file_height, box));
    EXPECT_EQ(box.width, c.expected.width);
    EXPECT_EQ(box.height, c.expected.height);
    EXPECT_EQ(box.image_width, c.expected.image_width);
    EXPECT_EQ(box.image_height, c.expected.image_height);
    EXPECT_EQ(box.left, c.expected.left);
    EXPECT_EQ(box.top, c.expected.top);
  }
  DisplayBox box;
  // Both calls must fail: an empty geometry with no file size, and a metafile whose geometry
  // leaves one side zero.
  EXPECT_FALSE(picture_display_box(PictureGeometry{}, false, 0, 0, box));
  EXPECT_FALSE(picture_display_box(PictureGeometry{0, 0, 1500, 0}, true, 0, 0, box));
}

// fmemopen is POSIX and lets image_pixel_size read a string as if it were a file. It takes a
// non-const buffer, hence the cast; the "rb" mode keeps the bytes unwritten. The result is
// returned through found, and the size is whatever image_pixel_size left in it.
PixelSize size_of(const std::string& bytes, bool* found) {
  std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  PixelSize size;
  *found = image_pixel_size(file, size);
  std::fclose(file);
  return size;
}

TEST(ImagePixelSize, HeadersOfEachFormat) {
  struct Case {
    const char* what;
    std::string bytes;
    long width, height;  // 0: no size found
  };
  // Cut to 20 bytes, this header ends before the size fields, which gives the "png without size"
  // case.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                          std::string("\0\0\x01\x2c\0\0\0\x20", 8) + std::string(8, '\0');
  // A JPEG whose frame comes after an application segment of 300 bytes.
  std::string jpeg = std::string("\xFF\xD8\xFF\xE1\x01\x2C", 6) + std::string(298, '\xFF') +
                     std::string("\xFF\xC0\x00\x11\x08\x00\x40\x00\x60\x03", 10);
  const Case cases[] = {
      {"png", png, 300, 32},
      {"gif", std::string("GIF89a\x10\x00\x08\x00", 10) + std::string(8, '\0'), 16, 8},
      {"bmp, rows upward", std::string("BM", 2) + std::string(12, '\0') +
                               std::string("\x28\0\0\0\x05\0\0\0\xFD\xFF\xFF\xFF", 12), 5, 3},
      {"jpeg", jpeg, 96, 64},
      {"jpeg cut short", jpeg.substr(0, 200), 0, 0},
      {"png without size", png.substr(0, 20), 0, 0},
      {"wmf", std::string("\x01\x00\x09\x00\x00\x03", 6) + std::string(30, '\0'), 0, 0},
  };
  // found must be true exactly when a width is expected. A case expecting 0 therefore also checks
  // that the size stays at zero when the header is cut short or the format, as with wmf here,
  // gives no pixel size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool found = false;
    PixelSize size = size_of(c.bytes, &found);
    EXPECT_EQ(found, c.width != 0);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

TEST(SvgFrame, LibraryOutputGetsNamespacesViewBoxAndTheDisplayedSize) {
  // As the WMF library writes it: a doctype, no namespace, an xlink attribute.
  const std::string svg =
      "<?xml version=\"1.0\" standalone=\"no\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20001102//EN\"\n"
      "\"http://www.w3.org/TR/2000/CR-SVG-20001102/DTD/svg-20001102.dtd\">\n"
      "<svg width=\"68\" height=\"34\"\n\txmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\">\n"
      "<text>caf\xE9 \x01ok \xC3\xA9</text><image xlink:href=\"data:,\"/></svg>\n";
  std::string framed;
  SvgSize own;
  // own receives the document's own width and height. framed is the rewritten document, shown at
  // the asked 120 by 60.
  ASSERT_TRUE(frame_svg(svg, 120, 60, framed, own));
  EXPECT_EQ(own.width, 68);
  EXPECT_EQ(own.height, 34);
  const std::string root =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "version=\"1.1\" width=\"120\" height=\"60\" viewBox=\"0 0 68 34\" preserveAspectRatio=\"none\" "
      "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\">";
  // Only the start is compared. The doctype is dropped, the standard and xlink namespaces are
  // added, the viewBox takes the own size, preserveAspectRatio="none" stretches it to the asked
  // size, and the library's sodipodi namespace is kept last.
  EXPECT_EQ(framed.substr(0, root.size()), root);
  // A byte that is no UTF-8 character and a control character become U+FFFD.
  EXPECT_NE(framed.find("<text>caf\xEF\xBF\xBD \xEF\xBF\xBDok \xC3\xA9</text>"), std::string::npos)
      << framed;

  // Text the library left unescaped; references, CDATA and markup stay as they are.
  ASSERT_TRUE(frame_svg("<svg width=\"1\" height=\"1\"><text x=\"1\"\n\t>Nixon & Gruber <1988></text>"
                        "<text>&amp; &#38; <![CDATA[a & <b>]]></text><g id=\"a&b\"/></svg>",
                        0, 0, framed, own));
  // A bare & or < is escaped in text and in attribute values, while > is left as it is.
  EXPECT_NE(framed.find("<text x=\"1\"\n\t>Nixon &amp; Gruber &lt;1988></text><text>&amp; &#38; "
                        "<![CDATA[a & <b>]]></text><g id=\"a&amp;b\"/></svg>"),
            std::string::npos)
      << framed;

  // A viewBox of its own is kept, and so is the size when none is asked for.
  ASSERT_TRUE(frame_svg("<svg width=\"10pt\" height=\"5pt\" viewBox=\"1 2 30 15\"></svg>", 0, 0,
                        framed, own));
  // Point sizes become pixels at 96/72: 10pt gives 13.33 and 5pt gives 6.667.
  EXPECT_NE(framed.find("width=\"13.33\" height=\"6.667\" viewBox=\"1 2 30 15\""), std::string::npos)
      << framed;
  // The own width comes from the viewBox (30), not from the 10pt width.
  EXPECT_EQ(own.width, 30);

  // The cases cover no text, no size, an svg that is not the root, a zero width, an unclosed tag
  // and unquoted attributes; every one must be rejected.
  for (const char* bad : {"", "<svg/>", "<g><svg width=\"1\" height=\"1\"></svg></g>",
                          "<svg width=\"0\" height=\"4\"></svg>", "<svg width=\"5\" height=\"5\"",
                          "<svg width=5 height=5></svg>"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(frame_svg(bad, 10, 10, framed, own));
  }
}

// Programs are named without a path and looked up with find_program. The result is true only when
// the child exits with success, so a failing exit and a program that cannot be found both give
// false.
TEST(IsolatedRun, ProgramsRunByNameWithTheirStatus) {
  IsolationLimits limits;
  limits.seconds = 5;
  if (find_program("true").empty()) GTEST_SKIP() << "no true program in PATH";
  const char* ok[] = {"true", nullptr};
  const char* fails[] = {"false", nullptr};
  const char* missing[] = {"mivra-no-such-program", nullptr};
  EXPECT_TRUE(run_program_isolated(ok, limits));
  EXPECT_FALSE(run_program_isolated(fails, limits));
  EXPECT_FALSE(run_program_isolated(missing, limits));
}

TEST(IsolatedRun, TheChildGetsItsEnvironmentAndItsProcessorTime) {
  if (find_program("sh").empty()) GTEST_SKIP() << "no sh in PATH";
  IsolationLimits limits;
  limits.environment = {"MIVRA_CHILD_TEST=7"};
  const char* reads[] = {"sh", "-c", "test \"$MIVRA_CHILD_TEST\" = 7", nullptr};
  EXPECT_TRUE(run_program_isolated(reads, limits));
  limits.environment.clear();
  // With the list cleared the test command fails, so the variable the first run saw came from
  // limits.environment.
  EXPECT_FALSE(run_program_isolated(reads, limits));
  // A child that only computes is stopped by its processor time, long before the clock's limit.
  limits.cpu_seconds = 1;
  // The loop uses only the shell builtin and never ends by itself, so only a limit can stop it.
  const char* spins[] = {"sh", "-c", "while :; do :; done", nullptr};
  EXPECT_FALSE(run_program_isolated(spins, limits));
}

}  // namespace
