// Pictures: the \pict property words, the picture files and their image links.
#include "convert/picture.h"

#include "convert/conversion.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert/block.h"
#include "convert/handlers.h"
#include "convert/picture_file.h"
#include "convert/state.h"
#include "support/diag.h"
#include "convert/options.h"
#include "personality/output.h"
#include "convert/picture_show.h"
#include "convert/shape.h"
#include "picture/image_signature.h"

namespace {

enum PictureKind : int {
  kind_wmf = 1,
  kind_pict = 2,
  kind_pmm = 3,
  kind_bmp = 5,
  kind_jpg = 6,
  kind_png = 7,
  kind_emf = 8,
  kind_dib = 9,  // a device-independent bitmap: written with a BMP file header
};

constexpr std::size_t kBmpFileHeader = 14;

const char* picture_extension(int kind) {
  switch (kind) {
    case kind_wmf:
      return "wmf";
    case kind_pict:
      return "pict";
    case kind_pmm:
      return "pmm";
    case kind_jpg:
      return "jpg";
    case kind_png:
      return "png";
    case kind_emf:
      return "emf";
    default:
      return "bmp";  // \pict alone, and any kind no word selects
  }
}

const char* wmf_mapping_mode_name(std::int32_t mode) {
  static const char* const names[] = {"MM_TEXT",      "MM_LOMETRIC",  "MM_HIMETRIC",
                                      "MM_LOENGLISH", "MM_HIENGLISH", "MM_TWIPS",
                                      "MM_ISOTROPIC", "MM_ANISOTROPIC"};
  if (mode >= 1 && mode <= 8) return names[mode - 1];
  return "default:MM_TEXT";
}

// The format the picture's first bytes show, when the words that declared it may be wrong:
// a device-independent bitmap has no signature of its own (it gets a BMP file header).
ImageSignature head_signature(const ConversionState& s) {
  if (s.picture_kind == kind_dib) return ImageSignature::unknown;
  return image_signature(reinterpret_cast<const unsigned char*>(s.picture_head.data()), s.picture_head.size());
}

// Creates the picture's file under the next free number, named by what its first bytes
// show, else by the words that declared it. A bitmap's file begins with room for the BMP
// file header, which finish_picture fills in.
std::FILE* open_picture_file(Conversion& cv) {
  ConversionState& s = cv.state;
  ImageSignature signature = head_signature(s);
  s.picture_signature = static_cast<int>(signature);
  const char* extension = image_signature_extension(signature);
  std::FILE* file = create_picture_file(picture_prefix(cv), s.picture_number,
                                        extension != nullptr ? extension : picture_extension(s.picture_kind),
                                        s.picture_file_name);
  if (file == nullptr && !s.picture_failure_reported) {
    // Said once: the pictures that follow would fail the same way.
    const int error = errno;
    std::string message = "cannot create picture file '" + s.picture_file_name +
                          "': " + std::strerror(error) + "; pictures are not written";
    report_warning(cv.messages, message.c_str());
    s.picture_failure_reported = true;
  }
  s.picture_open_failed = file == nullptr;
  s.dib_head.clear();
  s.dib_length = 0;
  s.picture_is_dib = file != nullptr && s.picture_kind == kind_dib;
  if (s.picture_is_dib) {
    static const char room[kBmpFileHeader] = {};
    std::fwrite(room, 1, sizeof room, file);
  }
  return file;
}

std::uint32_t little_endian(const std::string& bytes, std::size_t offset, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// The BMP file header for a bitmap whose data (header, colour table, pixels) has
// dib_length bytes beginning with dib_head.
void write_bmp_file_header(Conversion& cv, std::FILE* file) {
  const ConversionState& s = cv.state;
  const std::string& head = s.dib_head;
  std::uint32_t info_size = head.size() >= 4 ? little_endian(head, 0, 4) : 0;
  std::uint32_t colours = 0;
  std::uint32_t masks = 0;
  if (info_size == 12 && head.size() >= 12) {  // the old core header: 3-byte colours
    std::uint32_t bits = little_endian(head, 10, 2);
    colours = bits <= 8 ? (1u << bits) * 3 : 0;
  } else if (info_size >= 40 && head.size() >= 36) {
    std::uint32_t bits = little_endian(head, 14, 2);
    std::uint32_t used = little_endian(head, 32, 4);
    if (used > (1u << 16)) used = 0;
    colours = (used != 0 ? used : bits <= 8 ? 1u << bits : 0) * 4;
    if (info_size == 40 && little_endian(head, 16, 4) == 3) masks = 12;  // BI_BITFIELDS
  }
  std::uint64_t total = kBmpFileHeader + s.dib_length;
  std::uint64_t offset = kBmpFileHeader + std::uint64_t{info_size} + colours + masks;
  unsigned char header[kBmpFileHeader] = {'B', 'M'};
  for (int i = 0; i < 4; ++i) {
    header[2 + i] = static_cast<unsigned char>(std::min<std::uint64_t>(total, UINT32_MAX) >> (8 * i));
    header[10 + i] = static_cast<unsigned char>(std::min<std::uint64_t>(offset, UINT32_MAX) >> (8 * i));
  }
  if (std::fseek(file, 0, SEEK_SET) == 0) std::fwrite(header, 1, sizeof header, file);
}

// The bytes of a picture go to its file; a bitmap's first bytes are kept for its header.
void write_picture_file_bytes(Conversion& cv, const unsigned char* bytes, std::size_t length, std::FILE* file) {
  ConversionState& s = cv.state;
  if (s.picture_is_dib) {
    if (s.dib_head.size() < 40)
      s.dib_head.append(reinterpret_cast<const char*>(bytes),
                        std::min<std::size_t>(length, 40 - s.dib_head.size()));
    s.dib_length += length;
  }
  // FNV-1a over the bytes: two pictures with the same digest and length are one picture.
  std::uint64_t digest = s.picture_digest;
  for (std::size_t i = 0; i < length; ++i) digest = (digest ^ bytes[i]) * 1099511628211ULL;
  s.picture_digest = digest;
  s.picture_length += length;
  if (length > 0) std::fwrite(bytes, 1, length, file);
}

// The picture's file is made once its first bytes show what it is (or at its end).
void open_with_head(Conversion& cv, std::FILE*& file) {
  ConversionState& s = cv.state;
  file = open_picture_file(cv);
  if (file != nullptr)
    write_picture_file_bytes(cv, reinterpret_cast<const unsigned char*>(s.picture_head.data()), s.picture_head.size(), file);
  std::string().swap(s.picture_head);
}

// Bytes of the picture being read: kept until there are enough to tell its format, then
// written to its file.
void take_picture_bytes(Conversion& cv, const unsigned char* bytes, std::size_t length, std::FILE*& file) {
  ConversionState& s = cv.state;
  s.picture_begun = true;
  if (s.picture_open_failed) return;
  if (file != nullptr) {
    write_picture_file_bytes(cv, bytes, length, file);
    return;
  }
  s.picture_head.append(reinterpret_cast<const char*>(bytes), length);
  if (s.picture_head.size() >= image_signature_bytes) open_with_head(cv, file);
}

int hex_digit_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  return c > '9' ? c - 'a' + 10 : c - '0';
}

// Decodes pairs of hexadecimal digits (an unpaired last digit is ignored) and takes the
// bytes in one block.
void write_decoded_bytes(Conversion& cv, const char* text, std::FILE*& file) {
  std::size_t pairs = std::strlen(text) / 2;
  std::vector<unsigned char> bytes(pairs);
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < pairs; ++i, in += 2)
    bytes[i] = static_cast<unsigned char>(hex_digit_value(in[0]) * 16 + hex_digit_value(in[1]));
  take_picture_bytes(cv, bytes.data(), pairs, file);
}


