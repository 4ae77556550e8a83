// PNG: a header, one compressed data chunk of filtered rows, an end chunk. Each row takes
// the filter (none, sub, up, average or Paeth) whose output has the smallest sum of
// magnitudes.
#include "metafile/png.h"

#include <cstdlib>

#include "metafile/deflate.h"

namespace {

void put_u32(std::string& out, std::uint32_t v) {
  // Most significant byte first, as PNG stores integers.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put_chunk(std::string& out, const char* type, const std::string& body) {
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  std::string typed(type, 4);
  typed += body;
  out += typed;
  // The CRC covers the chunk type and body but not the length.
  put_u32(out, crc32_update(0, reinterpret_cast<const unsigned char*>(typed.data()), typed.size()));
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a, then b, which is the order the PNG Paeth predictor requires.
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

}  // namespace

std::string encode_png(const Pixels& pixels) {
  const std::size_t w = static_cast<std::size_t>(pixels.width), h = static_cast<std::size_t>(pixels.height);
  bool opaque = true;
  // When every alpha byte is 255, the image is written as RGB and the alpha channel is dropped.
  for (std::size_t i = 3; i < pixels.rgba.size(); i += 4) opaque = opaque && pixels.rgba[i] == 255;
  const std::size_t channels = opaque ? 3 : 4, stride = w * channels;
  std::vector<std::uint8_t> raw(h * stride);
  for (std::size_t i = 0, o = 0; i < w * h; ++i)
    for (std::size_t k = 0; k < channels; ++k) raw[o++] = pixels.rgba[i * 4 + k];
  std::string filtered;
  filtered.reserve(h * (stride + 1));
  std::vector<std::uint8_t> candidate(stride), best(stride);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = raw.data() + y * stride;
    const std::uint8_t* above = y > 0 ? row - stride : nullptr;
    long best_cost = -1;
    int best_filter = 0;
    for (int filter = 0; filter < 5; ++filter) {
      long cost = 0;
      for (std::size_t x = 0; x < stride; ++x) {
        // Left, up and upper-left neighbours outside the image count as 0. On the first row this
        // makes the up filter equal to none.
        const int a = x >= channels ? row[x - channels] : 0;
        const int b = above != nullptr ? above[x] : 0;
        const int c = above != nullptr && x >= channels ? above[x - channels] : 0;
        int predicted = 0;
        if (filter == 1) predicted = a;
        if (filter == 2) predicted = b;
        if (filter == 3) predicted = (a + b) / 2;
        if (filter == 4) predicted = paeth(a, b, c);
        // The difference wraps modulo 256, as the filter types define.
        const auto value = static_cast<std::uint8_t>(row[x] - predicted);
        candidate[x] = value;
        // Bytes are costed as signed: 250 counts as 6, so small negative differences cost little.
        cost += value < 128 ? value : 256 - value;
      }
      // Strict less-than keeps the earlier filter on a tie. Swapping keeps the winning row in
      // best, while candidate is overwritten by the next filter.
      if (best_cost < 0 || cost < best_cost) {
        best_cost = cost;
        best_filter = filter;
        best.swap(candidate);
      }
    }
    filtered.push_back(static_cast<char>(best_filter));
    filtered.append(reinterpret_cast<const char*>(best.data()), stride);
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(w));
  put_u32(header, static_cast<std::uint32_t>(h));
  header.push_back(8);                             // bit depth
  // Colour type 2 is RGB and 6 is RGBA, both at 8 bits per channel.
  header.push_back(static_cast<char>(opaque ? 2 : 6));  // colour type
  header.append(3, '\0');                          // compression, filter, interlace
  put_chunk(png, "IHDR", header);
  std::string data;
  zlib_compress(reinterpret_cast<const unsigned char*>(filtered.data()), filtered.size(), data);
  put_chunk(png, "IDAT", data);
  put_chunk(png, "IEND", std::string());
  return png;
}

std::string base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 |
                            static_cast<std::uint8_t>(bytes[i + 1]) << 8 | static_cast<std::uint8_t>(bytes[i + 2]);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  // One or two leftover bytes give two or three digits, padded to four with '='. For example, "M"
  // encodes as "TQ==".
  if (i < bytes.size()) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}
