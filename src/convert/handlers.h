// Control-word handlers reached through the control-word table.
#pragma once

// A forward declaration is enough here because every handler below takes the conversion only by
// reference; handler.h declares the same type.
struct Conversion;

#include <cstdio>

#include "convert/handler.h"

// Handlers that do nothing or skip their group.
MIVRA_HANDLER(handle_nothing);
// Each MIVRA_HANDLER line expands to a function declaration with exactly the ControlWordHandler
// signature, so its address fits that pointer type; changing the macro's parameter list changes
// every handler at once, and all its parameters are marked maybe_unused so handlers that ignore
// them compile without warnings.
MIVRA_HANDLER(handle_skip_group);

// Paragraphs, breaks and special characters.
MIVRA_HANDLER(handle_par);
// hidden_word_kind counts \line, \tab, \bullet, \emdash, \endash and the four quote words among
// the words that write nothing under hidden text.
MIVRA_HANDLER(handle_line);
MIVRA_HANDLER(handle_page);
MIVRA_HANDLER(handle_sect);
MIVRA_HANDLER(handle_tab);
MIVRA_HANDLER(handle_lquote);
MIVRA_HANDLER(handle_rquote);
MIVRA_HANDLER(handle_ldblquote);
MIVRA_HANDLER(handle_rdblquote);
MIVRA_HANDLER(handle_endash);
MIVRA_HANDLER(handle_emdash);
MIVRA_HANDLER(handle_bullet);
MIVRA_HANDLER(handle_nonbreaking_space);
MIVRA_HANDLER(handle_nonbreaking_hyphen);
MIVRA_HANDLER(handle_optional_hyphen);

// Paragraph structure: styles, lists, notes (src/convert/block.cpp, stylesheet.cpp,
// list.cpp, footnote.cpp).
MIVRA_HANDLER(handle_stylesheet);
MIVRA_HANDLER(handle_style);
MIVRA_HANDLER(handle_outlinelevel);
MIVRA_HANDLER(handle_list_override);
MIVRA_HANDLER(handle_list_level);
MIVRA_HANDLER(handle_listtable);
MIVRA_HANDLER(handle_listoverridetable);
MIVRA_HANDLER(handle_pn);
MIVRA_HANDLER(handle_note_numbering);
MIVRA_HANDLER(handle_list_marker_text);
// Under hidden text, hidden_word_kind classes \footnote as group_gone, the same as \pict, \shp and
// \object.
MIVRA_HANDLER(handle_footnote);
// hidden_word_kind counts \chftn, like \field, among the words that write nothing under hidden
// text.
MIVRA_HANDLER(handle_chftn);

// Fonts (src/convert/fonts.cpp).
MIVRA_HANDLER(handle_fonttbl);
// The language survey in language.cpp reads \fN and \fcharsetN on its own, from font table entries
// and from text, to learn which non-Latin charsets the used fonts bring in.
MIVRA_HANDLER(handle_font);
MIVRA_HANDLER(handle_fnil);
MIVRA_HANDLER(handle_froman);
MIVRA_HANDLER(handle_fswiss);
MIVRA_HANDLER(handle_fmodern);
MIVRA_HANDLER(handle_fscript);
MIVRA_HANDLER(handle_fdecor);
MIVRA_HANDLER(handle_ftech);

// Character formatting (src/convert/format.cpp).
MIVRA_HANDLER(handle_bold);
MIVRA_HANDLER(handle_italic);
MIVRA_HANDLER(handle_underline);
MIVRA_HANDLER(handle_dotted_underline);
MIVRA_HANDLER(handle_dash_underline);
MIVRA_HANDLER(handle_dash_dot_underline);
MIVRA_HANDLER(handle_dash_dot_dot_underline);
MIVRA_HANDLER(handle_double_underline);
MIVRA_HANDLER(handle_thick_underline);
MIVRA_HANDLER(handle_word_underline);
MIVRA_HANDLER(handle_wave_underline);
MIVRA_HANDLER(handle_underline_none);
MIVRA_HANDLER(handle_superscript);
MIVRA_HANDLER(handle_subscript);
MIVRA_HANDLER(handle_no_super_sub);
MIVRA_HANDLER(handle_strikethrough);
MIVRA_HANDLER(handle_double_strikethrough);
MIVRA_HANDLER(handle_all_caps);
MIVRA_HANDLER(handle_small_caps);
MIVRA_HANDLER(handle_shadow);
MIVRA_HANDLER(handle_outline);
MIVRA_HANDLER(handle_emboss);
MIVRA_HANDLER(handle_engrave);
MIVRA_HANDLER(handle_expand);
MIVRA_HANDLER(handle_font_size);
MIVRA_HANDLER(handle_plain);

