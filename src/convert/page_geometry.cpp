#include "convert/page_geometry.h"

#include "convert/conversion.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "convert/dispatch.h"

namespace {

struct Page {
  bool given = false;
  bool landscape = false;
  // twips; the defaults of a document that names none
  std::int32_t width = 12240, height = 15840;
  std::int32_t left = 1800, right = 1800, top = 1440, bottom = 1440;
};

struct PageState : FileState {
  static constexpr StateSlot slot = StateSlot::page_geometry;
  Page page;
};

PageState& S(Conversion& cv) { return state_of<PageState>(cv); }

bool read_word(Conversion& cv, const char* n, const char* name, std::int32_t& value) {
  std::size_t length = std::strlen(name);
  if (std::strncmp(n, name, length) != 0) return false;
  const char* p = n + length;
  if ((*p < '0' || *p > '9') && *p != '-') return false;
  value = read_parameter(p);
  S(cv).page.given = true;
  return true;
}

std::string points(std::int32_t twips) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f", twips / 20.0);
  return text;
}

}  // namespace

void reset_page_geometry(Conversion& cv) { S(cv).page = Page{}; }

bool page_geometry_word(Conversion& cv, const char* n) {
  auto& st = S(cv);
  switch (n[0]) {
    case 'p':
      return read_word(cv, n, "paperw", st.page.width) || read_word(cv, n, "paperh", st.page.height);
    case 'm':
      return read_word(cv, n, "margl", st.page.left) || read_word(cv, n, "margr", st.page.right) ||
             read_word(cv, n, "margt", st.page.top) || read_word(cv, n, "margb", st.page.bottom);
    case 'l':
      if (std::strcmp(n, "landscape") != 0) return false;
      st.page.landscape = true;
      return true;
    default:
      return false;
  }
}

std::vector<std::string> page_geometry_arguments(Conversion& cv) {
  auto& st = S(cv);
  if (!st.page.given) return {};
  std::int32_t width = st.page.width, height = st.page.height;
  // \landscape turns the page; most writers give the turned size already.
  if (st.page.landscape && width < height) std::swap(width, height);
  constexpr std::int32_t inch = 1440, largest = 200 * inch;
  if (width < 2 * inch || height < 2 * inch || width > largest || height > largest) return {};
  for (std::int32_t m : {st.page.left, st.page.right, st.page.top, st.page.bottom})
    if (m < 0 || m > largest) return {};
  if (width - st.page.left - st.page.right < inch || height - st.page.top - st.page.bottom < inch) return {};
  return {points(width), points(height), points(st.page.left), points(st.page.right), points(st.page.top),
          points(st.page.bottom)};
}

FileState* make_state_page_geometry() { return new PageState(); }
