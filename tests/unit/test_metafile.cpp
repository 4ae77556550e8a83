// The pure parts of the metafile renderer: regions, numbers, bitmaps, and bounded work on
// damaged input. What a whole metafile draws is checked end to end by metafile_drawing.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metafile/canvas.h"
#include "metafile/dib.h"
#include "metafile/metafile.h"
#include "metafile/region.h"

namespace {

double area(const std::vector<Rect>& rects) {
  double total = 0;
  for (const Rect& r : rects) total += (r.x1 - r.x0) * (r.y1 - r.y0);
  return total;
}

TEST(MetafileRegion, CombinesAsTheDeviceDoes) {
  const std::vector<Rect> a{{0, 0, 10, 10}}, b{{5, 5, 15, 15}};
  struct Case {
    RegionOp op;
    double area;
  };
  const Case cases[] = {{RegionOp::intersect, 25}, {RegionOp::unite, 175}, {RegionOp::exclusive_or, 150},
                        {RegionOp::subtract, 75}, {RegionOp::copy, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    std::size_t work = 0;
    const std::vector<Rect> result = combine_regions(a, b, c.op, work);
    EXPECT_DOUBLE_EQ(area(result), c.area);
    for (std::size_t i = 0; i < result.size(); ++i)  // disjoint
      for (std::size_t j = i + 1; j < result.size(); ++j)
        EXPECT_TRUE(result[i].x1 <= result[j].x0 || result[j].x1 <= result[i].x0 || result[i].y1 <= result[j].y0 ||
                    result[j].y1 <= result[i].y0);
  }
  // Rows of equal spans join: a square less a band across it is two rectangles.
  std::size_t work = 0;
  EXPECT_EQ(combine_regions({{0, 0, 10, 10}}, {{-1, 4, 11, 6}}, RegionOp::subtract, work).size(), 2u);
  // A set past the limit is taken as its box, so that the work stays small.
  std::vector<Rect> many;
  for (int i = 0; i < 1000; ++i) many.push_back(Rect{i * 2.0, 0, i * 2.0 + 1, 1});
  work = 0;
  EXPECT_EQ(combine_regions(many, many, RegionOp::intersect, work).size(), 1u);
  EXPECT_LT(work, 100u);
}

TEST(MetafileCanvas, NumbersAsSvgWritesThem) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"}, {-0.001, "0"}, {1.5, "1.5"}, {-2.25, "-2.25"}, {1.006, "1.01"}, {12345678.9, "12345678.9"},
      {1e300, "1000000000"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(svg_number(value), text) << value;
  EXPECT_EQ(svg_fine_number(0.0123456), "0.012346");
  EXPECT_EQ(svg_fine_number(-1), "-1");
}

// A bitmap's header (40 bytes) with a colour table.
std::string info_header(int width, int height, int bits, int compression, std::vector<unsigned> table) {
  std::string h(40, '\0');
  auto put = [&](std::size_t at, unsigned value, int size) {
    for (int k = 0; k < size; ++k) h[at + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k));
  };
  put(0, 40, 4);
  put(4, static_cast<unsigned>(width), 4);
  put(8, static_cast<unsigned>(height), 4);
  put(12, 1, 2);
  put(14, static_cast<unsigned>(bits), 2);
  put(16, static_cast<unsigned>(compression), 4);
  put(32, static_cast<unsigned>(table.size()), 4);
  for (unsigned c : table)
    for (int k = 0; k < 4; ++k) h += static_cast<char>(c >> (8 * k));
  return h;
}

Bitmap decode(const std::string& info, const std::string& bits, bool& ok) {
  DibOptions options;
  options.pixel_limit = 1 << 20;
  Bitmap bitmap;
  ok = decode_dib(Bytes{reinterpret_cast<const unsigned char*>(info.data()), info.size()},
                  Bytes{reinterpret_cast<const unsigned char*>(bits.data()), bits.size()}, options, bitmap);
  return bitmap;
}

std::vector<unsigned> pixel(const Bitmap& b, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)) * 4;
  return {b.pixels.rgba[at], b.pixels.rgba[at + 1], b.pixels.rgba[at + 2], b.pixels.rgba[at + 3]};
}

