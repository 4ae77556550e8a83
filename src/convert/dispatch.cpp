// The control-word table: one sub-table per initial letter and one for control symbols.
#include "convert/dispatch.h"

#include "convert/conversion.h"

#include <climits>
#include <cstring>
#include <string>

#include "convert/codepage.h"
#include "convert/decoder.h"
#include "convert/handlers.h"
#include "convert/options.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

// Sentinel that ends every table: the lookup loop stops at the first entry whose name is null, so
// each table must end with it or the scan runs past its end.
constexpr ControlWordEntry kEnd{nullptr, nullptr, nullptr};

// Searched for any control word whose name does not start with a letter. An entry with a null
// action still counts as known: it writes nothing but its debug label.
const ControlWordEntry symbols[] = {
    {"*", handle_skip_group, nullptr},
    {"-", handle_optional_hyphen, "optional hyphen"},
    {"_", handle_nonbreaking_hyphen, "nonbreaking hyphen"},
    {"~", handle_nonbreaking_space, nullptr},
    kEnd,
};

// Each table is searched in order and the first full match wins. Names that share a prefix, such
// as ansi and ansicpg, never collide because a name must match in full length, so the order of
// entries does not matter.
const ControlWordEntry letter_a[] = {
    {"aftnnalc", handle_note_numbering, nullptr},
    {"aftnnar", handle_note_numbering, nullptr},
    {"aftnnauc", handle_note_numbering, nullptr},
    {"aftnnchi", handle_note_numbering, nullptr},
    {"aftnnrlc", handle_note_numbering, nullptr},
    {"aftnnruc", handle_note_numbering, nullptr},
    {"aftnstart", handle_note_numbering, nullptr},
    {"ansi", handle_ansi, nullptr},
    {"ansicpg", handle_ansicpg, nullptr},
    kEnd,
};

const ControlWordEntry letter_b[] = {
    {"b", handle_bold, nullptr},
    {"bullet", handle_bullet, nullptr},
    {"bin", handle_nothing, "picture is binary"},
    {"bkmkend", handle_skip_group, nullptr},
    {"bkmkstart", handle_bookmark, nullptr},
    kEnd,
};

// Entries with a null action, like cellx and the cl cell words, are listed so they are not
// reported as unfamiliar; cellx and charrsid also write their label as a debug comment.
const ControlWordEntry letter_c[] = {
    {"caps", handle_all_caps, nullptr},
    {"cb", handle_cb, nullptr},
    {"cf", handle_cf, nullptr},
    {"colortbl", handle_colortbl, "color table"},
    {"cols", handle_cols, nullptr},
    {"column", handle_column, nullptr},
    {"cbpat", handle_paragraph_shading, "Paragraph Shading"},
    {"chcbpat", handle_character_shading, nullptr},
    {"cellx", nullptr, "Table Definitions"},
    {"cfpat", handle_paragraph_pattern_color, nullptr},
    {"chftn", handle_chftn, nullptr},
    {"cgrid", nullptr, nullptr},
    {"charrsid", nullptr, "Revision Mark (ignore)"},
    {"clbgbcross", nullptr, nullptr},
    {"clbgbdiag", nullptr, nullptr},
    {"clbgbkbdiag", nullptr, nullptr},
    {"clbgbkcross", nullptr, nullptr},
    {"clbgbkdcross", nullptr, nullptr},
    {"clbgbkfdiag", nullptr, nullptr},
    {"clbgbkhor", nullptr, nullptr},
    {"clbgbkvert", nullptr, nullptr},
    {"clbgdcross", nullptr, nullptr},
    {"clbgfdiag", nullptr, nullptr},
    {"clbghoriz", nullptr, nullptr},
    {"clbgvert", nullptr, nullptr},
    {"clbrdrb", nullptr, nullptr},
    {"clbrdrl", nullptr, nullptr},
    {"clbrdrr", nullptr, nullptr},
    {"clbrdrt", nullptr, nullptr},
    {"clcbpat", nullptr, nullptr},
    {"clcfpat", nullptr, nullptr},
    {"clmgf", nullptr, nullptr},
    {"clmrg", nullptr, nullptr},
    {"clshdng", nullptr, nullptr},
    kEnd,
};

