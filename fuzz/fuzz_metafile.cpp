// Fuzz target: metafile bytes -> SVG, read as a WMF and as an EMF (the wrong reading
// refuses at once). An input is drawn twice, the second time at a size of its own; the
// process ends (as a crash) when one drawing does not give the same SVG twice, or gives
// an SVG that is not whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "metafile/metafile.h"

namespace {

void draw(const std::uint8_t* data, std::size_t size, MetafileKind kind, const MetafileSvgOptions& options) {
  std::string first, second;
  const bool ok = metafile_to_svg(data, size, kind, options, first);
  const bool again = metafile_to_svg(data, size, kind, options, second);
  if (ok != again || first != second) {
    std::fprintf(stderr, "fuzz: the same metafile drew two different SVGs\n");
    std::abort();
  }
  if (ok && (first.rfind("<?xml", 0) != 0 || first.size() < 7 || first.compare(first.size() - 7, 7, "</svg>\n") != 0)) {
    std::fprintf(stderr, "fuzz: a drawing gave an SVG that is not whole\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MetafileSvgOptions shown;
  shown.shown_width = 1 + size % 997;
  shown.shown_height = 1 + size % 499;
  for (MetafileKind kind : {MetafileKind::wmf, MetafileKind::emf}) {
    draw(data, size, kind, MetafileSvgOptions());
    draw(data, size, kind, shown);
    MetafileSize own;
    metafile_size(data, size, kind, own);
  }
  return 0;
}
