// The process-wide state of the conversion engine.
#pragma once

struct Conversion;

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "picture/picture_geometry.h"

// A link begun by a hyperlink field and not yet ended. Its block may be closed for a while:
// a link holds no other link nor a note reference, so these end it, and it begins again
// at the next text when that stands where the link stood.
struct OpenLink {
  std::uint64_t block = 0;  // the link's block (closed while interrupted)
  std::string target;       // escaped, as the tags take it
  bool resume = false;      // interrupted: begins again at the next text
  std::uint64_t parent = 0;  // the block it stood in when interrupted (0: none)
  bool in_note = false;      // ... and whether that was in a note's text
};

struct ConversionState {
  // The document's defaults: \deffN, and the \fsN of {\*\defchp ...} in half points.
  std::int32_t default_font = -1;
  std::int32_t default_size = -1;
  // A page header or footer is being written (its own blocks and lists).
  bool furniture_open = false;
  bool in_header = true;
  bool body_started = false;
  bool banner_written = false;
  std::int32_t line_length = 0;
  // pictures
  bool in_picture = false;
  int picture_kind = 0;
  std::int32_t picture_width = 0;
  std::int32_t picture_height = 0;
  std::int32_t picture_depth = 1;
  PictureGeometry picture_geometry;  // the size words of the picture being read
  const char* wmf_mapping_name = nullptr;
  std::int32_t picture_number = 1;
  std::string picture_file_name;
  bool picture_failure_reported = false;  // a picture file could not be created
  // The document's title: written, and the name that stands in for a missing one.
  bool title_written = false;
  std::string document_name;
  bool picture_is_dib = false;  // the open picture file has room for a BMP file header
  std::string dib_head;          // the first bytes of a bitmap's data, for its file header
  std::uint64_t dib_length = 0;  // the bytes of a bitmap's data written so far
  // A picture's first bytes, kept until they show its format (the file's extension).
  std::string picture_head;
  bool picture_begun = false;        // the picture has data: it gets a file
  bool picture_open_failed = false;  // ... which could not be made
  int picture_signature = 0;         // the format its bytes show (ImageSignature)
  std::uint64_t picture_digest = 0;  // of the bytes written, to know a picture written before
  std::uint64_t picture_length = 0;
  // links: the one a field handler asked for, and the open ones (escaped targets)
  bool link_requested = false;
  std::string requested_link;
  std::vector<OpenLink> open_links;  // the links begun, innermost last
  std::unordered_set<std::string> anchors_written;  // escaped names: each is written once
};

// Adds to line_length with explicit wrap-around (a line may exceed 2^31 characters).
inline void add_line_length(ConversionState& state, std::uint64_t count) {
  state.line_length = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(state.line_length) + static_cast<std::uint32_t>(count));
}