const ControlWordEntry letter_d[] = {
    {"deff", handle_deff, "Default Font"},
    {"defchp", handle_defchp, nullptr},
    {"dn", handle_subscript, nullptr},
    {"dibitmap", handle_dibitmap, nullptr},
    kEnd,
};

const ControlWordEntry letter_e[] = {
    {"emdash", handle_emdash, nullptr},
    {"endash", handle_endash, nullptr},
    {"embo", handle_emboss, nullptr},
    {"emfblip", handle_emfblip, nullptr},
    {"expand", handle_expand, nullptr},
    {"expnd", handle_expand, nullptr},
    kEnd,
};

const ControlWordEntry letter_f[] = {
    {"f", handle_font, nullptr},
    {"fdecor", handle_fdecor, nullptr},
    {"fmodern", handle_fmodern, nullptr},
    {"fnil", handle_fnil, nullptr},
    {"fonttbl", handle_fonttbl, "font table"},
    {"froman", handle_froman, nullptr},
    {"fs", handle_font_size, nullptr},
    {"fscript", handle_fscript, nullptr},
    {"fswiss", handle_fswiss, nullptr},
    {"ftech", handle_ftech, nullptr},
    {"field", handle_field, nullptr},
    {"fldinst", handle_skip_group, nullptr},
    {"footnote", handle_footnote, "footnote"},
    {"ftnnalc", handle_note_numbering, nullptr},
    {"ftnnar", handle_note_numbering, nullptr},
    {"ftnnauc", handle_note_numbering, nullptr},
    {"ftnnchi", handle_note_numbering, nullptr},
    {"ftnnrlc", handle_note_numbering, nullptr},
    {"ftnnruc", handle_note_numbering, nullptr},
    {"ftnstart", handle_note_numbering, nullptr},
    {"footer", handle_header_footer, nullptr},
    {"footerf", handle_header_footer, nullptr},
    {"footerl", handle_header_footer, nullptr},
    {"footerr", handle_header_footer, nullptr},
    {"facingp", handle_facingp, nullptr},
    {"fi", handle_first_indent, nullptr},
    kEnd,
};

const ControlWordEntry letter_h[] = {
    {"highlight", handle_highlight, nullptr},
    {"header", handle_header_footer, nullptr},
    {"headerf", handle_header_footer, nullptr},
    {"headerl", handle_header_footer, nullptr},
    {"headerr", handle_header_footer, nullptr},
    {"hl", handle_skip_group, "hyperlink within object"},
    kEnd,
};

const ControlWordEntry letter_i[] = {
    {"i", handle_italic, nullptr},
    {"ilvl", handle_list_level, nullptr},
    {"info", handle_info, nullptr},
    {"insrsid", nullptr, "Revision Mark (ignore)"},
    {"impr", handle_engrave, nullptr},
    kEnd,
};

const ControlWordEntry letter_j[] = {
    {"jpegblip", handle_jpegblip, nullptr},
    kEnd,
};

const ControlWordEntry letter_l[] = {
    {"ldblquote", handle_ldblquote, nullptr},
    {"lfolevel", handle_skip_group, nullptr},
    {"leveltext", handle_skip_group, nullptr},
    {"levelnumbers", handle_skip_group, nullptr},
    {"line", handle_line, nullptr},
    {"list", handle_skip_group, nullptr},
    {"listlevel", handle_skip_group, nullptr},
    {"listname", handle_skip_group, nullptr},
    {"listoverride", handle_skip_group, nullptr},
    {"listpicture", handle_skip_group, nullptr},
    {"liststylename", handle_skip_group, nullptr},
    {"lquote", handle_lquote, nullptr},
    {"ls", handle_list_override, nullptr},
    {"listoverridetable", handle_listoverridetable, "list override table"},
    {"listtable", handle_listtable, "list table"},
    {"listtext", handle_list_marker_text, nullptr},
    {"li", handle_left_indent, nullptr},
    {"lin", handle_left_indent, nullptr},
    kEnd,
};

