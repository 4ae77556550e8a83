/*
 * Collects the page's paper size and margins from control words and turns them into point values
 * for the page tags. page_geometry_word reads the document's own words at any time, but the
 * section words only until page_geometry_section_ends is called; any word it takes marks the page
 * as given. resolved lays the section's values over the document's and turns the page for
 * landscape, and settable rejects sizes and margins outside fixed limits. page_geometry_arguments
 * gives nothing for a page that was not given or cannot be set, while page_style_arguments and
 * page_text_width fall back to the defaults.
 */
#include "convert/page_geometry.h"

#include "convert/conversion.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>


namespace {

// twips; the defaults of a document that names none
struct Page {
  std::int32_t width = 12240, height = 15840;
  std::int32_t left = 1800, right = 1800, top = 1440, bottom = 1440;
  bool landscape = false;
};

// The values the first section gives, over the document's.
struct SectionPage {
  // -1 marks a value the section did not give; resolved takes only values of 0 or more, so a
  // negative section parameter is ignored as well.
  std::int32_t width = -1, height = -1, left = -1, right = -1, top = -1, bottom = -1;
  bool landscape = false;
};

struct PageState : FileState {
  static constexpr StateSlot slot = StateSlot::page_geometry;
  Page page;
  SectionPage section;
  // Set once any page word is taken; without it the output keeps to the defaults.
  bool given = false;
  bool first_section_ended = false;
};

PageState& S(Conversion& cv) { return state_of<PageState>(cv); }

// The word's parameter, held to the 32-bit range; false when the word is another.
bool read_word(const char* n, const char* name, std::int32_t& value) {
  std::size_t length = std::strlen(name);
  if (std::strncmp(n, name, length) != 0) return false;
  const char* p = n + length;
  bool negative = *p == '-';
  if (negative) ++p;
  // Rejecting a non-digit here keeps a longer word from matching a shorter prefix: "marglsxn1440"
  // is not read as "margl".
  if (*p < '0' || *p > '9') return false;
  std::int64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (number <= INT32_MAX) number = number * 10 + (*p - '0');
  if (*p != '\0') return false;
  if (negative) number = -number;
  value = static_cast<std::int32_t>(number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : number);
  return true;
}

bool document_word(PageState& st, const char* n) {
  Page& p = st.page;
  switch (n[0]) {
    case 'p':
      return read_word(n, "paperw", p.width) || read_word(n, "paperh", p.height);
    case 'm':
      return read_word(n, "margl", p.left) || read_word(n, "margr", p.right) || read_word(n, "margt", p.top) ||
             read_word(n, "margb", p.bottom);
    case 'l':
      if (std::strcmp(n, "landscape") != 0) return false;
      p.landscape = true;
      return true;
    default:
      return false;
  }
}

bool section_word(PageState& st, const char* n) {
  SectionPage& s = st.section;
  if (std::strcmp(n, "sectd") == 0) {
    s = SectionPage{};  // the section's page is the document's again
    // \sectd counts as no page word, so it alone does not mark the page as given.
    return false;       // on to the section's own handler
  }
  if (std::strcmp(n, "lndscpsxn") == 0) {
    s.landscape = true;
    return true;
  }
  return read_word(n, "pgwsxn", s.width) || read_word(n, "pghsxn", s.height) || read_word(n, "marglsxn", s.left) ||
         read_word(n, "margrsxn", s.right) || read_word(n, "margtsxn", s.top) || read_word(n, "margbsxn", s.bottom);
}

// The first section's page: its own values over the document's.
Page resolved(const PageState& st) {
  Page p = st.page;
  const SectionPage& s = st.section;
  auto take = [](std::int32_t value, std::int32_t& into) {
    if (value >= 0) into = value;
  };
  take(s.width, p.width);
  take(s.height, p.height);
  take(s.left, p.left);
  take(s.right, p.right);
  take(s.top, p.top);
  take(s.bottom, p.bottom);
  p.landscape = p.landscape || s.landscape;
  // \landscape turns the page; most writers give the turned size already.
  if (p.landscape && p.width < p.height) std::swap(p.width, p.height);
  return p;
}

bool settable(const Page& p) {
  constexpr std::int32_t inch = 1440, largest = 200 * inch;
  // The limits in twips: paper from 2880 to 288000, and at least 1440 of text each way; the
  // defaults leave 12240 - 1800 - 1800 = 8640.
  if (p.width < 2 * inch || p.height < 2 * inch || p.width > largest || p.height > largest) return false;
  for (std::int32_t m : {p.left, p.right, p.top, p.bottom})
    if (m < 0 || m > largest) return false;
  return p.width - p.left - p.right >= inch && p.height - p.top - p.bottom >= inch;
}

// The page the output shows: the document's when it can be set, else the defaults.
Page shown(const PageState& st) {
  Page p = resolved(st);
  return st.given && settable(p) ? p : Page{};
}

std::string points(std::int32_t twips) {
  char text[24];
  // Twips / 20 gives points with one decimal: 12240 gives "612.0", and 1800 gives "90.0".
  std::snprintf(text, sizeof text, "%.1f", twips / 20.0);
  return text;
}

std::vector<std::string> arguments(const Page& p) {
  return {points(p.width), points(p.height), points(p.left), points(p.right), points(p.top), points(p.bottom)};
}

}  // namespace

void reset_page_geometry(Conversion& cv) {
  auto& st = S(cv);
  st.page = Page{};
  st.section = SectionPage{};
  st.given = false;
  st.first_section_ended = false;
}

bool page_geometry_word(Conversion& cv, const char* n) {
  auto& st = S(cv);
  // Document words are tried first, and section words are only read before the first section ends.
  bool taken = document_word(st, n) || (!st.first_section_ended && section_word(st, n));
  st.given = st.given || taken;
  return taken;
}

void page_geometry_section_ends(Conversion& cv) { S(cv).first_section_ended = true; }

std::vector<std::string> page_geometry_arguments(Conversion& cv) {
  auto& st = S(cv);
  Page p = resolved(st);
  if (!st.given || !settable(p)) return {};
  return arguments(p);
}

std::vector<std::string> page_style_arguments(Conversion& cv) {
  Page p = shown(S(cv));
  std::vector<std::string> args = arguments(p);
  // The text's width and height come after the six values: for the defaults, 8640 and 12960 twips
  // give "432.0" and "648.0".
  args.push_back(points(p.width - p.left - p.right));
  args.push_back(points(p.height - p.top - p.bottom));
  return args;
}

std::int32_t page_text_width(Conversion& cv) {
  Page p = shown(S(cv));
  return p.width - p.left - p.right;
}

FileState* make_state_page_geometry() { return new PageState(); }
