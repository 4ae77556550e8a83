// Windows metafiles (WMF and EMF) drawn as SVG, in this process: the records are played
// on a device context of our own, the work counted and bounded, so that any input ends in
// a picture or a refusal, never a crash or a long wait.
#pragma once

#include <cstddef>
#include <string>

enum class MetafileKind { wmf, emf };

struct MetafileSize {
  double width = 0;   // CSS pixels (96 to the inch)
  double height = 0;
};

// The size the metafile gives itself (EMF: its frame; WMF: its placeable header, else its
// window taken as pixels); false when its header gives none.
bool metafile_size(const unsigned char* data, std::size_t size, MetafileKind kind, MetafileSize& out);

struct MetafileSvgOptions {
  // The size the picture is shown at (0: its own size): lines a pixel wide stay so.
  double shown_width = 0;
  double shown_height = 0;
};

// The SVG of the metafile: its view box is the metafile's frame, in CSS pixels of its own
// size (or the box of what it draws when it gives no frame). False, with svg empty, when
// the data is no metafile, draws nothing, or needs more work or memory than its size
// warrants.
bool metafile_to_svg(const unsigned char* data, std::size_t size, MetafileKind kind,
                     const MetafileSvgOptions& options, std::string& svg);
