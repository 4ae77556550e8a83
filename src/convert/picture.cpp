// Pictures: the \pict property words, the picture files and their image links.
#include "convert/picture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/handlers.h"
#include "convert/state.h"
#include "driver/diag.h"
#include "driver/options.h"
#include "personality/output.h"

namespace {

enum PictureKind : int {
  kind_wmf = 1,
  kind_pict = 2,
  kind_pmm = 3,
  kind_bmp = 5,
  kind_jpg = 6,
  kind_png = 7,
};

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

// Takes the next picture number and makes the file name from it; the name holds only
// the number and a fixed extension.
void next_picture_file_name() {
  ConversionState& s = conversion_state;
  char name[48];
  std::snprintf(name, sizeof name, "pict%03lld.%s", static_cast<long long>(s.picture_number),
                picture_extension(s.picture_kind));
  s.picture_file_name = name;
  if (s.picture_number < INT32_MAX) ++s.picture_number;
}

int hex_digit_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  return c > '9' ? c - 'a' + 10 : c - '0';
}

// Decodes pairs of hexadecimal digits (an unpaired last digit is ignored) and writes the
// bytes to the file in one block.
void write_decoded_bytes(const char* text, std::FILE* file) {
  std::size_t pairs = std::strlen(text) / 2;
  std::vector<unsigned char> bytes(pairs);
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < pairs; ++i, in += 2)
    bytes[i] = static_cast<unsigned char>(hex_digit_value(in[0]) * 16 + hex_digit_value(in[1]));
  if (pairs > 0) std::fwrite(bytes.data(), 1, pairs, file);
}

void write_picture_comment() {
  const ConversionState& s = conversion_state;
  if (!begin_comment()) return;
  out_text("picture data found, ");
  if (s.wmf_mapping_name != nullptr) out_printf("WMF type is %s, ", s.wmf_mapping_name);
  out_printf("picture dimensions are %d by %d, depth %d", static_cast<int>(s.picture_width),
             static_cast<int>(s.picture_height), static_cast<int>(s.picture_depth));
  write_tag(tag_comment_end);
}

}  // namespace

void write_picture_data(const char* text, std::FILE*& picture_file) {
  REQUIRE_PARAM(text, "convert");
  ConversionState& s = conversion_state;
  if (picture_file == nullptr && !opt_nopict) {
    next_picture_file_name();
    picture_file = std::fopen(s.picture_file_name.c_str(), "wb");
  }
  if (text[0] == ' ') return;
  write_picture_comment();
  if (s.picture_width != 0 && s.picture_height != 0 && s.picture_depth != 0 &&
      picture_file != nullptr)
    write_decoded_bytes(text, picture_file);
}

void finish_picture(std::FILE*& picture_file) {
  if (picture_file == nullptr) return;
  std::fclose(picture_file);
  picture_file = nullptr;
  write_tag(tag_imagelink_begin);
  out_text(conversion_state.picture_file_name.c_str());
  write_tag(tag_imagelink_end);
}

MIVRA_HANDLER(handle_pict) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  ConversionState& s = conversion_state;
  s.in_picture = true;
  s.picture_width = 0;
  s.picture_height = 0;
  s.picture_kind = kind_bmp;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_wmetafile) {
  (void)w, (void)alignment;
  ConversionState& s = conversion_state;
  s.picture_kind = kind_wmf;
  if (s.in_picture && has_param) s.wmf_mapping_name = wmf_mapping_mode_name(param);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_macpict) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  conversion_state.picture_kind = kind_pict;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pnmetafile) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  conversion_state.picture_kind = kind_pmm;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_jpegblip) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  conversion_state.picture_kind = kind_jpg;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pngblip) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  conversion_state.picture_kind = kind_png;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_picw) {
  (void)w, (void)alignment;
  if (conversion_state.in_picture && has_param) conversion_state.picture_width = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pich) {
  (void)w, (void)alignment;
  if (conversion_state.in_picture && has_param) conversion_state.picture_height = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_wbmbitspixel) {
  (void)w, (void)alignment;
  if (conversion_state.in_picture && has_param) conversion_state.picture_depth = param;
  return HandlerResult::go_on;
}
