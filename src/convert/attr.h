// The group-scoped attribute stacks.
//
// Every character attribute switched on is recorded in the stack of the group that
// switched it on, and its tags are written so that they nest: an attribute is begun when
// text follows it, after all the attributes recorded before it, and it is ended only
// after those recorded after it. Blocks (src/convert/blocks.h) end the begun attributes before their own
// tags; the attributes are begun again when text follows (resume_attributes).
#pragma once

struct Conversion;

#include <cstddef>
#include <cstdint>
#include <string>

// The attribute text of a font when the personality takes its generic family: the name,
// a unit separator and the family.
constexpr char font_family_separator = '\x1f';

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

void open_attr_stack(Conversion& cv);
void close_attr_stack(Conversion& cv);  // ends the group's attributes; those it ended in enclosing groups return
bool attr_stack_exists(Conversion& cv);  // a current stack is open
// Records an attribute in the current group; it is begun with the next text
// (resume_attributes), so that no attribute encloses nothing.
void push_attribute(Conversion& cv, AttrKind kind, const char* param);
// Ends the innermost attribute of that kind, in the current group or else in an enclosing
// one (until the current group ends). Attributes begun after it are ended first and begun
// again with the next text. Returns 1 when there was one, else 0.
int pop_attribute(Conversion& cv, AttrKind kind);
void end_all_attributes(Conversion& cv);  // every attribute of the current group
AttrKind top_attribute_kind(Conversion& cv);
const char* find_attribute(Conversion& cv, AttrKind kind);
// The parameter of the innermost font attribute still in effect, searching the current
// stack and then the enclosing ones; nullptr when there is none (no warning).
const char* find_font_in_effect(Conversion& cv);
// A font's name as it goes between quotes: without quotes, backslashes, control
// characters and the spaces around it.
std::string printable_font_name(const char* name);
// An attribute of that kind is in effect in any open group.
bool attribute_in_effect(Conversion& cv, AttrKind kind);
// Ends every attribute begun in the output (innermost first); they stay recorded.
void suspend_attributes(Conversion& cv);
// Begins every recorded attribute not begun in the output (outermost first).
void resume_attributes(Conversion& cv);
void write_attribute_begin(Conversion& cv, int kind, const char* param);
void write_attribute_end(Conversion& cv, int kind, const char* param);
// A note's text starts afresh, without the attributes of the sentence that holds it:
// from attr_set_visible_base(attr_current_stack_start()) on, suspending, resuming and
// ending reach only the attributes of the current group and the groups inside it. It
// returns the base it replaces (0: every group).
std::size_t attr_current_stack_start(Conversion& cv);
std::size_t attr_set_visible_base(Conversion& cv, std::size_t base);
// Drops every stack and every open block (end of a conversion).
void reset_attr_stacks(Conversion& cv);