const ControlWordEntry letter_m[] = {
    {"mac", handle_mac, nullptr},
    {"macpict", handle_macpict, nullptr},
    kEnd,
};

const ControlWordEntry letter_n[] = {
    {"nonesttables", handle_skip_group, "text for readers without nested tables"},
    {"nosupersub", handle_no_super_sub, nullptr},
    {"nonshppict", handle_skip_group, nullptr},
    kEnd,
};

const ControlWordEntry letter_o[] = {
    {"objdata", handle_skip_group, nullptr},
    {"outl", handle_outline, nullptr},
    {"outlinelevel", handle_outlinelevel, nullptr},
    kEnd,
};

// pntext shares its handler with listtext in the l table; pn is a separate entry with its own
// handler.
const ControlWordEntry letter_p[] = {
    {"page", handle_page, nullptr},
    {"par", handle_par, nullptr},
    {"pc", handle_pc, nullptr},
    {"pca", handle_pca, nullptr},
    {"piccropb", handle_piccropb, nullptr},
    {"piccropl", handle_piccropl, nullptr},
    {"piccropr", handle_piccropr, nullptr},
    {"piccropt", handle_piccropt, nullptr},
    {"pich", handle_pich, nullptr},
    {"pichgoal", handle_pichgoal, nullptr},
    {"picscalex", handle_picscalex, nullptr},
    {"picscaley", handle_picscaley, nullptr},
    {"pict", handle_pict, "picture"},
    {"picw", handle_picw, nullptr},
    {"picwgoal", handle_picwgoal, nullptr},
    {"plain", handle_plain, nullptr},
    {"pngblip", handle_pngblip, nullptr},
    {"pnmetafile", handle_pnmetafile, nullptr},
    {"pn", handle_pn, nullptr},
    {"pntext", handle_list_marker_text, nullptr},
    kEnd,
};

const ControlWordEntry letter_r[] = {
    {"rdblquote", handle_rdblquote, nullptr},
    {"rquote", handle_rquote, nullptr},
    {"rtf", handle_nothing, nullptr},
    {"ri", handle_right_indent, nullptr},
    {"rin", handle_right_indent, nullptr},
    kEnd,
};

const ControlWordEntry letter_s[] = {
    {"saftnnalc", handle_note_numbering, nullptr},
    {"saftnnar", handle_note_numbering, nullptr},
    {"saftnnauc", handle_note_numbering, nullptr},
    {"saftnnchi", handle_note_numbering, nullptr},
    {"saftnnrlc", handle_note_numbering, nullptr},
    {"saftnnruc", handle_note_numbering, nullptr},
    {"sftnnalc", handle_note_numbering, nullptr},
    {"sftnnar", handle_note_numbering, nullptr},
    {"sftnnauc", handle_note_numbering, nullptr},
    {"sftnnchi", handle_note_numbering, nullptr},
    {"sftnnrlc", handle_note_numbering, nullptr},
    {"sftnnruc", handle_note_numbering, nullptr},
    {"s", handle_style, "style"},
    {"sect", handle_sect, "section break"},
    {"scaps", handle_small_caps, nullptr},
    {"super", handle_superscript, nullptr},
    {"sub", handle_subscript, nullptr},
    {"shad", handle_shadow, nullptr},
    {"strike", handle_strikethrough, nullptr},
    {"striked", handle_double_strikethrough, nullptr},
    {"strikedl", handle_double_strikethrough, nullptr},
    {"stylesheet", handle_stylesheet, "style sheet"},
    {"shp", handle_shape, "drawn shape"},
    {"shpgrp", handle_shape_group, nullptr},
    {"shprslt", handle_shape_result, nullptr},
    {"sn", handle_skip_group, nullptr},
    {"sp", handle_shape_property, nullptr},
    {"sa", handle_space_after, nullptr},
    {"saauto", handle_space_after_auto, nullptr},
    {"sb", handle_space_before, nullptr},
    {"sbauto", handle_space_before_auto, nullptr},
    {"sl", handle_line_spacing, nullptr},
    {"shading", handle_paragraph_pattern, nullptr},
    {"slmult", handle_line_multiple, nullptr},
    {"sectd", handle_sectd, nullptr},
    {"sbknone", handle_section_break_kind, nullptr},
    {"sbkpage", handle_section_break_kind, nullptr},
    {"sbkodd", handle_section_break_kind, nullptr},
    {"sbkeven", handle_section_break_kind, nullptr},
    {"sbkcol", handle_section_break_kind, nullptr},
    kEnd,
};

