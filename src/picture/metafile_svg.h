// Windows metafiles drawn as SVG by the libraries made for them: the WMF library's SVG
// device, and the EMF library (EMF and EMF+). Either may be missing from a build.
#pragma once

#include <cstddef>
#include <string>

bool wmf_svg_available();
bool emf_svg_available();

// These run the library in this process: call them in an isolated child (the data is the
// document's), never in the converter itself. False when the library cannot draw it.
bool wmf_to_svg(const unsigned char* data, std::size_t size, std::string& svg);
bool emf_to_svg(const unsigned char* data, std::size_t size, std::string& svg);
