// The document's default font and size, set once on the body.
#include "convert/document_defaults.h"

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

Defaults defaults;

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
const StyleLook* normal_style() { return style_look(0); }

// The font written on the body, or nullptr (none, or the personality writes none).
const FontEntry* body_font(std::string* shown_name) {
  if (!tag_is_set(tag_body_begin_font)) return nullptr;
  const StyleLook* normal = normal_style();
  std::int32_t number = normal != nullptr && normal->font >= 0 ? normal->font : defaults.font;
  const FontEntry* font = number >= 0 ? find_font(number) : nullptr;
  if (font == nullptr || !has_printable_name(font->name.c_str())) return nullptr;
  if (shown_name != nullptr) *shown_name = printable_font_name(font->name.c_str());
  return font;
}

}  // namespace

bool is_body_font(std::int32_t number) {
  const FontEntry* font = body_font(nullptr);
  return font != nullptr && font->number == number && !attribute_in_effect(attr_font);
}

bool is_body_size(std::int32_t half_points) {
  return body_font(nullptr) != nullptr && half_points == default_font_size() &&
         !attribute_in_effect(attr_font_size);
}

std::int32_t default_font_size() {
  const StyleLook* normal = normal_style();
  if (normal != nullptr && normal->size > 0) return normal->size;
  return defaults.size > 0 ? defaults.size : 24;
}

void write_body_begin() {
  std::int32_t size = default_font_size();
  write_style_rules(size);
  write_tag(tag_header_end);
  std::string name;
  const FontEntry* font = body_font(&name);
  if (font == nullptr) {
    write_tag(tag_body_begin);
    return;
  }
  write_tag(tag_body_begin_font, {mapped_text(name.c_str()).c_str(), font->generic,
                                  twips_to_points(size * 10).c_str()});
}

void document_defaults_reset() { defaults = Defaults{}; }

MIVRA_HANDLER(handle_deff) {
  (void)w, (void)alignment;
  if (has_param) defaults.font = param;
  return HandlerResult::go_on;
}

// {\*\defchp \fs22 ...}: the default character properties.
MIVRA_HANDLER(handle_defchp) {
  (void)alignment, (void)has_param, (void)param;
  for (const Word* v = w->next; v != nullptr; v = v->next) {
    ControlWordParts word;
    if (split_control_word(word_text(v), word) && word.is("fs") && word.has_param &&
        word.param > 0 && word.param <= 3276)
      defaults.size = word.param;
  }
  return HandlerResult::skip_rest;
}
