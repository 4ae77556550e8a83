// Character formatting control words: each one records or ends an attribute of
// the current group, and the attribute stack writes the tags.
#include <charconv>
#include <cstdint>

#include "convert/attr.h"

#include "convert/conversion.h"
#include "convert/document_defaults.h"
#include "convert/handlers.h"

namespace {

// On with no parameter or a non-zero one; the parameter 0 ends the attribute,
// but only when it is the top entry of the current stack.
HandlerResult switch_attribute(Conversion& cv, AttrKind kind, bool has_param, std::int32_t param) {
  if (has_param && param == 0)
    pop_attribute(cv, kind);
  else
    push_attribute(cv, kind, nullptr);
  return HandlerResult::go_on;
}

// Recorded whatever the parameter says; 0 ends nothing.
HandlerResult style_attribute(Conversion& cv, AttrKind kind) {
  push_attribute(cv, kind, nullptr);
  return HandlerResult::go_on;
}

struct DecimalText {
  char text[16];
};

// value / divisor (truncated toward zero) as signed decimal text.
DecimalText scaled_text(std::int32_t value, std::int32_t divisor) {
  DecimalText d{};
  auto result = std::to_chars(d.text, d.text + sizeof d.text - 1, value / divisor);
  *result.ptr = '\0';
  return d;
}

// Ends the underlines on top of the stack; stops at the first other attribute.
void end_top_underlines(Conversion& cv) {
  for (AttrKind kind = top_attribute_kind(cv); is_underline_kind(kind); kind = top_attribute_kind(cv)) {
    if (pop_attribute(cv, kind) == 0) break;
  }
}

}  // namespace

#define FORMAT_SWITCH(handler, kind)                \
  MIVRA_HANDLER(handler) {                          \
    (void)w, (void)alignment;                       \
    return switch_attribute(cv, kind, has_param, param); \
  }

#define FORMAT_STYLE(handler, kind)                       \
  MIVRA_HANDLER(handler) {                                \
    (void)w, (void)alignment, (void)has_param, (void)param; \
    return style_attribute(cv, kind);                         \
  }

FORMAT_SWITCH(handle_bold, attr_bold)
FORMAT_SWITCH(handle_italic, attr_italic)
FORMAT_SWITCH(handle_superscript, attr_superscript)
FORMAT_SWITCH(handle_subscript, attr_subscript)
FORMAT_SWITCH(handle_strikethrough, attr_strikethrough)
FORMAT_SWITCH(handle_double_strikethrough, attr_double_strikethrough)
FORMAT_SWITCH(handle_all_caps, attr_all_caps)
FORMAT_SWITCH(handle_small_caps, attr_small_caps)
FORMAT_SWITCH(handle_shadow, attr_shadow)
FORMAT_SWITCH(handle_outline, attr_outline)
FORMAT_SWITCH(handle_emboss, attr_emboss)
FORMAT_SWITCH(handle_engrave, attr_engrave)

FORMAT_STYLE(handle_dotted_underline, attr_dotted_underline)
FORMAT_STYLE(handle_dash_underline, attr_dash_underline)
FORMAT_STYLE(handle_dash_dot_underline, attr_dash_dot_underline)
FORMAT_STYLE(handle_dash_dot_dot_underline, attr_dash_dot_dot_underline)
FORMAT_STYLE(handle_double_underline, attr_double_underline)
FORMAT_STYLE(handle_thick_underline, attr_thick_underline)
FORMAT_STYLE(handle_word_underline, attr_word_underline)
FORMAT_STYLE(handle_wave_underline, attr_wave_underline)

#undef FORMAT_SWITCH
#undef FORMAT_STYLE

// \ul: a switch whose 0 ends every underline on top, like \ulnone.
MIVRA_HANDLER(handle_underline) {
  (void)w, (void)alignment;
  if (has_param && param == 0)
    end_top_underlines(cv);
  else
    push_attribute(cv, attr_underline, nullptr);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_underline_none) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  end_top_underlines(cv);
  return HandlerResult::go_on;
}

// The text goes back to the baseline: every raise and lowering in effect ends, those
// of \up and \dn too (\sub O\dn4 2\nosupersub). Each pop ends one recorded entry.
MIVRA_HANDLER(handle_no_super_sub) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  while (pop_attribute(cv, attr_superscript) != 0) {
  }
  while (pop_attribute(cv, attr_subscript) != 0) {
  }
  return HandlerResult::go_on;
}

// \expnd and \expand count quarter points; 0 ends an expansion on top.
MIVRA_HANDLER(handle_expand) {
  (void)w, (void)alignment;
  if (!has_param) return HandlerResult::go_on;
  if (param == 0) {
    pop_attribute(cv, attr_expand);
  } else {
    DecimalText points = scaled_text(param, 4);
    push_attribute(cv, attr_expand, points.text);
  }
  return HandlerResult::go_on;
}

// \fs counts half points; every value, 0 included, records one more size.
MIVRA_HANDLER(handle_font_size) {
  (void)w, (void)alignment;
  if (!has_param || param < 0) return HandlerResult::go_on;  // no size is below nothing
  if (is_body_size(cv, param)) return HandlerResult::go_on;       // the body's size already
  DecimalText points = scaled_text(param, 2);
  push_attribute(cv, attr_font_size, points.text);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_plain) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  end_all_attributes(cv);
  return HandlerResult::go_on;
}