// Colours (src/convert/color.cpp).
MIVRA_HANDLER(handle_colortbl);
// \cf, \cb and \highlight are not in hidden_word_kind's lists, so formatting words like these stay
// kept under hidden text.
MIVRA_HANDLER(handle_cf);
MIVRA_HANDLER(handle_cb);
MIVRA_HANDLER(handle_highlight);

// Fields, table-of-contents and index entries (src/convert/field.cpp).
MIVRA_HANDLER(handle_field);
MIVRA_HANDLER(handle_destination);
MIVRA_HANDLER(handle_bookmark);
MIVRA_HANDLER(handle_tc);
MIVRA_HANDLER(handle_tcn);
MIVRA_HANDLER(handle_xe);

// Shapes and their properties (src/convert/shape.cpp).
MIVRA_HANDLER(handle_shape);
MIVRA_HANDLER(handle_shape_group);
MIVRA_HANDLER(handle_shape_result);
MIVRA_HANDLER(handle_shape_property);

// Text given twice, as ANSI and as Unicode (src/convert/unicode_escape.cpp).
MIVRA_HANDLER(handle_upr);

// Pictures (src/convert/picture.cpp).
MIVRA_HANDLER(handle_pict);
MIVRA_HANDLER(handle_wmetafile);
MIVRA_HANDLER(handle_macpict);
MIVRA_HANDLER(handle_pnmetafile);
MIVRA_HANDLER(handle_jpegblip);
MIVRA_HANDLER(handle_pngblip);
MIVRA_HANDLER(handle_emfblip);
MIVRA_HANDLER(handle_dibitmap);
MIVRA_HANDLER(handle_picw);
MIVRA_HANDLER(handle_pich);
MIVRA_HANDLER(handle_wbmbitspixel);
MIVRA_HANDLER(handle_picwgoal);
MIVRA_HANDLER(handle_pichgoal);
MIVRA_HANDLER(handle_picscalex);
MIVRA_HANDLER(handle_picscaley);
MIVRA_HANDLER(handle_piccropl);
MIVRA_HANDLER(handle_piccropr);
MIVRA_HANDLER(handle_piccropt);
MIVRA_HANDLER(handle_piccropb);

// Paragraph layout (src/convert/layout.cpp).
MIVRA_HANDLER(handle_left_indent);
MIVRA_HANDLER(handle_right_indent);
MIVRA_HANDLER(handle_first_indent);
MIVRA_HANDLER(handle_space_before);
MIVRA_HANDLER(handle_space_after);
MIVRA_HANDLER(handle_space_before_auto);
MIVRA_HANDLER(handle_space_after_auto);
MIVRA_HANDLER(handle_line_spacing);
MIVRA_HANDLER(handle_line_multiple);
MIVRA_HANDLER(handle_paragraph_shading);
MIVRA_HANDLER(handle_paragraph_pattern);
MIVRA_HANDLER(handle_paragraph_pattern_color);
MIVRA_HANDLER(handle_character_shading);

// The document's defaults (src/convert/document_defaults.cpp).
MIVRA_HANDLER(handle_deff);
MIVRA_HANDLER(handle_defchp);

// Page headers and footers, sections (src/convert/page_furniture.cpp, section.cpp).
MIVRA_HANDLER(handle_header_footer);
MIVRA_HANDLER(handle_titlepg);
MIVRA_HANDLER(handle_facingp);
MIVRA_HANDLER(handle_sectd);
MIVRA_HANDLER(handle_cols);
MIVRA_HANDLER(handle_section_break_kind);
MIVRA_HANDLER(handle_column);

// Document information (src/convert/info.cpp).
MIVRA_HANDLER(handle_info);
