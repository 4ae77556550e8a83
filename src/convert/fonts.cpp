// The font table, the font control words and the switch of the character set
// for symbol and Greek fonts.
#include "convert/fonts.h"

#include "convert/conversion.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/attr.h"
#include "convert/codepage.h"
#include "charset/codepage_names.h"
#include "charset/converter.h"
#include "charset/font_family.h"
#include "convert/stylesheet.h"
#include "convert/handlers.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace {

// Longest font name collected from one declaration.
constexpr std::size_t max_font_name = 16383;

// The font chosen in each open group: a row of the font table (-1 for none), or the
// Symbol family word, whose character set takes effect when a nested group ends.
struct FontScope {
  std::int64_t row = -1;
  bool symbol_family = false;
};

struct FontsState : FileState {
  static constexpr StateSlot slot = StateSlot::fonts;
  // The declared fonts in declaration order. The table grows with the document
  // rather than stopping at a fixed number of rows, so every declared font can be
  // selected; its size stays proportional to the font table text that declared it.
  std::vector<FontEntry> font_table;
  // Number -> index of the first row with that number (the row that counts).
  std::unordered_map<std::int32_t, std::size_t> first_row_of;
  std::vector<FontScope> font_scopes;
  // The code page a font put in force ("SYMBOL", "cp1253", "cp932" ...); empty while the
  // document's own is in force.
  std::string font_source;
  // The document's converter put aside while a symbol or Greek font is in force
  // was the invalid one (no code page named: cp1252 character by character).
  // saved_converter cannot say so by itself, since invalid also means "nothing
  // put aside".
  bool saved_converter_is_default = false;
};

FontsState& S(Conversion& cv) { return state_of<FontsState>(cv); }

// Leading decimal number (optional sign, digits), saturating at the int32 range.
std::int32_t parse_font_number(const char* text) {
  bool negative = false;
  if (*text == '-' || *text == '+') negative = (*text++ == '-');
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<std::int32_t>(value);
}

struct DecimalText {
  char text[16];
};

DecimalText decimal(std::int32_t value) {
  DecimalText d{};
  auto result = std::to_chars(d.text, d.text + sizeof d.text - 1, value);
  *result.ptr = '\0';
  return d;
}

// One font declaration as the font table gives it: a group per font ({\f0\fswiss
// Helvetica;}, with \fN anywhere in it, as Word's theme fonts have it), or a run of words
// in the table itself ({\fonttbl\f0\fswiss Helvetica;\f1 Menlo;}).
struct Declaration {
  bool numbered = false;
  bool name_ended = false;
  std::int32_t number = 0;
  std::int32_t charset = -1;
  std::int32_t code_page = 0;  // \cpgN
  FontFamilyWord family = FontFamilyWord::none;
  bool fixed_pitch = false;    // \fprq1
  std::string name;            // bytes in the font's code page
};

bool starts_with_number(const char* p) {
  if (*p == '-') ++p;
  return *p >= '0' && *p <= '9';
}

// \fN, \fcharsetN, \cpgN: the number after a word's name, or false.
bool numbered_word(const char* text, const char* name, std::int32_t* value) {
  std::size_t length = std::strlen(name);
  if (text[0] != '\\' || std::strncmp(text + 1, name, length) != 0) return false;
  if (!starts_with_number(text + 1 + length)) return false;
  *value = parse_font_number(text + 1 + length);
  return true;
}

void append_name(Conversion& cv, Declaration& d, const char* bytes, std::size_t length) {
  if (d.name_ended) return;
  const char* semicolon = static_cast<const char*>(std::memchr(bytes, ';', length));
  if (semicolon != nullptr) {
    length = static_cast<std::size_t>(semicolon - bytes);
    d.name_ended = true;
  }
  if (d.name.size() + length > max_font_name) {
    out_text(cv.output, "Invalid font table entry\n");  // the name starts again after this piece
    d.name.clear();
    return;
  }
  d.name.append(bytes, length);
}

// Reads one word of a declaration.
void read_declaration_word(Conversion& cv, Declaration& d, const char* text) {
  std::int32_t value;
  if (text[0] != '\\') {
    append_name(cv, d, text, std::strlen(text));
  } else if (text[1] == '\'' && text[2] != '\0' && text[3] != '\0') {
    char byte = static_cast<char>(hex_pair_value(text + 2));
    append_name(cv, d, &byte, 1);
  } else if (text[1] == '\\' || text[1] == '{' || text[1] == '}') {
    append_name(cv, d, text + 1, 1);
  } else if (numbered_word(text, "fcharset", &value)) {
    d.charset = value;
  } else if (numbered_word(text, "cpg", &value)) {
    d.code_page = value;
  } else if (numbered_word(text, "fprq", &value)) {
    d.fixed_pitch = value == 1;
  } else if (font_family_word(text + 1) != FontFamilyWord::none) {
    d.family = font_family_word(text + 1);
  } else if (!d.numbered && numbered_word(text, "f", &value)) {
    d.numbered = true;
    d.number = value;
  }
}

