// Hyperlinks and bookmarks: target escaping and the link tags.
#include "convert/link.h"

#include <vector>

#include "attr/blocks.h"
#include "convert/convert.h"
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

}  // namespace

std::string percent_encode(const std::string& target) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  for (char ch : target) {
    auto c = static_cast<unsigned char>(ch);
    if (!needs_encoding(c)) {
      out.push_back(ch);
      continue;
    }
    out.push_back('%');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string escape_target(const std::string& target) {
  return mapped_text(percent_encode(target).c_str());
}

void request_link(const std::string& target) {
  conversion_state.requested_link = target;
  conversion_state.link_requested = true;
}

bool link_requested() { return conversion_state.link_requested; }

bool begin_requested_link() {
  ConversionState& s = conversion_state;
  s.link_requested = false;
  std::string target = escape_target(s.requested_link);
  s.requested_link.clear();
  if (!tag_is_set(tag_link_begin)) {
    write_tag(tag_hyperlink_begin);
    out_text(target.c_str());
    write_tag(tag_hyperlink_end);
    return false;
  }
  // A link is a block of its own: formatting begun before it ends before it and begins
  // again inside, so that link and formatting tags nest.
  s.open_links.push_back(open_block(tag_link_begin, tag_link_end, {target.c_str()}, target.c_str()));
  return true;
}

void end_link() {
  ConversionState& s = conversion_state;
  if (s.open_links.empty()) return;
  close_block(s.open_links.back());  // nothing when an enclosing block ended it already
  s.open_links.pop_back();
}

void write_anchor(const std::string& name) {
  if (!tag_is_set(tag_anchor) || name.empty()) return;
  settle_paragraph();
  std::string escaped = escape_target(name);
  write_tag(tag_anchor, {escaped.c_str(), escaped.c_str()});  // twice: a tag may use it twice
}