const ControlWordEntry letter_t[] = {
    {"titlepg", handle_titlepg, nullptr},
    {"tab", handle_tab, nullptr},
    {"tc", handle_tc, "TOC entry"},
    {"tcn", handle_tcn, "TOC entry"},
    kEnd,
};

// u goes to handle_unicode, which returns skip_next so that the word after the escape is passed
// over.
const ControlWordEntry letter_u[] = {
    {"u", handle_unicode, nullptr},
    {"ul", handle_underline, nullptr},
    {"up", handle_superscript, nullptr},
    {"upr", handle_upr, nullptr},
    {"uld", handle_dotted_underline, nullptr},
    {"uldash", handle_dash_underline, nullptr},
    {"uldashd", handle_dash_dot_underline, nullptr},
    {"uldashdd", handle_dash_dot_dot_underline, nullptr},
    {"uldb", handle_double_underline, nullptr},
    {"ulnone", handle_underline_none, nullptr},
    {"ulth", handle_thick_underline, nullptr},
    {"ulthd", handle_thick_underline, nullptr},
    {"ulthdash", handle_thick_underline, nullptr},
    {"ulw", handle_word_underline, nullptr},
    {"ulwave", handle_wave_underline, nullptr},
    kEnd,
};

// v has no action: the entry returns go_on and only labels the word under the debug option.
const ControlWordEntry letter_v[] = {
    {"v", nullptr, "Hidden Text"},
    kEnd,
};

const ControlWordEntry letter_w[] = {
    {"wbmbitspixel", handle_wbmbitspixel, nullptr},
    {"wmetafile", handle_wmetafile, nullptr},
    kEnd,
};

const ControlWordEntry letter_x[] = {
    {"xe", handle_xe, "index entry"},
    kEnd,
};

// Index by letter; the letters g, k, q, y and z have no sub-table.
const ControlWordEntry* const letters[26] = {
    letter_a, letter_b, letter_c, letter_d, letter_e, letter_f, nullptr,  letter_h, letter_i,
    letter_j, nullptr,  letter_l, letter_m, letter_n, letter_o, letter_p, nullptr,  letter_r,
    letter_s, letter_t, letter_u, letter_v, letter_w, letter_x, nullptr,  nullptr,
};

// Matches ASCII digits only; it both splits the name from its parameter and reads the parameter.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reports a control word that no entry matched, and only when the debug option is on; no_subtable
// adds the marker used when the initial letter has no table at all.
void unfamiliar(Conversion& cv, const char* n, bool no_subtable) {
  if (!cv.opt.debug) return;
  std::string text = "Unfamiliar RTF command: ";
  text += n;
  if (no_subtable) text += " (HashIndex not found)";
  write_comment(cv.output, text.c_str());
}

}  // namespace

