// The root element of an SVG drawn by a metafile library, made fit for a browser's <img>:
// the SVG namespaces, a viewBox, the displayed size, and text that is valid UTF-8 XML.
#pragma once

#include <string>

struct SvgSize {
  double width = 0;   // the drawing's own extent, in its user units
  double height = 0;
};

// Rewrites svg (the library's output) into framed. width_px and height_px are the size the
// document gives the picture (0: the drawing's own extent, taken as pixels); the drawing
// stretches to fill it, as the metafile would. own receives the drawing's extent. False
// when no root element with a usable extent is found.
bool frame_svg(const std::string& svg, double width_px, double height_px, std::string& framed,
               SvgSize& own);
