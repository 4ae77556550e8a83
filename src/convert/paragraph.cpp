// Breaks, special characters and paragraph alignment.
#include "charset/decoder.h"
#include "convert/block.h"
#include "convert/convert.h"
#include "convert/handlers.h"
#include "convert/state.h"
#include "driver/options.h"
#include "personality/output.h"

namespace {

// Writes the tag when the personality sets it; returns whether it did.
bool write_if_set(Tag tag) {
  if (!tag_is_set(tag)) return false;
  write_tag(tag);
  return true;
}

HandlerResult line_ending(Tag tag) {
  if (write_if_set(tag)) conversion_state.line_length = 0;
  return HandlerResult::go_on;
}

// A character, a tab or a line break is content: the paragraph's block opens before it.
void content_follows() {
  if (!conversion_state.in_header) paragraph_content();
}

HandlerResult special_character(Tag tag) {
  content_follows();
  if (write_if_set(tag)) add_line_length(1);
  return HandlerResult::go_on;
}

}  // namespace

MIVRA_HANDLER(handle_par) {
  if (!paragraph_end()) return HandlerResult::go_on;
  return line_ending(tag_line_break);
}

MIVRA_HANDLER(handle_line) {
  content_follows();
  return line_ending(tag_line_break);
}

MIVRA_HANDLER(handle_page) {
  block_close();
  return line_ending(tag_page_break);
}

MIVRA_HANDLER(handle_sect) {
  structure_close();
  write_tag(tag_paragraph_begin);
  return HandlerResult::go_on;
}

// Tab stops every 8 characters on a fixed-width line.
MIVRA_HANDLER(handle_tab) {
  content_follows();
  std::int32_t need = 8 - conversion_state.line_length % 8;
  if (need > 8) need -= 8;  // a negative count (wrapped) still moves to the next stop
  add_line_length(static_cast<std::uint64_t>(need));
  for (std::int32_t i = 0; i < need; ++i) write_tag(tag_forced_space);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_lquote) { return special_character(tag_chars_left_quote); }
MIVRA_HANDLER(handle_rquote) { return special_character(tag_chars_right_quote); }
MIVRA_HANDLER(handle_ldblquote) { return special_character(tag_chars_left_dbl_quote); }
MIVRA_HANDLER(handle_rdblquote) { return special_character(tag_chars_right_dbl_quote); }
MIVRA_HANDLER(handle_endash) { return special_character(tag_chars_endash); }
MIVRA_HANDLER(handle_emdash) { return special_character(tag_chars_emdash); }
MIVRA_HANDLER(handle_bullet) { return special_character(tag_chars_bullet); }
MIVRA_HANDLER(handle_nonbreaking_space) { return special_character(tag_chars_nonbreaking_space); }
MIVRA_HANDLER(handle_nonbreaking_hyphen) {
  write_character(0x2011);  // non-breaking hyphen
  add_line_length(1);
  return HandlerResult::go_on;
}
MIVRA_HANDLER(handle_optional_hyphen) { return special_character(tag_chars_optional_hyphen); }

void begin_alignment(Alignment alignment) {
  if (blocks_carry_alignment()) return;
  if (conversion_state.in_header && alignment != align_left) start_body();
  switch (alignment) {
    case align_right:
      write_tag(tag_align_right_begin);
      break;
    case align_center:
      write_tag(tag_center_begin);
      break;
    case align_justify:
      write_tag(tag_justify_begin);
      break;
    case align_left:
      break;
  }
}

void end_alignment(Alignment alignment) {
  if (blocks_carry_alignment()) return;
  switch (alignment) {
    case align_right:
      write_tag(tag_align_right_end);
      break;
    case align_center:
      write_tag(tag_center_end);
      break;
    case align_justify:
      write_tag(tag_justify_end);
      break;
    case align_left:
      break;
  }
}