// Reads an optional minus sign and then decimal digits, stopping at the first non-digit; with no
// digits the result is 0. Magnitudes saturate: 99999999999 gives INT32_MAX and -99999999999 gives
// INT32_MIN, while -2147483648 is kept exactly.
std::int32_t read_parameter(const char* p) {
  bool negative = *p == '-';
  if (negative) ++p;
  long long value = 0;
  for (; is_digit(*p); ++p) {
    value = value * 10 + (*p - '0');
    // The running value is capped one above INT32_MAX, so long digit runs cannot overflow long
    // long while the negative side can still reach INT32_MIN.
    if (value > static_cast<long long>(INT32_MAX) + 1) value = static_cast<long long>(INT32_MAX) + 1;
  }
  // The negated capped value is never below INT32_MIN, so the cast keeps it in range.
  if (negative) return static_cast<std::int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

// Splits the word into name and parameter, picks a table by the name's first character, runs the
// first matching entry's action and returns its result; an unknown word gives go_on. text must be
// NUL-terminated, and its first character is skipped.
HandlerResult dispatch_control_word(Conversion& cv, Word* w, const char* text, Alignment alignment) {
  const char* n = text + 1;
  // The name runs up to the first later digit or minus sign; the parameter follows.
  const char* param_start = nullptr;
  std::size_t name_length;
  // A digit right after the skipped character gives an empty name, with the digits as its
  // parameter; no entry has an empty name, so such a word is reported as unfamiliar.
  if (is_digit(n[0])) {
    param_start = n;
    name_length = 0;
  } else {
    // The first character is always part of the name, even a minus sign, so the control symbol -
    // is not read as a negative parameter. For fs24 the scan stops at 2, giving name fs (length 2)
    // and parameter 24; for li-360 it stops at the minus, giving li and -360.
    const char* p = n[0] == '\0' ? n : n + 1;
    while (*p != '\0' && !is_digit(*p) && *p != '-') ++p;
    name_length = static_cast<std::size_t>(p - n);
    // A parameter exists only when the scan stopped before the end; without one, n is exactly the
    // name.
    if (*p != '\0') param_start = p;
  }
  bool has_param = param_start != nullptr;
  // Without a parameter, handlers receive 0 and has_param false.
  std::int32_t param = has_param ? read_parameter(param_start) : 0;

  // Names that start with anything but a letter, including an empty name, are searched in the
  // symbols table.
  const ControlWordEntry* table = symbols;
  char first = n[0];
  // Case is folded only to choose the table; the name comparison below stays case-sensitive.
  if (first >= 'A' && first <= 'Z') first = static_cast<char>(first - 'A' + 'a');
  if (first >= 'a' && first <= 'z') {
    table = letters[first - 'a'];
    // A letter without a table writes two debug comments, one with the no-table marker and one
    // without, and the word is passed over.
    if (table == nullptr) {
      unfamiliar(cv, n, true);
      unfamiliar(cv, n, false);
      return HandlerResult::go_on;
    }
  }

  for (const ControlWordEntry* entry = table; entry->name != nullptr; ++entry) {
    // With a parameter, only the name part of n is compared, and the lengths must agree, so f24
    // matches f and not fs or fdecor. Without a parameter, the whole text must equal the entry
    // name.
    bool match = has_param ? std::strlen(entry->name) == name_length &&
                                 std::strncmp(entry->name, n, name_length) == 0
                           : std::strcmp(entry->name, n) == 0;
    if (!match) continue;
    HandlerResult result = HandlerResult::go_on;
    // An entry without an action still returns go_on and counts as known.
    if (entry->action != nullptr) result = entry->action(cv, w, alignment, has_param, param);
    // The debug label is written after the action, so it follows whatever the handler wrote.
    if (entry->debug_name != nullptr && cv.opt.debug) write_comment(cv.output, entry->debug_name);
    return result;
  }
  // Reached when the chosen table has no entry of this name, including every symbol other than the
  // four in the symbols table.
  unfamiliar(cv, n, false);
  return HandlerResult::go_on;
}

// ---------------------------------------------------------------- simple handlers

MIVRA_HANDLER(handle_nothing) { return HandlerResult::go_on; }

// Every entry mapped here, such as * and fldinst, hands skip_rest back to the caller of
// dispatch_control_word.
MIVRA_HANDLER(handle_skip_group) { return HandlerResult::skip_rest; }

// True only when the next word's text equals one of four control words exactly; a missing word or
// one without text gives false. The match is whole, so pntext or pn with a parameter does not
// count.
bool destination_read_whole(const Word* next) {
  const char* text = next != nullptr ? word_text(next) : nullptr;
  if (text == nullptr) return false;
  for (const char* name : {"\\listtable", "\\listoverridetable", "\\pn", "\\footnote"})
    if (std::strcmp(text, name) == 0) return true;
  return false;
}
