// The document's default font and size, set once on the body.
#include "convert/document_defaults.h"

#include "convert/conversion.h"

#include <string>

#include "convert/attr.h"
#include "convert/fonts.h"
#include "convert/handlers.h"
#include "convert/layout.h"
#include "convert/stylesheet.h"
#include "convert/words.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

// Normal is style 0.
const StyleLook* normal_style(Conversion& cv) { return style_look(cv, 0); }

}  // namespace

// True only when a body font is known (so the body tag carried the size), the size equals the
// default, and no explicit size attribute is active.
bool is_body_size(Conversion& cv, std::int32_t half_points) {
  return body_font(cv, nullptr) != nullptr && half_points == default_font_size(cv) &&
         !attribute_in_effect(cv, attr_font_size);
}

std::int32_t default_font_size(Conversion& cv) {
  const StyleLook* normal = normal_style(cv);
  // The Normal style's size wins when positive; otherwise the document's \defchp size; otherwise
  // 24 half points, that is 12 points.
  if (normal != nullptr && normal->size > 0) return normal->size;
  return cv.state.default_size > 0 ? cv.state.default_size : 24;
}

void write_body_begin(Conversion& cv) {
  std::int32_t size = default_font_size(cv);
  write_style_rules(cv, size);
  write_tag(cv.output, tag_header_end);
  std::string name;
  const FontEntry* font = body_font(cv, &name);
  // Without a known font the plain body tag is written, so no default size reaches the output.
  if (font == nullptr) {
    write_tag(cv.output, tag_body_begin);
    return;
  }
  // Half points times 10 gives twips: 24 half points become 240 twips, 12 points.
  write_tag(cv.output, tag_body_begin_font, {mapped_text(cv.output, name.c_str()).c_str(),
                                             font_fallbacks(cv, name, font->generic).c_str(),
                                             twips_to_points(size * 10).c_str()});
}

void document_defaults_reset(Conversion& cv) {
  // -1 marks each default unset; default_font_size treats any non-positive size as unset.
  cv.state.default_font = -1;
  cv.state.default_size = -1;
}

MIVRA_HANDLER(handle_deff) {
  (void)w, (void)alignment;
  if (has_param) cv.state.default_font = param;
  return HandlerResult::go_on;
}

// {\*\defchp \fs22 ...}: the default character properties.
MIVRA_HANDLER(handle_defchp) {
  (void)alignment, (void)has_param, (void)param;
  // Every word of the group is checked, so a later \fs overrides an earlier one; sizes outside 1
  // to 3276 are ignored.
  for (const Word* v = w->next; v != nullptr; v = v->next) {
    ControlWordParts word;
    if (split_control_word(word_text(v), word) && word.is("fs") && word.has_param &&
        word.param > 0 && word.param <= 3276)
      cv.state.default_size = word.param;
  }
  // The group is consumed here, so its properties are not applied to the text as it is converted.
  return HandlerResult::skip_rest;
}
