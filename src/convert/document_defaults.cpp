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

struct Defaults {
  std::int32_t font = -1;  // \deffN
  std::int32_t size = -1;  // \fsN of {\*\defchp ...}, half points
};

struct DefaultsState : FileState {
  static constexpr StateSlot slot = StateSlot::document_defaults;
  Defaults defaults;
};

DefaultsState& S(Conversion& cv) { return state_of<DefaultsState>(cv); }

// Whether printable_font_name keeps anything of name: a character other than a space
// that it does not leave out. Asked for every font and size change, so it copies nothing.
bool has_printable_name(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c > 0x20 && c != 0x7f && c != '\'' && c != '"' && c != '\\') return true;
  }
  return false;
}

// Normal is style 0.
const StyleLook* normal_style(Conversion& cv) { return style_look(cv, 0); }

// The font written on the body, or nullptr (none, or the personality writes none).
const FontEntry* body_font(Conversion& cv, std::string* shown_name) {
  if (!tag_is_set(cv.output, tag_body_begin_font)) return nullptr;
  const StyleLook* normal = normal_style(cv);
  std::int32_t number = normal != nullptr && normal->font >= 0 ? normal->font : S(cv).defaults.font;
  const FontEntry* font = number >= 0 ? find_font(cv, number) : nullptr;
  if (font == nullptr || !has_printable_name(font->name.c_str())) return nullptr;
  if (shown_name != nullptr) *shown_name = printable_font_name(font->name.c_str());
  return font;
}

}  // namespace

bool is_body_font(Conversion& cv, std::int32_t number) {
  const FontEntry* font = body_font(cv, nullptr);
  return font != nullptr && font->number == number && !attribute_in_effect(cv, attr_font);
}

bool is_body_size(Conversion& cv, std::int32_t half_points) {
  return body_font(cv, nullptr) != nullptr && half_points == default_font_size(cv) &&
         !attribute_in_effect(cv, attr_font_size);
}

std::int32_t default_font_size(Conversion& cv) {
  const StyleLook* normal = normal_style(cv);
  if (normal != nullptr && normal->size > 0) return normal->size;
  return S(cv).defaults.size > 0 ? S(cv).defaults.size : 24;
}

void write_body_begin(Conversion& cv) {
  std::int32_t size = default_font_size(cv);
  write_style_rules(cv, size);
  write_tag(cv.output, tag_header_end);
  std::string name;
  const FontEntry* font = body_font(cv, &name);
  if (font == nullptr) {
    write_tag(cv.output, tag_body_begin);
    return;
  }
  write_tag(cv.output, tag_body_begin_font, {mapped_text(cv.output, name.c_str()).c_str(), font->generic,
                                  twips_to_points(size * 10).c_str()});
}

void document_defaults_reset(Conversion& cv) { S(cv).defaults = Defaults{}; }

MIVRA_HANDLER(handle_deff) {
  (void)w, (void)alignment;
  if (has_param) S(cv).defaults.font = param;
  return HandlerResult::go_on;
}

// {\*\defchp \fs22 ...}: the default character properties.
MIVRA_HANDLER(handle_defchp) {
  (void)alignment, (void)has_param, (void)param;
  for (const Word* v = w->next; v != nullptr; v = v->next) {
    ControlWordParts word;
    if (split_control_word(word_text(v), word) && word.is("fs") && word.has_param &&
        word.param > 0 && word.param <= 3276)
      S(cv).defaults.size = word.param;
  }
  return HandlerResult::skip_rest;
}
