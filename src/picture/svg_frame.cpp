// SVG root elements: attributes read and written again, text made valid UTF-8.
#include "picture/svg_frame.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// One attribute of the root start tag as written: the value is the raw text between the quotes,
// with no references decoded.
struct Attribute {
  std::string name;
  std::string value;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The position of the root <svg start tag, skipping the prolog (declarations, comments,
// processing instructions); npos when there is none.
std::size_t find_root(const std::string& svg) {
  // Scans from one '<' to the next; only comments, declarations ("<!") and processing instructions
  // ("<?") may come before the root.
  std::size_t at = 0;
  while ((at = svg.find('<', at)) != std::string::npos) {
    // A comment is skipped as a whole, so a "<svg" inside it is never taken for the root; an
    // unclosed comment means no root.
    if (svg.compare(at, 4, "<!--") == 0) {
      at = svg.find("-->", at);
      if (at == std::string::npos) return at;
      continue;
    }
    // The name must end at a space, '>' or '/', so a longer name such as "<svgx" is not the root.
    if (svg.compare(at, 4, "<svg") == 0 && at + 4 < svg.size() &&
        (is_space(svg[at + 4]) || svg[at + 4] == '>' || svg[at + 4] == '/'))
      return at;
    const char next = at + 1 < svg.size() ? svg[at + 1] : '\0';
    if (next != '?' && next != '!') return std::string::npos;  // another element comes first
    ++at;
  }
  // Only reached when no further '<' exists, so this is npos.
  return at;
}

// Reads the attributes of the start tag from after its name; end is left after its '>'.
bool read_attributes(const std::string& svg, std::size_t at, std::vector<Attribute>& attributes,
                     std::size_t& end, bool& empty_element) {
  const std::size_t n = svg.size();
  empty_element = false;
  while (at < n) {
    while (at < n && is_space(svg[at])) ++at;
    // Input that ends inside the tag fails the whole read.
    if (at >= n) return false;
    if (svg[at] == '>') {
      end = at + 1;
      return true;
    }
    // "/>" marks the root as empty; frame_svg rejects that, since there is then no drawing.
    if (svg[at] == '/' && at + 1 < n && svg[at + 1] == '>') {
      empty_element = true;
      end = at + 2;
      return true;
    }
    std::size_t name_start = at;
    while (at < n && !is_space(svg[at]) && svg[at] != '=' && svg[at] != '>' && svg[at] != '/') ++at;
    Attribute attribute{svg.substr(name_start, at - name_start), {}};
    while (at < n && is_space(svg[at])) ++at;
    // An attribute with no '=' (a bare name) makes the tag unreadable.
    if (at >= n || svg[at] != '=' || attribute.name.empty()) return false;
    ++at;
    while (at < n && is_space(svg[at])) ++at;
    if (at >= n || (svg[at] != '"' && svg[at] != '\'')) return false;
    char quote = svg[at++];
    // The value runs to the next quote of the same kind; the other kind of quote may appear inside
    // it.
    std::size_t close = svg.find(quote, at);
    if (close == std::string::npos) return false;
    attribute.value = svg.substr(at, close - at);
    at = close + 1;
    attributes.push_back(std::move(attribute));
  }
  // Reached when the tag never closes with '>' or "/>".
  return false;
}

// A length in user units or pixels; 0 for none, a percentage or a nonsense value.
double read_length(const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // Zero, negative, infinite and not-a-number values give 0, the same as no value.
  if (end == text.c_str() || !std::isfinite(value) || value <= 0) return 0;
  // The unit is whatever follows the number, with trailing spaces dropped; units are taken at 96
  // pixels per inch.
  std::string_view unit(end);
  while (!unit.empty() && is_space(unit.back())) unit.remove_suffix(1);
  if (unit.empty() || unit == "px") return value;
  // For example 12pt gives 16 pixels, and 25.4mm gives 96.
  if (unit == "pt") return value * 4 / 3;
  if (unit == "in") return value * 96;
  if (unit == "mm") return value * 96 / 25.4;
  if (unit == "cm") return value * 96 / 2.54;
  // Percentages, em and any other unit give 0.
  return 0;
}

// The width and height of a viewBox value; false when it is not four numbers.
bool read_view_box(const std::string& text, double& width, double& height) {
  // Numbers may be separated by commas, spaces or both; text after the fourth number is ignored.
  // "0 0 800 600" gives 800 by 600.
  double values[4];
  const char* p = text.c_str();
  for (double& value : values) {
    while (*p == ',' || is_space(*p)) ++p;
    char* end = nullptr;
    value = std::strtod(p, &end);
    if (end == p || !std::isfinite(value)) return false;
    p = end;
  }
  width = values[2];
  height = values[3];
  return width > 0 && height > 0;
}

std::string number_text(double value) {
  char text[48];
  // Four significant digits: 37.795 becomes "37.8".
  std::snprintf(text, sizeof text, "%.4g", value);
  // "%.4g" would print 12345.6 as "1.235e+04", so large values are written whole instead, here
  // "12346".
  if (std::fabs(value) >= 1e4) std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// Only '"' and '<' are escaped; ampersands stay as they stand, so references already in the value
// survive.
std::string escape_attribute(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '"')
      out += "&quot;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

// Copies text, replacing bytes that are no UTF-8 character, and characters XML 1.0 does
// not allow, by U+FFFD.
void append_valid_xml_text(std::string_view text, std::string& out) {
  static const char replacement[] = "\xEF\xBF\xBD";
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage return.
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        out += replacement;
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length; continuation bytes (80–BF) and C0, C1 get 0.
    int length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // F5–FF would otherwise fall into the three-byte case above.
    if (c >= 0xF5) length = 0;
    // A sequence cut off by the end of the text is invalid.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= n;
    std::uint32_t code = 0;
    if (valid) {
      code = c & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
      for (int k = 1; k < length && valid; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        valid = (next & 0xC0u) == 0x80u;
        code = code << 6 | (next & 0x3Fu);
      }
    }
    if (valid) {
      // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, values past
      // U+10FFFF, and U+FFFE and U+FFFF.
      static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
              code != 0xFFFE && code != 0xFFFF;
    }
    if (valid) {
      out.append(text.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      // Only the lead byte is replaced; its continuation bytes then fail one by one, so a
      // truncated "E2 82" at the end yields two U+FFFD.
      out += replacement;
      ++i;
    }
  }
}

bool is_name_char(char c) {
  // '#' lets character references such as "&#38;" and "&#x26;" count as names.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Whether text at an ampersand begins an entity or character reference ("&amp;", "&#38;").
bool begins_reference(std::string_view text, std::size_t at) {
  // At most 32 name characters, at least one, then ';'; "&;" and an "&amp" with no ';' are not
  // references.
  std::size_t end = at + 1;
  while (end < text.size() && end - at <= 32 && is_name_char(text[end])) ++end;
  return end > at + 1 && end < text.size() && text[end] == ';';
}

// Copies markup whose writer left characters of text unescaped: an ampersand that begins
// no reference becomes "&amp;", and a '<' inside a <text> element's own text "&lt;"
// (the WMF library writes a metafile's text as it is).
void append_escaped_markup(std::string_view markup, std::string& out) {
  bool in_text = false;  // between a <text ...> start tag and its end tag
  for (std::size_t i = 0; i < markup.size(); ++i) {
    const char c = markup[i];
    if (c == '&' && !begins_reference(markup, i)) {
      out += "&amp;";
      continue;
    }
    if (c == '<') {
      std::string_view rest = markup.substr(i);
      // Inside a text element, any '<' that opens no closing tag, CDATA section or tspan tag is
      // the metafile's text.
      if (in_text && rest.substr(0, 7) != "</text>" && rest.substr(0, 9) != "<![CDATA[" &&
          rest.substr(0, 6) != "<tspan" && rest.substr(0, 8) != "</tspan>") {
        out += "&lt;";
        continue;
      }
      if (rest.substr(0, 7) == "</text>") in_text = false;
      // The name must end at a space or '>', so "<textPath" does not open text. The start tag is
      // copied whole, attributes included.
      if (rest.substr(0, 5) == "<text" && rest.size() > 5 && (is_space(rest[5]) || rest[5] == '>')) {
        std::size_t close = rest.find('>');
        // A self-closing <text .../> has no content, so no text mode begins.
        if (close != std::string_view::npos && rest[close - 1] != '/') {
          out.append(rest.substr(0, close + 1));
          i += close;
          in_text = true;
          continue;
        }
      }
      if (rest.substr(0, 9) == "<![CDATA[") {
        std::size_t close = rest.find("]]>");
        // An unclosed CDATA section runs to the end; its content is copied unchanged.
        std::size_t length = close == std::string_view::npos ? rest.size() : close + 3;
        out.append(rest.substr(0, length));
        i += length - 1;
        continue;
      }
    }
    out += c;
  }
}

}  // namespace

bool frame_svg(const std::string& svg, double width_px, double height_px, std::string& framed,
               SvgSize& own) {
  // Both outputs are cleared first, so a false return leaves them empty.
  framed.clear();
  own = {};
  std::size_t root = find_root(svg);
  if (root == std::string::npos) return false;
  std::vector<Attribute> attributes;
  std::size_t body = 0;
  bool empty_element = false;
  // Reading starts just after "<svg"; an empty root has no drawing.
  if (!read_attributes(svg, root + 4, attributes, body, empty_element) || empty_element)
    return false;
  double width = 0, height = 0, box_width = 0, box_height = 0;
  std::string view_box;
  std::string kept;
  // Namespaces, version and preserveAspectRatio are dropped because they are written anew below;
  // every other attribute is kept.
  for (const Attribute& a : attributes) {
    if (a.name == "width")
      width = read_length(a.value);
    else if (a.name == "height")
      height = read_length(a.value);
    else if (a.name == "viewBox") {
      // An unreadable viewBox is ignored, as if absent.
      if (read_view_box(a.value, box_width, box_height)) view_box = a.value;
    } else if (a.name != "xmlns" && a.name != "xmlns:xlink" && a.name != "version" &&
               a.name != "preserveAspectRatio")
      kept += " " + a.name + "=\"" + escape_attribute(a.value) + "\"";
  }
  // Without a viewBox, the lengths give one: width="10mm" height="5mm" gives "0 0 37.8 18.9".
  if (view_box.empty()) {
    if (width <= 0 || height <= 0) return false;
    box_width = width;
    box_height = height;
    view_box = "0 0 " + number_text(width) + " " + number_text(height);
  }
  own.width = box_width;
  own.height = box_height;
  // If either requested side is missing, each side falls back to its own width or height
  // attribute, else to the viewBox.
  if (width_px <= 0 || height_px <= 0) {
    width_px = width > 0 ? width : box_width;
    height_px = height > 0 ? height : box_height;
  }
  framed.reserve(svg.size() + 256);
  framed += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  framed += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  // With preserveAspectRatio none, the drawing stretches to the given size in both directions.
  framed += " version=\"1.1\" width=\"" + number_text(width_px) + "\" height=\"" +
            number_text(height_px) + "\" viewBox=\"" + escape_attribute(view_box) +
            "\" preserveAspectRatio=\"none\"";
  append_valid_xml_text(kept, framed);
  framed += '>';
  std::string text;
  // body indexes just past the root start tag, so its closing tag and anything after it are copied
  // too.
  text.reserve(svg.size() - body);
  // The text is made valid UTF-8 before escaping, so the escaper sees only valid characters.
  append_valid_xml_text(std::string_view(svg).substr(body), text);
  append_escaped_markup(text, framed);
  if (!framed.empty() && framed.back() != '\n') framed += '\n';
  return true;
}
