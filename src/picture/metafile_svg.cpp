// Metafiles to SVG through the WMF and EMF libraries, when the build found them.
#include "picture/metafile_svg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef MIVRA_HAVE_LIBWMF
#include <libwmf/api.h>
#include <libwmf/font.h>
#include <libwmf/svg.h>
#endif
#ifdef MIVRA_HAVE_EMF2SVG
#include <emf2svg.h>
#endif

#ifdef MIVRA_HAVE_LIBWMF
namespace {

// Text is drawn by the viewer of the SVG: the metafile's fonts need no files here, only a
// generic family by the font's pitch and family bits, and a rough width for alignment.
// The three families, kept by the conversion for its library handle (api->user_data).
struct GenericFonts {
  wmfIPAFont serif = {const_cast<char*>("serif"), nullptr};
  wmfIPAFont sans = {const_cast<char*>("sans-serif"), nullptr};
  wmfIPAFont mono = {const_cast<char*>("monospace"), nullptr};
};

void map_font(wmfAPI* api, wmfFont* font) {
  auto* fonts = static_cast<GenericFonts*>(api->user_data);
  const unsigned family = font->lfPitchAndFamily & 0xf0u;
  if ((font->lfPitchAndFamily & 3u) == 1u || family == 0x30u)
    font->user_data = &fonts->mono;
  else if (family == 0x10u)
    font->user_data = &fonts->serif;
  else
    font->user_data = &fonts->sans;
}

float string_width(wmfAPI*, wmfFont*, char* text) {
  return 0.5f * static_cast<float>(text != nullptr ? std::strlen(text) : 0);
}

int append_text(char* text, void* context) {
  static_cast<std::string*>(context)->append(text);
  return 0;
}

int restart_text(void* context) {
  static_cast<std::string*>(context)->clear();
  return 0;
}

std::int32_t signed_word(const unsigned char* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

std::uint32_t double_word(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool set_rectangle(double x0, double y0, double x1, double y1, wmfD_Rect& box) {
  if (x0 == x1 || y0 == y1) return false;
  box.TL.x = static_cast<float>(std::min(x0, x1));
  box.TL.y = static_cast<float>(std::min(y0, y1));
  box.BR.x = static_cast<float>(std::max(x0, x1));
  box.BR.y = static_cast<float>(std::max(y0, y1));
  return true;
}

// The picture's frame as its writer set it: the placeable header's box, else the first
// window origin and extent records. A word processor shows that whole frame, margins
// included, where the library's scan finds only the box around what is drawn.
bool wmf_frame(const unsigned char* data, std::size_t size, wmfD_Rect& box) {
  if (size >= 22 && double_word(data) == 0x9AC6CDD7u)
    return set_rectangle(signed_word(data + 6), signed_word(data + 8), signed_word(data + 10),
                         signed_word(data + 12), box);
  if (size < 18) return false;
  std::size_t at = static_cast<std::size_t>(data[2] | data[3] << 8) * 2;  // header words
  bool have_origin = false, have_extent = false;
  std::int32_t origin_x = 0, origin_y = 0, extent_x = 0, extent_y = 0;
  while (at + 6 <= size && !(have_origin && have_extent)) {  // each record moves forward
    const std::uint64_t words = double_word(data + at);
    const unsigned function = data[at + 4] | data[at + 5] << 8;
    if (words < 3 || function == 0 || words * 2 > size - at) break;
    if (words >= 5 && (function == 0x020B || function == 0x020C)) {
      const std::int32_t y = signed_word(data + at + 6), x = signed_word(data + at + 8);
      if (function == 0x020B && !have_origin) {
        origin_x = x, origin_y = y, have_origin = true;
      } else if (function == 0x020C && !have_extent) {
        extent_x = x, extent_y = y, have_extent = true;
      }
    }
    at += static_cast<std::size_t>(words * 2);
  }
  return have_extent &&
         set_rectangle(origin_x, origin_y, origin_x + extent_x, origin_y + extent_y, box);
}

// Whether what is drawn lies within the frame, give or take a tenth of its size (pen
// widths reach past it). A drawing far outside its frame is shown whole instead: the
// library's idea of the frame's units is then not the writer's.
bool drawn_within(const wmfD_Rect& drawn, const wmfD_Rect& frame) {
  const float slack_x = (frame.BR.x - frame.TL.x) / 10, slack_y = (frame.BR.y - frame.TL.y) / 10;
  return drawn.TL.x >= frame.TL.x - slack_x && drawn.BR.x <= frame.BR.x + slack_x &&
         drawn.TL.y >= frame.TL.y - slack_y && drawn.BR.y <= frame.BR.y + slack_y &&
         drawn.BR.x > drawn.TL.x && drawn.BR.y > drawn.TL.y;
}

}  // namespace

bool wmf_svg_available() { return true; }

bool wmf_to_svg(const unsigned char* data, std::size_t size, std::string& svg) {
  svg.clear();
  wmfAPI_Options options = {};
  options.function = wmf_svg_function;
  unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR |
                        WMF_OPT_NO_DEBUG;
  wmfAPI* api = nullptr;
  if (wmf_api_create(&api, flags, &options) != wmf_E_None) return false;
  GenericFonts generic;
  api->user_data = &generic;
  auto* fonts = static_cast<wmfFontData*>(api->font_data);
  fonts->map = map_font;
  fonts->stringwidth = string_width;
  std::vector<unsigned char> copy(data, data + size);
  bool ok = wmf_mem_open(api, copy.data(), static_cast<long>(copy.size())) == wmf_E_None;
  wmfD_Rect box = {};
  if (ok) ok = wmf_scan(api, 0, &box) == wmf_E_None;
  wmfD_Rect frame;
  if (ok && wmf_frame(data, size, frame) && drawn_within(box, frame)) box = frame;
  float width = 0, height = 0;
  if (ok) ok = wmf_size(api, &width, &height) == wmf_E_None;
  wmfStream stream = {&svg, append_text, restart_text};
  if (ok) {
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = &stream;
    device->bbox = box;
    device->Description = const_cast<char*>("");
    unsigned int w = 0, h = 0;
    wmf_display_size(api, &w, &h, 96, 96);
    device->width = w;
    device->height = h;
    device->flags |= WMF_SVG_INLINE_IMAGES;
    ok = wmf_play(api, 0, &box) == wmf_E_None;
  }
  wmf_api_destroy(api);
  // The SVG device fills at half opacity whenever the background mode is transparent,
  // which Windows programs set for nearly every drawing; that mode concerns only the
  // gaps of hatches and text, so a fill is drawn as the metafile gives it.
  const std::string half = "fill-opacity:0.5; ";
  for (std::size_t at = svg.find(half); at != std::string::npos; at = svg.find(half, at))
    svg.replace(at, half.size(), "fill-opacity:1.0; ");
  // Its polylines carry no fill, and SVG fills them black by default: a line drawn round a
  // legend would cover it.
  for (std::size_t at = svg.find("<polyline "); at != std::string::npos;
       at = svg.find("<polyline ", at + 1)) {
    const std::size_t end = svg.find('>', at);
    const std::size_t style = svg.find("style=\"", at);
    if (end == std::string::npos || style == std::string::npos || style > end) continue;
    if (svg.compare(style + 7, 5, "fill:") != 0) svg.insert(style + 7, "fill:none; ");
  }
  return ok && !svg.empty();
}
#else
bool wmf_svg_available() { return false; }
bool wmf_to_svg(const unsigned char*, std::size_t, std::string& svg) {
  svg.clear();
  return false;
}
#endif

#ifdef MIVRA_HAVE_EMF2SVG
bool emf_svg_available() { return true; }

bool emf_to_svg(const unsigned char* data, std::size_t size, std::string& svg) {
  svg.clear();
  generatorOptions options = {};
  options.nameSpace = const_cast<char*>("");
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  std::vector<char> copy(data, data + size);
  char* out = nullptr;
  std::size_t out_length = 0;
  int ok = emf2svg(copy.data(), copy.size(), &out, &out_length, &options);
  if (out != nullptr) svg.assign(out, out_length);
  std::free(out);
  return ok != 0 && !svg.empty();
}
#else
bool emf_svg_available() { return false; }
bool emf_to_svg(const unsigned char*, std::size_t, std::string& svg) {
  svg.clear();
  return false;
}
#endif
