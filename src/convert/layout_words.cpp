// The paragraph layout words (indents, spacing, shading) of the paragraph in effect.
#include "convert/block.h"
#include "convert/conversion.h"
#include "convert/handlers.h"
#include "convert/layout.h"

namespace {

// Every handler here writes into the layout of the paragraph properties in effect, so a word holds
// for the paragraphs that follow until those properties change.
ParagraphLayout& layout(Conversion& cv) { return paragraph_properties(cv).layout; }

// A length word: twips held to a page's worth either way.
std::int32_t held_length(std::int32_t value) {
  // 22 inches of 1440 twips each: \li50000 is stored as 31680 and \li-50000 as -31680.
  constexpr std::int32_t limit = 31680;  // 22 inches
  return value > limit ? limit : value < -limit ? -limit : value;
}

}  // namespace

// A word without a parameter leaves its field as it was; with one, the value is held to the limit
// before it is stored.
#define LAYOUT_LENGTH(handler, field)                            \
  MIVRA_HANDLER(handler) {                                       \
    (void)w, (void)alignment;                                    \
    if (has_param) layout(cv).field = held_length(param);          \
    return HandlerResult::go_on;                                 \
  }

LAYOUT_LENGTH(handle_left_indent, left)
LAYOUT_LENGTH(handle_right_indent, right)
LAYOUT_LENGTH(handle_first_indent, first)
LAYOUT_LENGTH(handle_space_before, before)
LAYOUT_LENGTH(handle_space_after, after)
LAYOUT_LENGTH(handle_line_spacing, line)

#undef LAYOUT_LENGTH

MIVRA_HANDLER(handle_space_before_auto) {
  (void)w, (void)alignment;
  // \sbauto alone or with a non-zero parameter turns automatic spacing on, and \sbauto0 turns it
  // off again.
  layout(cv).before_auto = !has_param || param != 0;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_space_after_auto) {
  (void)w, (void)alignment;
  layout(cv).after_auto = !has_param || param != 0;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_line_multiple) {
  (void)w, (void)alignment;
  layout(cv).line_multiple = !has_param || param != 0;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_paragraph_shading) {
  (void)w, (void)alignment;
  // The colour index is stored as given; layout_of treats 0 and below as no fill.
  if (has_param) layout(cv).shading = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_paragraph_pattern) {
  (void)w, (void)alignment;
  if (has_param) layout(cv).pattern = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_paragraph_pattern_color) {
  (void)w, (void)alignment;
  if (has_param) layout(cv).pattern_color = param;
  return HandlerResult::go_on;
}
