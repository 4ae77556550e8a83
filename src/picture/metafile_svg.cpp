// Metafiles to SVG through the WMF and EMF libraries, when the build found them.
#include "picture/metafile_svg.h"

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
void map_font(wmfAPI*, wmfFont* font) {
  static wmfIPAFont serif = {const_cast<char*>("serif"), nullptr};
  static wmfIPAFont sans = {const_cast<char*>("sans-serif"), nullptr};
  static wmfIPAFont mono = {const_cast<char*>("monospace"), nullptr};
  const unsigned family = font->lfPitchAndFamily & 0xf0u;
  if ((font->lfPitchAndFamily & 3u) == 1u || family == 0x30u)
    font->user_data = &mono;
  else if (family == 0x10u)
    font->user_data = &serif;
  else
    font->user_data = &sans;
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
  auto* fonts = static_cast<wmfFontData*>(api->font_data);
  fonts->map = map_font;
  fonts->stringwidth = string_width;
  std::vector<unsigned char> copy(data, data + size);
  bool ok = wmf_mem_open(api, copy.data(), static_cast<long>(copy.size())) == wmf_E_None;
  wmfD_Rect box = {};
  if (ok) ok = wmf_scan(api, 0, &box) == wmf_E_None;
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