TEST(MetafileBitmap, RunLengthRowsKeepWhatTheySkipTransparent) {
  // 4 by 2, bottom-up, table blue, green, red: two red at the bottom, a move of one right
  // and one up, one green, the end.
  const std::string info = info_header(4, 2, 8, 1, {0x0000FF, 0x00FF00, 0xFF0000});
  const std::string rle8("\x02\x02\x00\x02\x01\x01\x01\x01\x00\x01", 10);
  bool ok = false;
  Bitmap b = decode(info, rle8, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pixel(b, 1, 1), (std::vector<unsigned>{255, 0, 0, 255}));  // bottom row, top-down y 1
  EXPECT_EQ(pixel(b, 2, 1)[3], 0u);                                      // skipped by the move
  EXPECT_EQ(pixel(b, 0, 0)[3], 0u);
  EXPECT_EQ(pixel(b, 3, 0), (std::vector<unsigned>{0, 255, 0, 255}));
}

TEST(MetafileBitmap, HeadersDepthsAndLimits) {
  bool ok = false;
  // 16 bits with 5-6-5 fields: one pure green pixel (row padded to 4 bytes).
  std::string info = info_header(1, 1, 16, 3, {});
  info += std::string("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
  Bitmap b = decode(info, std::string("\xE0\x07\x00\x00", 4), ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pixel(b, 0, 0), (std::vector<unsigned>{0, 255, 0, 255}));
  // A core header (12 bytes) with a table of triples.
  std::string core("\x0C\x00\x00\x00\x01\x00\x01\x00\x01\x00\x01\x00", 12);
  core += std::string("\x00\x00\x00\x10\x20\x30", 6);
  b = decode(core, std::string("\x80\x00\x00\x00", 4), ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(pixel(b, 0, 0), (std::vector<unsigned>{0x30, 0x20, 0x10, 255}));
  // Rows missing from uncompressed data, an unknown depth, and a size past the limit.
  decode(info_header(8, 8, 24, 0, {}), std::string(3, '\0'), ok);
  EXPECT_FALSE(ok);
  decode(info_header(1, 1, 7, 0, {}), std::string(4, '\0'), ok);
  EXPECT_FALSE(ok);
  decode(info_header(65536, 65536, 8, 1, {}), std::string(4, '\0'), ok);
  EXPECT_FALSE(ok);
}

TEST(MetafileSvg, DamagedMetafilesEndInARefusalOrAPicture) {
  // A small WMF (a window and a polygon), then every prefix of it and bytes flipped.
  const unsigned char wmf[] = {1, 0, 9, 0, 0, 3, 0x1B, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0,
                               5, 0, 0, 0, 0x0B, 2, 0, 0, 0, 0,  // window origin 0, 0
                               5, 0, 0, 0, 0x0C, 2, 100, 0, 100, 0,  // window extent 100, 100
                               10, 0, 0, 0, 0x24, 3, 3, 0, 0, 0, 0, 0, 100, 0, 0, 0, 50, 0, 100, 0,  // polygon
                               3, 0, 0, 0, 0, 0};
  std::string svg;
  ASSERT_TRUE(metafile_to_svg(wmf, sizeof wmf, MetafileKind::wmf, {}, svg));
  EXPECT_NE(svg.find("<path d=\"M0 0L100 0L50 100Z\""), std::string::npos) << svg;
  for (std::size_t n = 0; n < sizeof wmf; ++n) {
    std::vector<unsigned char> prefix(wmf, wmf + n);
    metafile_to_svg(prefix.data(), prefix.size(), MetafileKind::wmf, {}, svg);
    metafile_to_svg(prefix.data(), prefix.size(), MetafileKind::emf, {}, svg);
  }
  for (std::size_t at = 0; at < sizeof wmf; ++at) {
    std::vector<unsigned char> damaged(wmf, wmf + sizeof wmf);
    damaged[at] ^= 0xFF;
    metafile_to_svg(damaged.data(), damaged.size(), MetafileKind::wmf, {}, svg);
  }
  EXPECT_FALSE(metafile_to_svg(nullptr, 0, MetafileKind::emf, {}, svg));
  EXPECT_EQ(svg, "");
}

}  // namespace
