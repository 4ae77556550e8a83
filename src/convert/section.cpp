// Sections. The properties after \sectd belong to the section they stand in; a section's
// break (\sbkpage by default) is written before its first content, when the section
// before it has ended, and its columns (\colsN) enclose its content.
#include "convert/section.h"

#include "convert/conversion.h"
#include "convert/table_levels.h"
#include "convert/walk.h"

#include <cstring>
#include <string>

#include "convert/blocks.h"
#include "convert/block.h"
#include "convert/handlers.h"
#include "convert/page_furniture.h"
#include "convert/page_geometry.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

enum class Break { page, column, none };

struct Section {
  int columns = 1;
  Break kind = Break::page;
};

struct Sections {
  Section current;
  bool pending_break = false;  // a section ended and the next has not begun
  BlockId columns_block = 0;
};

struct SectionState : FileState {
  static constexpr StateSlot slot = StateSlot::section;
  Sections sections;
};

SectionState& S(Conversion& cv) { return state_of<SectionState>(cv); }

constexpr int most_columns = 20;

}  // namespace

bool section_ends(Conversion& cv) {
  auto& st = S(cv);
  page_furniture_section_ends(cv);
  page_geometry_section_ends(cv);
  if (!tag_is_set(cv.output, tag_section_break)) return false;
  close_block(cv, st.sections.columns_block);
  st.sections.columns_block = 0;
  st.sections.pending_break = true;
  return true;
}

void section_settle(Conversion& cv) {
  auto& st = S(cv);
  if (st.sections.pending_break) {
    st.sections.pending_break = false;
    if (table_open(cv)) return;  // a table that goes on across the break holds no break
    if (st.sections.current.kind == Break::page)
      write_block_tag(cv, tag_section_break);
    else if (st.sections.current.kind == Break::column)
      write_block_tag(cv, tag_column_break);
  }
  if (st.sections.current.columns > 1 && !block_is_open(cv, st.sections.columns_block) &&
      tag_is_set(cv.output, tag_section_columns_begin)) {
    std::string count = std::to_string(st.sections.current.columns);
    st.sections.columns_block =
        open_block(cv, tag_section_columns_begin, tag_section_columns_end, {count.c_str()});
  }
}

void section_reset(Conversion& cv) { S(cv).sections = Sections{}; }

std::uint64_t section_block(Conversion& cv) {
  auto& st = S(cv);
  return block_is_open(cv, st.sections.columns_block) ? st.sections.columns_block : 0;
}

MIVRA_HANDLER(handle_sectd) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  S(cv).sections.current = Section{};
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_cols) {
  (void)w, (void)alignment;
  if (has_param) S(cv).sections.current.columns = param < 1 ? 1 : param > most_columns ? most_columns : param;
  return HandlerResult::go_on;
}

// \sbknone, \sbkcol, \sbkpage, \sbkodd, \sbkeven (the last three all a new page).
MIVRA_HANDLER(handle_section_break_kind) {
  (void)alignment, (void)has_param, (void)param;
  const char* text = word_text(w);
  if (std::strcmp(text, "\\sbknone") == 0)
    S(cv).sections.current.kind = Break::none;
  else if (std::strcmp(text, "\\sbkcol") == 0)
    S(cv).sections.current.kind = Break::column;
  else
    S(cv).sections.current.kind = Break::page;
  return HandlerResult::go_on;
}

// \column: a column break inside the section.
MIVRA_HANDLER(handle_column) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  if (!tag_is_set(cv.output, tag_column_break) || structure_in_note(cv)) return HandlerResult::go_on;
  block_close(cv);
  settle_table_structure(cv);
  write_block_tag(cv, tag_column_break);
  return HandlerResult::go_on;
}

FileState* make_state_section() { return new SectionState(); }
