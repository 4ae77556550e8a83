// Bitmap headers: PNG IHDR, JPEG start-of-frame segments, GIF screen, BMP info header.
#include "picture/image_size.h"

#include <cstdint>
#include <cstring>

namespace {

std::uint32_t big_endian(const unsigned char* p, int size) {
  std::uint32_t value = 0;
  // For the bytes 01 02 this gives 0x0102 (258), and little_endian gives 0x0201 (513).
  for (int i = 0; i < size; ++i) value = value << 8 | p[i];
  return value;
}

std::uint32_t little_endian(const unsigned char* p, int size) {
  std::uint32_t value = 0;
  for (int i = size; i-- > 0;) value = value << 8 | p[i];
  return value;
}

bool set(PixelSize& size, std::int64_t width, std::int64_t height) {
  // A zero or negative dimension means no size, so the call returns false and size stays cleared.
  if (width <= 0 || height <= 0) return false;
  size.width = width;
  size.height = height;
  return true;
}

// Walks the segments of a JPEG file to its first start-of-frame segment.
bool jpeg_size(std::FILE* file, PixelSize& size) {
  // This skips the FF D8 start-of-image marker, which the caller has already matched.
  if (std::fseek(file, 2, SEEK_SET) != 0) return false;
  for (;;) {  // each turn moves forward in the file, so the walk ends with it
    int c = std::fgetc(file);
    if (c == EOF) return false;
    if (c != 0xFF) continue;
    int marker;
    // Fill bytes of 0xFF before a marker are skipped.
    do marker = std::fgetc(file);
    while (marker == 0xFF);
    if (marker == EOF) return false;
    // Start-of-image, TEM and restart markers have no length field, so the scan goes on.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    unsigned char head[7];
    if (std::fread(head, 1, 2, file) != 2) return false;
    std::uint32_t length = big_endian(head, 2);
    if (length < 2) return false;
    // These are the start-of-frame markers C0 to CF, leaving out C4, C8 and CC.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      if (std::fread(head, 1, 5, file) != 5) return false;
      // After the length come the precision byte, the height at head+1 and the width at head+3,
      // each big-endian.
      return set(size, big_endian(head + 3, 2), big_endian(head + 1, 2));
    }
    // The length counts its own two bytes, which have already been read.
    if (std::fseek(file, static_cast<long>(length) - 2, SEEK_CUR) != 0) return false;
  }
}

}  // namespace

bool image_pixel_size(std::FILE* file, PixelSize& size) {
  size = {};
  unsigned char head[32] = {};
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) return false;
  std::size_t got = std::fread(head, 1, sizeof head, file);
  // PNG stores the IHDR width at offset 16 and the height at offset 20, both big-endian.
  if (got >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 &&
      std::memcmp(head + 12, "IHDR", 4) == 0)
    return set(size, big_endian(head + 16, 4), big_endian(head + 20, 4));
  if (got >= 10 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
    return set(size, little_endian(head + 6, 2), little_endian(head + 8, 2));
  if (got >= 26 && head[0] == 'B' && head[1] == 'M') {
    std::uint32_t info = little_endian(head + 14, 4);
    // A 12-byte core header holds 16-bit width and height fields.
    if (info == 12) return set(size, little_endian(head + 18, 2), little_endian(head + 20, 2));
    auto height = static_cast<std::int32_t>(little_endian(head + 22, 4));
    // A negative height marks a top-down bitmap, so its magnitude is the row count; widening to 64
    // bits keeps INT32_MIN from overflowing.
    std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    return set(size, static_cast<std::int32_t>(little_endian(head + 18, 4)), rows);
  }
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return jpeg_size(file, size);
  return false;
}
