// Breaks, special characters and paragraph alignment.
#include "convert/blocks.h"

#include "convert/conversion.h"
#include "convert/table_levels.h"
#include "convert/alignment.h"
#include "convert/walk.h"
#include "convert/decoder.h"
#include "convert/block.h"
#include "convert/handlers.h"
#include "convert/link.h"
#include "convert/section.h"
#include "convert/state.h"
#include "convert/table_hold.h"
#include "convert/options.h"
#include "personality/output.h"

namespace {

// Writes the tag when the personality sets it; returns whether it did.
bool write_if_set(Conversion& cv, Tag tag) {
  if (!tag_is_set(cv.output, tag)) return false;
  begin_content(cv);
  write_tag(cv.output, tag);
  return true;
}

HandlerResult line_ending(Conversion& cv, Tag tag) {
  if (write_if_set(cv, tag)) cv.state.line_length = 0;
  return HandlerResult::go_on;
}

HandlerResult special_character(Conversion& cv, Tag tag) {
  if (write_if_set(cv, tag)) add_line_length(cv.state, 1);
  return HandlerResult::go_on;
}

}  // namespace

MIVRA_HANDLER(handle_par) {
  end_links_here(cv);  // a link ends with its paragraph, also where no block tags show it
  if (paragraph_end(cv)) line_ending(cv, tag_line_break);
  paragraph_layout_reset(cv);
  return HandlerResult::go_on;
}

// A line break inside the paragraph: its own tag when the personality tells the two apart.
// In a held (pipe) table a cell stays on its row's line: the break becomes a space.
MIVRA_HANDLER(handle_line) {
  if (pipe_table_cell_open(cv)) {
    begin_content(cv);
    out_char(cv.output, ' ');
    return HandlerResult::go_on;
  }
  return line_ending(cv, tag_is_set(cv.output, tag_manual_line_break) ? tag_manual_line_break : tag_line_break);
}

// A page break and a section mark stand between blocks, outside the attributes.
MIVRA_HANDLER(handle_page) {
  end_links_here(cv);
  block_close(cv);
  if (!tag_is_set(cv.output, tag_page_break)) return HandlerResult::go_on;
  settle_table_structure(cv);
  write_block_tag(cv, tag_page_break);
  cv.state.line_length = 0;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_sect) {
  end_links_here(cv);
  structure_close(cv);
  // In a note, header or footer a section mark only ends the paragraph.
  if (structure_in_note(cv) && blocks_carry_alignment(cv)) return HandlerResult::go_on;
  settle_table_structure(cv);  // a section's tables end with it
  // With paragraph blocks the paragraph has ended; without them the mark still ends it.
  if (section_ends(cv) && blocks_carry_alignment(cv)) return HandlerResult::go_on;
  write_block_tag(cv, tag_paragraph_begin);
  return HandlerResult::go_on;
}

// Tab stops every 8 characters on a fixed-width line.
MIVRA_HANDLER(handle_tab) {
  begin_content(cv);
  std::int32_t need = 8 - cv.state.line_length % 8;
  if (need > 8) need -= 8;  // a negative count (wrapped) still moves to the next stop
  add_line_length(cv.state, static_cast<std::uint64_t>(need));
  if (!tag_is_set(cv.output, tag_forced_space)) {
    // No tag for it: the tab itself, so that the words on either side stay apart.
    out_mapped_bytes(cv.output, "\t", 1);
    return HandlerResult::go_on;
  }
  for (std::int32_t i = 0; i < need; ++i) write_tag(cv.output, tag_forced_space);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_lquote) { return special_character(cv, tag_chars_left_quote); }
MIVRA_HANDLER(handle_rquote) { return special_character(cv, tag_chars_right_quote); }
MIVRA_HANDLER(handle_ldblquote) { return special_character(cv, tag_chars_left_dbl_quote); }
MIVRA_HANDLER(handle_rdblquote) { return special_character(cv, tag_chars_right_dbl_quote); }
MIVRA_HANDLER(handle_endash) { return special_character(cv, tag_chars_endash); }
MIVRA_HANDLER(handle_emdash) { return special_character(cv, tag_chars_emdash); }
MIVRA_HANDLER(handle_bullet) { return special_character(cv, tag_chars_bullet); }
MIVRA_HANDLER(handle_nonbreaking_space) { return special_character(cv, tag_chars_nonbreaking_space); }
MIVRA_HANDLER(handle_nonbreaking_hyphen) {
  write_character(cv, 0x2011);  // non-breaking hyphen
  add_line_length(cv.state, 1);
  return HandlerResult::go_on;
}
MIVRA_HANDLER(handle_optional_hyphen) { return special_character(cv, tag_chars_optional_hyphen); }

namespace {

struct AlignmentBlock {
  BlockId id = 0;
  Alignment alignment = align_left;
  std::size_t level = 0;
};

struct ParagraphState : FileState {
  static constexpr StateSlot slot = StateSlot::paragraph;
  AlignmentBlock alignment_block;
};

ParagraphState& S(Conversion& cv) { return state_of<ParagraphState>(cv); }

}  // namespace

void settle_alignment(Conversion& cv, Alignment alignment, std::size_t level) {
  auto& st = S(cv);
  if (blocks_carry_alignment(cv)) return;  // the paragraph blocks carry it
  if (block_is_open(cv, st.alignment_block.id)) {
    if (st.alignment_block.alignment == alignment) return;
    close_block(cv, st.alignment_block.id);
  }
  st.alignment_block = {};
  Tag begin = tag_count, end = tag_count;
  switch (alignment) {
    case align_right:
      begin = tag_align_right_begin, end = tag_align_right_end;
      break;
    case align_center:
      begin = tag_center_begin, end = tag_center_end;
      break;
    case align_justify:
      begin = tag_justify_begin, end = tag_justify_end;
      break;
    case align_left:
      return;
  }
  st.alignment_block = {open_block(cv, begin, end), alignment, level};
}

void end_alignment_block(Conversion& cv) {
  auto& st = S(cv);
  close_block(cv, st.alignment_block.id);
  st.alignment_block = {};
}

void leave_alignment(Conversion& cv, std::size_t level, Alignment outer) {
  auto& st = S(cv);
  if (block_is_open(cv, st.alignment_block.id) && st.alignment_block.level >= level &&
      st.alignment_block.alignment != outer)
    end_alignment_block(cv);
}

FileState* make_state_paragraph() { return new ParagraphState(); }