// The code page of a Western font (character set 0): 1252, whatever code page the
// document names, as other readers take it; in a double-byte document its lead bytes would
// otherwise swallow the Western text (curly quotes, no-break spaces). In a document in
// 1252 the document's converter stays in force (0).
std::int32_t western_code_page(Conversion& cv) { return document_code_page(cv) == 1252 ? 0 : 1252; }

// The code page a declaration's text is in: \cpg first, then the character set.
std::int32_t declared_code_page(Conversion& cv, const Declaration& d) {
  if (d.code_page != 0) return d.code_page;
  if (d.charset == 0) return western_code_page(cv);
  return d.charset >= 0 ? charset_code_page(d.charset) : 0;
}

std::string name_in_utf8(Conversion& cv, const std::string& bytes, std::int32_t code_page) {
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return bytes_to_utf8(cv, invalid_converter, bytes);  // drops control characters
  if (code_page == 0) return bytes_to_utf8(cv, cv.current_converter, bytes);
  CharsetConverter own = open_code_page(cv, code_page);
  std::string text = bytes_to_utf8(cv, own, bytes);
  if (converter_is_valid(own)) converter_close(cv.charmaps, own);
  return text;
}

void add_font(Conversion& cv, FontEntry font) {
  auto& st = S(cv);
  st.first_row_of.emplace(font.number, st.font_table.size());
  st.font_table.push_back(std::move(font));
}

void write_font_row(Conversion& cv, std::int32_t number, const std::string& name) {
  char* nr = substitute_number(cv.personality->tags[tag_fonttable_fontnr], number);
  if (nr != nullptr) {
    if (print_tag(cv.output, nr) != 0)
      report_note(cv.messages, (std::string("Tag name \"") + tag_name(tag_fonttable_fontnr) +
                                "\" do not take so many arguments").c_str());
    mem_free(nr);
  }
  // Font names come from the document: escape them like document text.
  std::string shown = mapped_text(cv.output, name.c_str());
  write_tag(cv.output, tag_fonttable_fontname, {shown.c_str()});
}

// Writes the row of a finished declaration and keeps the font.
void finish_declaration(Conversion& cv, Declaration& d) {
  if (d.numbered) {
    std::int32_t code_page = declared_code_page(cv, d);
    FontEntry font{d.number, name_in_utf8(cv, d.name, code_page), code_page};
    font.generic = generic_font_family(d.family, d.fixed_pitch, font.name);
    write_font_row(cv, font.number, font.name);
    add_font(cv, std::move(font));
  }
  d = Declaration{};
}

void read_declaration_group(Conversion& cv, const Word* first) {
  Declaration d;
  for (const Word* w = first; w != nullptr; w = w->next) {
    const char* text = word_text(w);
    if (text != nullptr) read_declaration_word(cv, d, text);  // nested groups say no name
  }
  finish_declaration(cv, d);
}

void write_font_summary(Conversion& cv) {
  auto& st = S(cv);
  char text[64];
  std::snprintf(text, sizeof text, "font table contains %d fonts total",
                static_cast<int>(st.font_table.size() > INT_MAX ? INT_MAX : st.font_table.size()));
  write_comment(cv.output, text);
  if (!cv.opt.debug) return;
  std::string dump = "font table dump: \n";
  for (const FontEntry& f : st.font_table) {
    DecimalText nr = decimal(f.number);
    dump += " font ";
    dump += nr.text;
    dump += " = ";
    dump += mapped_text(cv.output, f.name.c_str());
    dump += '\n';
  }
  write_comment(cv.output, dump.c_str());
}

std::int64_t find_font_row(Conversion& cv, std::int32_t number) {
  auto& st = S(cv);
  auto found = st.first_row_of.find(number);
  return found == st.first_row_of.end() ? -1 : static_cast<std::int64_t>(found->second);
}

// Puts the document's converter aside (once) and puts opened, the converter of the
// font's code page source, in its place.
void switch_to_font_converter(Conversion& cv, const std::string& source, CharsetConverter opened) {
  auto& st = S(cv);
  bool put_aside = converter_is_valid(cv.saved_converter) || st.saved_converter_is_default;
  if (put_aside) {
    if (converter_is_valid(cv.current_converter))
      cv.current_converter = converter_close(cv.charmaps, cv.current_converter);
  } else if (converter_is_valid(cv.current_converter)) {
    cv.saved_converter = cv.current_converter;
  } else {
    st.saved_converter_is_default = true;
  }
  cv.current_converter = opened;
  st.font_source = source;
}

