// The colour table and the colour control words \cf, \cb and \highlight.
#include "convert/color.h"

#include "convert/conversion.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/attr.h"
#include "convert/handlers.h"
#include "support/diag.h"
#include "convert/options.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

struct ColorState : FileState {
  static constexpr StateSlot slot = StateSlot::color;
  // Every colour the document declared, in order; a later \colortbl appends. The
  // table grows with the document instead of stopping at a fixed size, so each
  // declared colour can be referred to.
  std::vector<ColorEntry> color_table;
};

ColorState& S(Conversion& cv) { return state_of<ColorState>(cv); }

// Leading decimal number (optional sign, digits), saturating at the int range.
std::int64_t parse_component(const char* text) {
  bool negative = false;
  if (*text == '-' || *text == '+') negative = (*text++ == '-');
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) value = std::int64_t{INT_MAX} + 1;
  }
  if (negative) return -value;
  return value > INT_MAX ? INT_MAX : value;
}

// A 16-bit component keeps its high byte; negative values keep their low 8 bits.
std::uint8_t reduce_component(std::int64_t value) {
  while (value > 255) value >>= 8;
  return static_cast<std::uint8_t>(value & 0xFF);
}

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int color_count(Conversion& cv) {
  auto& st = S(cv);
  return st.color_table.size() > INT_MAX ? INT_MAX : static_cast<int>(st.color_table.size());
}

void store_color(Conversion& cv, ColorEntry entry) {
  S(cv).color_table.push_back(entry);
  if (!cv.opt.debug) return;
  char text[64];
  std::snprintf(text, sizeof text, "storing color entry %d: %02x%02x%02x", color_count(cv) - 1,
                entry.red, entry.green, entry.blue);
  write_comment(cv.output, text);
}

void read_color_table(Conversion& cv, const Word* first) {
  ColorEntry entry{0, 0, 0};
  for (const Word* w = first; w != nullptr; w = w->next) {
    const char* text = word_text(w);
    if (text == nullptr) continue;
    if (starts_with(text, "\\red")) {
      entry.red = reduce_component(parse_component(text + 4));
    } else if (starts_with(text, "\\green")) {
      entry.green = reduce_component(parse_component(text + 6));
    } else if (starts_with(text, "\\blue")) {
      entry.blue = reduce_component(parse_component(text + 5));
    } else if (std::strcmp(text, ";") == 0) {
      store_color(cv, entry);
      entry = ColorEntry{0, 0, 0};
    }
  }
  if (!cv.opt.debug) return;
  char text[64];
  std::snprintf(text, sizeof text, "color table had %d entries -->\n", color_count(cv));
  write_comment(cv.output, text);
}

// Records the colour of entry index as kind, or warns when there is no such entry.
HandlerResult refer_to_color(Conversion& cv, AttrKind kind, bool has_param, std::int32_t index,
                             const char* warning) {
  if (!has_param || index < 0 || static_cast<std::size_t>(index) >= S(cv).color_table.size()) {
    report_warning(cv.messages, warning);
    return HandlerResult::go_on;
  }
  push_attribute(cv, kind, color_hex(S(cv).color_table[static_cast<std::size_t>(index)]).c_str());
  return HandlerResult::go_on;
}

// Shading: a background colour. Index 0 is the automatic colour, which is no shading.
// Text that has no colour of its own is drawn white on a dark shading, as word
// processors draw their automatic colour, so that it does not vanish into it.
HandlerResult shade(Conversion& cv, bool has_param, std::int32_t index) {
  if (!has_param || index <= 0 || static_cast<std::size_t>(index) >= S(cv).color_table.size())
    return HandlerResult::go_on;
  if (color_is_dark(cv, index) && !attribute_in_effect(cv, attr_foreground))
    push_attribute(cv, attr_foreground, "#ffffff");
  return refer_to_color(cv, attr_background, true, index, "");
}

}  // namespace

std::string color_hex(const ColorEntry& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

ColorEntry shade_color(const ColorEntry& fill, const ColorEntry& pattern, int share) {
  share = share < 0 ? 0 : share > 10000 ? 10000 : share;
  auto mix = [share](std::uint8_t under, std::uint8_t over) {
    return static_cast<std::uint8_t>((under * (10000 - share) + over * share + 5000) / 10000);
  };
  return {mix(fill.red, pattern.red), mix(fill.green, pattern.green), mix(fill.blue, pattern.blue)};
}

std::string color_text(Conversion& cv, std::int32_t index) {
  ColorEntry c{};
  return color_of(cv, index, c) ? color_hex(c) : std::string();
}

bool color_entry_is_dark(const ColorEntry& c) {
  return 299 * c.red + 587 * c.green + 114 * c.blue < 128 * 1000;
}

bool color_is_dark(Conversion& cv, std::int32_t index) {
  ColorEntry c{};
  return color_of(cv, index, c) && color_entry_is_dark(c);
}

bool color_of(Conversion& cv, std::int32_t index, ColorEntry& out) {
  auto& st = S(cv);
  if (index < 0 || static_cast<std::size_t>(index) >= st.color_table.size()) return false;
  out = st.color_table[static_cast<std::size_t>(index)];
  return true;
}

void reset_color_table(Conversion& cv) {
  auto& st = S(cv);
  st.color_table.clear();
  st.color_table.shrink_to_fit();
}

MIVRA_HANDLER(handle_colortbl) {
  (void)alignment, (void)has_param, (void)param;
  if (w != nullptr && w->next != nullptr) read_color_table(cv, w->next);
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_cf) {
  (void)w, (void)alignment;
  return refer_to_color(cv, attr_foreground, has_param, param,
                        "font color change attempted is invalid");
}

// A background colour; index 0 is the automatic colour: no background, whatever the
// table's first entry says, so it ends the background in effect.
static HandlerResult set_background(Conversion& cv, bool has_param, std::int32_t index, const char* warning) {
  if (has_param && index == 0) {
    while (pop_attribute(cv, attr_background) != 0) {
    }
    return HandlerResult::go_on;
  }
  return refer_to_color(cv, attr_background, has_param, index, warning);
}

MIVRA_HANDLER(handle_cb) {
  (void)w, (void)alignment;
  return set_background(cv, has_param, param, "font color change attempted is invalid");
}

MIVRA_HANDLER(handle_character_shading) {
  (void)w, (void)alignment;
  return shade(cv, has_param, param);
}

MIVRA_HANDLER(handle_highlight) {
  (void)w, (void)alignment;
  return set_background(cv, has_param, param, "font background color change attempted is invalid");
}

FileState* make_state_color() { return new ColorState(); }
