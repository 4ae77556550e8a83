// Character formatting control words: each one records or ends an attribute of
// the current group, and the attribute stack writes the tags.
#include <charconv>
#include <cstdint>

#include "convert/attr.h"

#include "convert/conversion.h"
#include "convert/document_defaults.h"
#include "convert/handlers.h"

namespace {

// Ends every entry of the kind in effect, wherever it stands in the groups' stacks: the
// attributes begun after each are ended first and begun again with the next text.
void end_every(Conversion& cv, AttrKind kind) {
  while (pop_attribute(cv, kind) != 0) {
  }
}

// The underline is one property whatever its kind: \ulnone, \ul0 and a new kind end
// every kind in effect.
void end_underlines(Conversion& cv) {
  for (int kind = attr_underline; kind <= attr_dash_dot_dot_underline; ++kind) end_every(cv, static_cast<AttrKind>(kind));
}

// Raised and lowered text is one property too: a raise ends a lowering and back.
AttrKind opposite_of(AttrKind kind) {
  if (kind == attr_superscript) return attr_subscript;
  if (kind == attr_subscript) return attr_superscript;
  return attr_none;
}

// On with no parameter or a non-zero one; the parameter 0 ends every entry of the
// attribute in effect.
HandlerResult switch_attribute(Conversion& cv, AttrKind kind, bool has_param, std::int32_t param) {
  if (has_param && param == 0) {
    end_every(cv, kind);
    return HandlerResult::go_on;
  }
  if (opposite_of(kind) != attr_none) end_every(cv, opposite_of(kind));
  push_attribute(cv, kind, nullptr);
  return HandlerResult::go_on;
}

// An underline kind: recorded whatever the parameter says, in place of the kind in effect.
HandlerResult style_attribute(Conversion& cv, AttrKind kind) {
  end_underlines(cv);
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

// \ul: a switch whose 0 ends every underline in effect, like \ulnone.
MIVRA_HANDLER(handle_underline) {
  (void)w, (void)alignment;
  if (has_param && param == 0) {
    end_underlines(cv);
    return HandlerResult::go_on;
  }
  return style_attribute(cv, attr_underline);
}

MIVRA_HANDLER(handle_underline_none) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  end_underlines(cv);
  return HandlerResult::go_on;
}

// The text goes back to the baseline: every raise and lowering in effect ends, those
// of \up and \dn too (\sub O\dn4 2\nosupersub). Each pop ends one recorded entry.
MIVRA_HANDLER(handle_no_super_sub) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  end_every(cv, attr_superscript);
  end_every(cv, attr_subscript);
  return HandlerResult::go_on;
}

// \expnd and \expand count quarter points; 0 ends every expansion in effect.
MIVRA_HANDLER(handle_expand) {
  (void)w, (void)alignment;
  if (!has_param) return HandlerResult::go_on;
  if (param == 0) {
    end_every(cv, attr_expand);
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

// Back to the default character formatting: every attribute in effect ends, those of
// the enclosing groups until this group ends.
MIVRA_HANDLER(handle_plain) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  end_all_attributes(cv);
  for (int kind = attr_bold; kind <= attr_expand; ++kind) end_every(cv, static_cast<AttrKind>(kind));
  return HandlerResult::go_on;
}
