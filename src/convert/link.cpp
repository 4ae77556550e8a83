// Hyperlinks and bookmarks: target escaping and the link tags.
#include "convert/link.h"

#include "convert/conversion.h"
#include "convert/walk.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "convert/blocks.h"
#include "convert/block.h"
#include "convert/state.h"
#include "personality/output.h"

namespace {

bool needs_encoding(unsigned char c) {
  if (c < 32 || c >= 127) return true;  // controls, and the bytes of other characters
  switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string percent_encode(const std::string& target, bool fragment) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  std::pair<std::size_t, std::size_t> host{0, 0};  // the host part, after "scheme://"
  std::size_t slashes = fragment ? std::string::npos : target.find("://");
  if (slashes != std::string::npos && target.find('#') > slashes) {
    host.first = slashes + 3;
    host.second = std::min(target.find_first_of("/?#", host.first), target.size());
  }
  for (std::size_t i = 0; i < target.size(); ++i) {
    auto c = static_cast<unsigned char>(target[i]);
    // A percent sign that begins no escape stands for itself; a number sign after the
    // one that begins the fragment (or any, in a fragment alone) is part of the fragment;
    // square brackets are encoded but around a host address.
    bool encode = needs_encoding(c) || (c == '%' && !(i + 2 < target.size() &&
                                                       is_hex_digit(target[i + 1]) &&
                                                       is_hex_digit(target[i + 2])));
    if (c == '#') {
      encode = fragment;
      fragment = true;
    } else if (c == '[' || c == ']') {
      encode = i < host.first || i >= host.second;  // they enclose an IPv6 host alone
    }
    if (!encode) {
      out.push_back(target[i]);
      continue;
    }
    out.push_back('%');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string escape_target(Conversion& cv, const std::string& target, bool fragment) {
  return mapped_text(cv.output, percent_encode(target, fragment).c_str());
}

void request_link(Conversion& cv, const std::string& target) {
  cv.state.requested_link = target;
  cv.state.link_requested = true;
}

bool link_requested(Conversion& cv) { return cv.state.link_requested; }

bool begin_requested_link(Conversion& cv) {
  ConversionState& s = cv.state;
  s.link_requested = false;
  std::string target = escape_target(cv, s.requested_link);
  s.requested_link.clear();
  if (!tag_is_set(cv.output, tag_link_begin)) {
    write_tag(cv.output, tag_hyperlink_begin);
    out_text_markup(cv.output, target.c_str());
    write_tag(cv.output, tag_hyperlink_end);
    return false;
  }
  interrupt_links(cv);  // a link inside a link: the outer one goes on after it
  // A link is a block of its own: formatting begun before it ends before it and begins
  // again inside, so that link and formatting tags nest.
  OpenLink link;
  link.block = open_block(cv, tag_link_begin, tag_link_end, {target.c_str()}, target.c_str());
  link.target = std::move(target);
  s.open_links.push_back(std::move(link));
  return true;
}

void end_link(Conversion& cv) {
  ConversionState& s = cv.state;
  if (s.open_links.empty()) return;
  close_block(cv, s.open_links.back().block);  // nothing when an enclosing block ended it already
  s.open_links.pop_back();
}

void interrupt_links(Conversion& cv) {
  for (OpenLink& link : cv.state.open_links) {
    if (!block_is_open(cv, link.block)) continue;
    close_block(cv, link.block);  // and every link inside it
    link.resume = true;
    link.parent = innermost_block(cv);
    link.in_note = structure_in_note(cv);
  }
}

void resume_links(Conversion& cv) {
  ConversionState& s = cv.state;
  if (s.open_links.empty() || !s.open_links.back().resume) return;
  OpenLink& link = s.open_links.back();
  // Only where it stood: after the end of its paragraph, cell or list item it stays ended,
  // and a note's text between does not take it.
  if (innermost_block(cv) != link.parent || structure_in_note(cv) != link.in_note) return;
  link.resume = false;
  link.block = open_block(cv, tag_link_begin, tag_link_end, {link.target.c_str()}, link.target.c_str());
}

void end_links_here(Conversion& cv) {
  for (OpenLink& link : cv.state.open_links) {
    close_block(cv, link.block);
    link.resume = false;
  }
}

void write_anchor(Conversion& cv, const std::string& name) {
  if (!tag_is_set(cv.output, tag_anchor) || name.empty()) return;
  settle_paragraph(cv);
  std::string escaped = escape_target(cv, name, true);  // a name is a fragment alone
  // A name stands for one place: a second bookmark of that name (which word processors
  // do not make) writes no second anchor.
  if (!cv.state.anchors_written.insert(escaped).second) return;
  write_tag(cv.output, tag_anchor, {escaped.c_str(), escaped.c_str()});  // twice: a tag may use it twice
}
