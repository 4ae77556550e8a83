// The group-scoped attribute stacks.
#pragma once

#include <cstdint>

enum AttrKind : std::uint8_t {
  attr_none = 0,
  attr_bold = 1,
  attr_italic = 2,
  attr_underline = 3,
  attr_double_underline = 4,
  attr_word_underline = 5,
  attr_thick_underline = 6,
  attr_wave_underline = 7,
  attr_dotted_underline = 8,
  attr_dash_underline = 9,
  attr_dash_dot_underline = 10,
  attr_dash_dot_dot_underline = 11,
  attr_font_size = 12,
  attr_unused_13 = 13,
  attr_font = 14,
  attr_foreground = 15,
  attr_background = 16,
  attr_all_caps = 17,
  attr_small_caps = 18,
  attr_shadow = 19,
  attr_outline = 20,
  attr_emboss = 21,
  attr_engrave = 22,
  attr_superscript = 23,
  attr_subscript = 24,
  attr_strikethrough = 25,
  attr_double_strikethrough = 26,
  attr_expand = 27,
};

inline constexpr int ATTR_STACK_CAPACITY = 10000;

// The nine underline kinds (plain, double and the seven styles) stand together.
inline bool is_underline_kind(int kind) {
  return kind >= attr_underline && kind <= attr_dash_dot_dot_underline;
}

void open_attr_stack();
void close_attr_stack();
bool attr_stack_exists();  // a current stack is open
void push_attribute(AttrKind kind, const char* param);
int pop_attribute(AttrKind kind);
void end_all_attributes();
void end_all_attributes_quietly();
void discard_all_attributes();
AttrKind top_attribute_kind();
const char* find_attribute(AttrKind kind);
// The parameter of the innermost font attribute still in effect, searching the current
// stack and then the enclosing ones; nullptr when there is none (no warning).
const char* find_font_in_effect();
void restate_attributes();
void write_attribute_begin(int kind, const char* param);
void write_attribute_end(int kind, const char* param);
// Paragraph blocks: while deferring, attributes switched on are recorded without their
// begin tags; attr_hide_shown ends the tags shown (innermost first) without dropping the
// attributes, attr_show_hidden begins the hidden ones again (outermost first). Both reach
// down to the visible base, a stack from attr_current_stack (nullptr: every stack);
// attr_set_visible_base returns the base it replaces.
void attr_set_deferring(bool on);
void attr_hide_shown();
void attr_show_hidden();
void* attr_current_stack();
void* attr_set_visible_base(void* base);
// Drops every stack (end of a conversion).
void reset_attr_stacks();
