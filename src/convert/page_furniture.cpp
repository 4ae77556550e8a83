// Page headers and footers of the first section, held until their place in the output.
#include "convert/page_furniture.h"

#include "convert/conversion.h"
#include "convert/walk.h"

#include <cstring>
#include <string>

#include "convert/attr.h"
#include "convert/blocks.h"
#include "convert/block.h"
#include "convert/handlers.h"
#include "convert/table_def.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

enum Kind { header_all, header_left, header_right, header_first,
            footer_all, footer_left, footer_right, footer_first, kind_count };

struct Furniture {
  std::string held[kind_count];
  bool first_page = false;  // \titlepg
  bool facing = false;      // \facingp
  bool later_section = false;
  bool header_done = false;
  bool footer_done = false;
  bool written = false;
  std::string* diverted_from = nullptr;
  BlockId mark = 0;  // the blocks opened inside the header or footer
};

struct FurnitureState : FileState {
  static constexpr StateSlot slot = StateSlot::page_furniture;
  Furniture furniture;
};

FurnitureState& S(Conversion& cv) { return state_of<FurnitureState>(cv); }

int kind_of(const char* text) {
  static const char* const names[kind_count] = {"\\header", "\\headerl", "\\headerr", "\\headerf",
                                                "\\footer", "\\footerl", "\\footerr", "\\footerf"};
  for (int k = 0; k < kind_count; ++k)
    if (std::strcmp(text, names[k]) == 0) return k;
  return -1;
}

// The text a single page shows of the four kinds that start at first: the first page's
// when \titlepg asks for one, else the one for every page, or for right pages (the first
// page is a right page), else for left pages.
const std::string& chosen(Conversion& cv, int first) {
  auto& st = S(cv);
  const std::string* h = st.furniture.held + first;
  const int all = header_all - header_all, left = header_left - header_all,
            right = header_right - header_all, first_page = header_first - header_all;
  if (st.furniture.first_page && !h[first_page].empty()) return h[first_page];
  if (st.furniture.facing && !h[right].empty()) return h[right];
  if (!h[all].empty()) return h[all];
  if (!h[right].empty()) return h[right];
  return h[left];
}

void write_held(Conversion& cv, int first, Tag begin, Tag end) {
  const std::string& text = chosen(cv, first);
  if (text.empty()) return;
  write_tag(cv.output, begin);
  out_write_markup(cv.output, text.data(), text.size());
  write_tag(cv.output, end);
  S(cv).furniture.written = true;
}

void write_footer(Conversion& cv) {
  auto& st = S(cv);
  if (st.furniture.footer_done) return;
  st.furniture.footer_done = true;
  write_held(cv, footer_all, tag_page_footer_begin, tag_page_footer_end);
}

}  // namespace

void page_furniture_ends(Conversion& cv) {
  auto& st = S(cv);
  if (!cv.state.furniture_open) return;
  // What the header began ends in its own text.
  suspend_attributes(cv);
  close_block(cv, st.furniture.mark);
  restore_row_definitions(cv);
  cv.state.furniture_open = false;
  out_divert(cv.output, st.furniture.diverted_from);
  st.furniture.diverted_from = nullptr;
}

bool page_furniture_open(Conversion& cv) { return cv.state.furniture_open; }

std::uint64_t page_furniture_block(Conversion& cv) {
  return cv.state.furniture_open && block_is_open(cv, S(cv).furniture.mark) ? S(cv).furniture.mark : 0;
}

void page_header_flush(Conversion& cv) {
  auto& st = S(cv);
  if (st.furniture.header_done || cv.state.furniture_open) return;
  st.furniture.header_done = true;
  write_held(cv, header_all, tag_page_header_begin, tag_page_header_end);
  if (tag_is_set(cv.output, tag_page_footer_with_header)) write_footer(cv);
}

void page_footer_flush(Conversion& cv) {
  page_header_flush(cv);
  write_footer(cv);
  for (std::string& text : S(cv).furniture.held) std::string().swap(text);
}

bool page_furniture_written(Conversion& cv) { return S(cv).furniture.written; }

void page_furniture_section_ends(Conversion& cv) { S(cv).furniture.later_section = true; }

void page_furniture_reset(Conversion& cv) {
  page_furniture_ends(cv);
  S(cv).furniture = Furniture{};
}

MIVRA_HANDLER(handle_header_footer) {
  (void)alignment, (void)has_param, (void)param;
  int kind = kind_of(word_text(w));
  bool header = kind >= header_all && kind <= header_first;
  Tag begin = header ? tag_page_header_begin : tag_page_footer_begin;
  // Wanted: the personality writes this kind, it belongs to the first section, and its
  // place in the output is still to come.
  if (kind < 0 || !tag_is_set(cv.output, begin) || cv.state.furniture_open || S(cv).furniture.later_section ||
      S(cv).furniture.header_done)
    return HandlerResult::skip_rest;
  if (!structure_furniture_begins(cv)) return HandlerResult::skip_rest;
  start_body(cv);
  std::string& text = S(cv).furniture.held[kind];
  text.clear();  // a second one of a kind replaces the first
  cv.state.furniture_open = true;
  save_row_definitions(cv);  // the header's rows define no row of the text
  S(cv).furniture.diverted_from = out_divert(cv.output, &text);
  S(cv).furniture.mark = open_block(cv, tag_count, tag_count);  // writes nothing: a mark
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_titlepg) {
  (void)w, (void)alignment;
  if (!S(cv).furniture.later_section) S(cv).furniture.first_page = !has_param || param != 0;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_facingp) {
  (void)w, (void)alignment;
  S(cv).furniture.facing = !has_param || param != 0;
  return HandlerResult::go_on;
}

FileState* make_state_page_furniture() { return new FurnitureState(); }