PictureFormat picture_format(int kind, ImageSignature signature) {
  switch (signature) {
    case ImageSignature::wmf: return PictureFormat::wmf;
    case ImageSignature::emf: return PictureFormat::emf;
    case ImageSignature::unknown: break;
    default: return PictureFormat::bitmap;
  }
  switch (kind) {
    case kind_wmf:
      return PictureFormat::wmf;
    case kind_emf:
      return PictureFormat::emf;
    case kind_pict:
    case kind_pmm:
      return PictureFormat::other_metafile;
    default:
      return PictureFormat::bitmap;
  }
}

void write_picture_comment(Conversion& cv) {
  const ConversionState& s = cv.state;
  if (!begin_comment(cv.output)) return;
  out_text(cv.output, "picture data found, ");
  if (s.wmf_mapping_name != nullptr) out_printf(cv.output, "WMF type is %s, ", s.wmf_mapping_name);
  out_printf(cv.output, "picture dimensions are %d by %d, depth %d", static_cast<int>(s.picture_width),
             static_cast<int>(s.picture_height), static_cast<int>(s.picture_depth));
  write_tag(cv.output, tag_comment_end);
}

}  // namespace

void write_picture_data(Conversion& cv, const char* text, std::FILE*& picture_file) {
  REQUIRE_PARAM(text, "convert");
  if (!cv.opt.nopict) cv.state.picture_begun = true;
  if (text[0] == ' ') return;
  write_picture_comment(cv);
  // The data is written whatever the size words say: many writers give only the
  // displayed size (\picwgoal), and the bytes are the picture all the same.
  if (!cv.opt.nopict) write_decoded_bytes(cv, text, picture_file);
}