void switch_to_font_charset(Conversion& cv, const std::string& source) {
  if (source == S(cv).font_source) return;  // in force already
  switch_to_font_converter(cv, source, converter_open(cv.charmaps, "UTF-8", source.c_str()));
}

void restore_document_charset(Conversion& cv) {
  auto& st = S(cv);
  if (converter_is_valid(cv.saved_converter)) {
    if (converter_is_valid(cv.current_converter))
      cv.current_converter = converter_close(cv.charmaps, cv.current_converter);
    cv.current_converter = cv.saved_converter;
    converter_invalidate(&cv.saved_converter);
  } else if (st.saved_converter_is_default) {
    if (converter_is_valid(cv.current_converter))
      cv.current_converter = converter_close(cv.charmaps, cv.current_converter);
    converter_invalidate(&cv.current_converter);
  }
  st.saved_converter_is_default = false;
  st.font_source.clear();
}

// Puts the code page of a font in force: the symbol and Greek rules go by its name,
// then its character set; other fonts read the document's code page.
void select_font_code_page(Conversion& cv, const FontEntry& font) {
  if (font.name.find("Symbol") != std::string::npos) {
    switch_to_font_charset(cv, "SYMBOL");
  } else if (font.name.find("Greek") != std::string::npos) {
    switch_to_font_charset(cv, "cp1253");
  } else if (font.code_page != 0) {
    std::string source = code_page_source(font.code_page);
    if (source == S(cv).font_source) return;
    CharsetConverter opened = open_code_page(cv, font.code_page);
    if (converter_is_valid(opened))
      switch_to_font_converter(cv, source, opened);
    else
      restore_document_charset(cv);  // a code page we do not have: the document's
  } else {
    restore_document_charset(cv);
  }
}

}  // namespace

std::string font_fallbacks(Conversion& cv, const std::string& name, const char* generic) {
  if (!tag_is_set(cv.output, tag_font_compatible)) return generic;
  std::string text;
  for (const char* const* face = metric_compatible_fonts(name); *face != nullptr; ++face)
    text += tag_text(cv.output, tag_font_compatible, {*face});
  return text + generic;
}

namespace {

FontScope& current_font_scope(Conversion& cv) {
  auto& st = S(cv);
  if (st.font_scopes.empty()) st.font_scopes.emplace_back();
  return st.font_scopes.back();
}

// The attribute text of a font: its name, and its generic family when the personality
// writes one.
std::string font_attribute(Conversion& cv, const std::string& name, const char* generic) {
  if (!tag_is_set(cv.output, tag_font_family_begin)) return name;
  std::string text = name;
  text += font_family_separator;
  text += font_fallbacks(cv, name, generic);
  return text;
}

HandlerResult push_family(Conversion& cv, const char* fonts, const char* generic) {
  push_attribute(cv, attr_font, font_attribute(cv, fonts, generic).c_str());
  FontScope& scope = current_font_scope(cv);
  scope.row = -1;
  scope.symbol_family = std::strcmp(fonts, "Symbol") == 0;
  return HandlerResult::go_on;
}

}  // namespace

void process_font_table(Conversion& cv, Word* first) {
  // Room for a font a declaration group, made once: a table that grows doubles its
  // entries and holds the old ones while it copies them.
  std::size_t groups = 0;
  for (const Word* w = first; w != nullptr; w = w->next) groups += word_text(w) == nullptr ? 1 : 0;
  auto& st = S(cv);
  st.font_table.reserve(st.font_table.size() + groups);
  st.first_row_of.reserve(st.first_row_of.size() + groups);
  write_tag(cv.output, tag_fonttable_begin);
  Declaration flat;  // declarations written in the table itself, without groups
  for (const Word* w = first; w != nullptr; w = w->next) {
    const char* text = word_text(w);
    if (text == nullptr) {
      if (w->child != nullptr && !flat.numbered) read_declaration_group(cv, w->child);
      continue;
    }
    std::int32_t number;
    if (flat.numbered && numbered_word(text, "f", &number)) finish_declaration(cv, flat);
    read_declaration_word(cv, flat, text);
    if (flat.name_ended) finish_declaration(cv, flat);
  }
  finish_declaration(cv, flat);
  write_tag(cv.output, tag_fonttable_end);
  write_font_summary(cv);
}

