#include "convert/page_geometry.h"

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

Page page;

bool read_word(const char* n, const char* name, std::int32_t& value) {
  std::size_t length = std::strlen(name);
  if (std::strncmp(n, name, length) != 0) return false;
  const char* p = n + length;
  if ((*p < '0' || *p > '9') && *p != '-') return false;
  value = read_parameter(p);
  page.given = true;
  return true;
}

std::string points(std::int32_t twips) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f", twips / 20.0);
  return text;
}

}  // namespace

void reset_page_geometry() { page = Page{}; }

bool page_geometry_word(const char* n) {
  switch (n[0]) {
    case 'p':
      return read_word(n, "paperw", page.width) || read_word(n, "paperh", page.height);
    case 'm':
      return read_word(n, "margl", page.left) || read_word(n, "margr", page.right) ||
             read_word(n, "margt", page.top) || read_word(n, "margb", page.bottom);
    case 'l':
      if (std::strcmp(n, "landscape") != 0) return false;
      page.landscape = true;
      return true;
    default:
      return false;
  }
}

std::vector<std::string> page_geometry_arguments() {
  if (!page.given) return {};
  std::int32_t width = page.width, height = page.height;
  // \landscape turns the page; most writers give the turned size already.
  if (page.landscape && width < height) std::swap(width, height);
  constexpr std::int32_t inch = 1440, largest = 200 * inch;
  if (width < 2 * inch || height < 2 * inch || width > largest || height > largest) return {};
  for (std::int32_t m : {page.left, page.right, page.top, page.bottom})
    if (m < 0 || m > largest) return {};
  if (width - page.left - page.right < inch || height - page.top - page.bottom < inch) return {};
  return {points(width), points(height), points(page.left), points(page.right), points(page.top),
          points(page.bottom)};
}
