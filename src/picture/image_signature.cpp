#include "picture/image_signature.h"

#include <cstring>

namespace {

bool starts_with(const unsigned char* head, std::size_t length, const char* magic, std::size_t size) {
  return length >= size && std::memcmp(head, magic, size) == 0;
}

unsigned little16(const unsigned char* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }

}  // namespace

ImageSignature image_signature(const unsigned char* head, std::size_t length) {
  if (head == nullptr) return ImageSignature::unknown;
  if (starts_with(head, length, "\x89PNG\r\n\x1a\n", 8)) return ImageSignature::png;
  if (starts_with(head, length, "\xff\xd8\xff", 3)) return ImageSignature::jpeg;
  if (starts_with(head, length, "GIF87a", 6) || starts_with(head, length, "GIF89a", 6)) return ImageSignature::gif;
  if (starts_with(head, length, "II*\0", 4) || starts_with(head, length, "MM\0*", 4)) return ImageSignature::tiff;
  if (length >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
    return ImageSignature::webp;
  // A BMP file header: "BM", then the file size and two reserved words of zero.
  if (length >= 14 && head[0] == 'B' && head[1] == 'M' && little16(head + 6) == 0 && little16(head + 8) == 0)
    return ImageSignature::bmp;
  // An enhanced metafile begins with its header record (type 1) and " EMF" at offset 40.
  if (length >= 44 && little16(head) == 1 && head[2] == 0 && head[3] == 0 && std::memcmp(head + 40, " EMF", 4) == 0)
    return ImageSignature::emf;
  // A Windows metafile: the placeable header's key, or the standard header (memory or
  // disk metafile, nine words of header, version 1 or 3).
  if (starts_with(head, length, "\xd7\xcd\xc6\x9a", 4)) return ImageSignature::wmf;
  if (length >= 6 && (little16(head) == 1 || little16(head) == 2) && little16(head + 2) == 9 &&
      (little16(head + 4) == 0x100 || little16(head + 4) == 0x300))
    return ImageSignature::wmf;
  return ImageSignature::unknown;
}

const char* image_signature_extension(ImageSignature signature) {
  switch (signature) {
    case ImageSignature::png: return "png";
    case ImageSignature::jpeg: return "jpg";
    case ImageSignature::gif: return "gif";
    case ImageSignature::bmp: return "bmp";
    case ImageSignature::tiff: return "tif";
    case ImageSignature::webp: return "webp";
    case ImageSignature::emf: return "emf";
    case ImageSignature::wmf: return "wmf";
    case ImageSignature::unknown: break;
  }
  return nullptr;
}