const FontEntry* find_font(Conversion& cv, std::int32_t number) {
  std::int64_t row = find_font_row(cv, number);
  return row < 0 ? nullptr : &S(cv).font_table[static_cast<std::size_t>(row)];
}

void enter_font_scope(Conversion& cv) {
  auto& st = S(cv);
  st.font_scopes.push_back(st.font_scopes.empty() ? FontScope{} : st.font_scopes.back());
}

void leave_font_scope(Conversion& cv) {
  auto& st = S(cv);
  if (!st.font_scopes.empty()) st.font_scopes.pop_back();
  const FontScope scope = st.font_scopes.empty() ? FontScope{} : st.font_scopes.back();
  if (scope.symbol_family)
    switch_to_font_charset(cv, "SYMBOL");
  else if (scope.row >= 0)
    select_font_code_page(cv, st.font_table[static_cast<std::size_t>(scope.row)]);
  else
    restore_document_charset(cv);
}

void reset_font_table(Conversion& cv) {
  auto& st = S(cv);
  st.font_table.clear();
  st.font_table.shrink_to_fit();
  st.first_row_of.clear();
  st.font_scopes.clear();
  st.saved_converter_is_default = false;
  st.font_source.clear();
}

MIVRA_HANDLER(handle_fonttbl) {
  (void)alignment, (void)has_param, (void)param;
  if (w != nullptr && w->next != nullptr) process_font_table(cv, w->next);
  return HandlerResult::skip_rest;
}

namespace {

// Whether printable_font_name keeps anything of name: a character other than a space
// that it does not leave out. Asked for every font and size change, so it copies nothing.
bool has_printable_name(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c > 0x20 && c != 0x7f && c != '\'' && c != '"' && c != '\\') return true;
  }
  return false;
}

}  // namespace

// The font written on the body, or nullptr (none, or the personality writes none).
const FontEntry* body_font(Conversion& cv, std::string* shown_name) {
  if (!tag_is_set(cv.output, tag_body_begin_font)) return nullptr;
  const StyleLook* normal = style_look(cv, 0);  // Normal is style 0
  std::int32_t number = normal != nullptr && normal->font >= 0 ? normal->font : cv.state.default_font;
  const FontEntry* font = number >= 0 ? find_font(cv, number) : nullptr;
  if (font == nullptr || !has_printable_name(font->name.c_str())) return nullptr;
  if (shown_name != nullptr) *shown_name = printable_font_name(font->name.c_str());
  return font;
}

bool is_body_font(Conversion& cv, std::int32_t number) {
  const FontEntry* font = body_font(cv, nullptr);
  return font != nullptr && font->number == number && !attribute_in_effect(cv, attr_font);
}

MIVRA_HANDLER(handle_font) {
  (void)w, (void)alignment;
  if (!has_param) return HandlerResult::go_on;
  std::int64_t row = find_font_row(cv, param);
  if (row < 0) {
    char text[48];
    std::snprintf(text, sizeof text, "invalid font number %d", static_cast<int>(param));
    write_comment(cv.output, text);
    return HandlerResult::go_on;
  }
  const FontEntry& font = S(cv).font_table[static_cast<std::size_t>(row)];
  if (tag_is_set(cv.output, tag_fonttable_begin)) {
    // Fonts named by their number, matching the font table the personality wrote.
    DecimalText number = decimal(param);
    push_attribute(cv, attr_font, number.text);
  } else if (!is_body_font(cv, param)) {
    // The attribute keeps the name; the attribute writer escapes it for the output.
    push_attribute(cv, attr_font, font_attribute(cv, font.name, font.generic).c_str());
  }
  FontScope& scope = current_font_scope(cv);
  scope.row = row;
  scope.symbol_family = false;
  select_font_code_page(cv, font);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_fnil) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family(cv, "Times,TimesRoman,TimesNewRoman", "serif");
}

MIVRA_HANDLER(handle_froman) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family(cv, "Times,Palatino", "serif");
}

MIVRA_HANDLER(handle_fswiss) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family(cv, "Helvetica,Arial", "sans-serif");
}

MIVRA_HANDLER(handle_fmodern) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family(cv, "Courier,Verdana", "monospace");
}

MIVRA_HANDLER(handle_fscript) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family(cv, "Cursive,ZapfChancery", "cursive");
}

MIVRA_HANDLER(handle_fdecor) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family(cv, "ZapfChancery", "fantasy");
}

MIVRA_HANDLER(handle_ftech) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family(cv, "Symbol", "serif");
}

bool symbol_code_page_in_force(Conversion& cv) { return S(cv).font_source == "SYMBOL"; }

FileState* make_state_fonts() { return new FontsState(); }