void write_picture_bytes(Conversion& cv, const char* bytes, std::size_t length, std::FILE*& picture_file) {
  REQUIRE_PARAM(bytes, "convert");
  write_picture_comment(cv);
  if (!cv.opt.nopict) take_picture_bytes(cv, reinterpret_cast<const unsigned char*>(bytes), length, picture_file);
}

void finish_picture(Conversion& cv, std::FILE*& picture_file) {
  ConversionState& s = cv.state;
  if (picture_file == nullptr && s.picture_begun && !s.picture_open_failed) open_with_head(cv, picture_file);
  s.picture_begun = false;
  s.picture_open_failed = false;
  std::string().swap(s.picture_head);
  if (picture_file == nullptr) return;
  if (s.picture_is_dib)
    write_bmp_file_header(cv, picture_file);
  std::fclose(picture_file);
  picture_file = nullptr;
  // A shape that shows the same picture twice (its picture and the result of the object
  // in its text) shows it once: the second file goes, and its number is free again.
  if (shape_picture_shown_before(cv, s.picture_digest, s.picture_length)) {
    std::remove(s.picture_file_name.c_str());
    if (s.picture_number > 1) --s.picture_number;
    return;
  }
  paragraph_content(cv);
  PictureGeometry geometry = s.picture_geometry;
  geometry.width = s.picture_width;
  geometry.height = s.picture_height;
  show_picture(cv, s.picture_file_name, picture_format(s.picture_kind, static_cast<ImageSignature>(s.picture_signature)),
               geometry);
}

MIVRA_HANDLER(handle_pict) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  ConversionState& s = cv.state;
  s.in_picture = true;
  s.picture_width = 0;
  s.picture_height = 0;
  s.picture_kind = kind_bmp;
  s.picture_geometry = PictureGeometry();
  std::string().swap(s.picture_head);
  s.picture_begun = false;
  s.picture_open_failed = false;
  s.picture_signature = 0;
  s.picture_digest = 14695981039346656037ULL;
  s.picture_length = 0;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_wmetafile) {
  (void)w, (void)alignment;
  ConversionState& s = cv.state;
  s.picture_kind = kind_wmf;
  if (s.in_picture && has_param) s.wmf_mapping_name = wmf_mapping_mode_name(param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_macpict) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  cv.state.picture_kind = kind_pict;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pnmetafile) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  cv.state.picture_kind = kind_pmm;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_jpegblip) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  cv.state.picture_kind = kind_jpg;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pngblip) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  cv.state.picture_kind = kind_png;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_emfblip) {
  cv.state.picture_kind = kind_emf;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_dibitmap) {
  cv.state.picture_kind = kind_dib;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_picw) {
  (void)w, (void)alignment;
  if (cv.state.in_picture && has_param) cv.state.picture_width = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pich) {
  (void)w, (void)alignment;
  if (cv.state.in_picture && has_param) cv.state.picture_height = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_wbmbitspixel) {
  (void)w, (void)alignment;
  if (cv.state.in_picture && has_param) cv.state.picture_depth = param;
  return HandlerResult::go_on;
}

namespace {

// A size word of the picture being read.
void set_geometry(Conversion& cv, std::int32_t PictureGeometry::*field, bool has_param, std::int32_t param) {
  if (cv.state.in_picture && has_param) cv.state.picture_geometry.*field = param;
}

}  // namespace

MIVRA_HANDLER(handle_picwgoal) {
  set_geometry(cv, &PictureGeometry::goal_width, has_param, param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pichgoal) {
  set_geometry(cv, &PictureGeometry::goal_height, has_param, param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_picscalex) {
  set_geometry(cv, &PictureGeometry::scale_x, has_param, param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_picscaley) {
  set_geometry(cv, &PictureGeometry::scale_y, has_param, param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_piccropl) {
  set_geometry(cv, &PictureGeometry::crop_left, has_param, param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_piccropr) {
  set_geometry(cv, &PictureGeometry::crop_right, has_param, param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_piccropt) {
  set_geometry(cv, &PictureGeometry::crop_top, has_param, param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_piccropb) {
  set_geometry(cv, &PictureGeometry::crop_bottom, has_param, param);
  return HandlerResult::go_on;
}
