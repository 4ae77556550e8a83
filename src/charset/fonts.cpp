// The font table, the font control words and the switch of the character set
// for symbol and Greek fonts.
#include "charset/fonts.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "attr/attr.h"
#include "charset/codepage.h"
#include "charset/converter.h"
#include "convert/handlers.h"
#include "driver/malloc.h"
#include "driver/options.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

// Longest font name collected from one declaration.
constexpr std::size_t max_font_name = 16383;

// The declared fonts in declaration order. The table grows with the document
// rather than stopping at a fixed number of rows, so every declared font can be
// selected; its size stays proportional to the font table text that declared it.
std::vector<FontEntry> font_table;
// Number -> index of the first row with that number (the row that counts).
std::unordered_map<std::int32_t, std::size_t> first_row_of;

// The document's converter put aside while a symbol or Greek font is in force
// was the invalid one (no code page named: cp1252 character by character).
// saved_converter cannot say so by itself, since invalid also means "nothing
// put aside".
bool saved_converter_is_default = false;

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

// Collects the name of one declaration group whose first word is child.
std::string collect_font_name(const Word* child) {
  std::string name;
  for (const Word* w = child->next; w != nullptr; w = w->next) {
    const char* text = word_text(w);
    if (text == nullptr || text[0] == '\\') continue;
    std::size_t length = std::strlen(text);
    if (name.size() + length > max_font_name) {
      out_text("Invalid font table entry\n");
      name.clear();
      continue;
    }
    name.append(text, length);
  }
  std::size_t semicolon = name.find(';');
  if (semicolon != std::string::npos) name.erase(semicolon);
  return name;
}

void add_font(std::int32_t number, std::string name) {
  first_row_of.emplace(number, font_table.size());
  font_table.push_back(FontEntry{number, std::move(name)});
}

void write_font_row(std::int32_t number, const std::string& name) {
  char* nr = substitute_number(current_personality->tags[tag_fonttable_fontnr], number);
  if (nr != nullptr) {
    if (print_tag(nr) != 0)
      std::fprintf(stderr, "Tag name \"%s\" do not take so many arguments",
                   tag_name(tag_fonttable_fontnr));
    mem_free(nr);
  }
  // Font names come from the document: escape them like document text.
  std::string shown = mapped_text(name.c_str());
  write_tag(tag_fonttable_fontname, {shown.c_str()});
}

void write_font_summary() {
  char text[64];
  std::snprintf(text, sizeof text, "font table contains %d fonts total",
                static_cast<int>(font_table.size() > INT_MAX ? INT_MAX : font_table.size()));
  write_comment(text);
  if (!opt_debug) return;
  std::string dump = "font table dump: \n";
  for (const FontEntry& f : font_table) {
    DecimalText nr = decimal(f.number);
    dump += " font ";
    dump += nr.text;
    dump += " = ";
    dump += mapped_text(f.name.c_str());
    dump += '\n';
  }
  write_comment(dump.c_str());
}

const FontEntry* find_font(std::int32_t number) {
  auto found = first_row_of.find(number);
  return found == first_row_of.end() ? nullptr : &font_table[found->second];
}

// Puts the document's converter aside (once) and opens the font's own.
void switch_to_font_charset(const char* source) {
  bool put_aside = converter_is_valid(saved_converter) || saved_converter_is_default;
  if (put_aside) {
    if (converter_is_valid(current_converter))
      current_converter = converter_close(current_converter);
  } else if (converter_is_valid(current_converter)) {
    saved_converter = current_converter;
  } else {
    saved_converter_is_default = true;
  }
  current_converter = converter_open("UTF-8", source);
}

void restore_document_charset() {
  if (converter_is_valid(saved_converter)) {
    if (converter_is_valid(current_converter))
      current_converter = converter_close(current_converter);
    current_converter = saved_converter;
    converter_invalidate(&saved_converter);
  } else if (saved_converter_is_default) {
    if (converter_is_valid(current_converter))
      current_converter = converter_close(current_converter);
    converter_invalidate(&current_converter);
  }
  saved_converter_is_default = false;
}

HandlerResult push_family(const char* fonts) {
  push_attribute(attr_font, fonts);
  return HandlerResult::go_on;
}

}  // namespace

void process_font_table(Word* first) {
  write_tag(tag_fonttable_begin);
  for (const Word* w = first; w != nullptr; w = w->next) {
    if (word_text(w) != nullptr || w->child == nullptr) continue;
    const char* head = word_text(w->child);
    if (head == nullptr || head[0] != '\\' || head[1] != 'f') continue;
    std::int32_t number = parse_font_number(head + 2);
    std::string name = collect_font_name(w->child);
    write_font_row(number, name);
    add_font(number, std::move(name));
  }
  write_tag(tag_fonttable_end);
  write_font_summary();
}

void select_font_charset(const char* font_text) {
  if (font_text != nullptr && std::strstr(font_text, "Symbol") != nullptr)
    switch_to_font_charset("SYMBOL");
  else if (font_text != nullptr && std::strstr(font_text, "Greek") != nullptr)
    switch_to_font_charset("cp1253");
  else
    restore_document_charset();
}

void reset_font_table() {
  font_table.clear();
  font_table.shrink_to_fit();
  first_row_of.clear();
  saved_converter_is_default = false;
}

MIVRA_HANDLER(handle_fonttbl) {
  (void)alignment, (void)has_param, (void)param;
  if (w != nullptr && w->next != nullptr) process_font_table(w->next);
  return HandlerResult::skip_rest;
}

MIVRA_HANDLER(handle_font) {
  (void)w, (void)alignment;
  if (!has_param) return HandlerResult::go_on;
  const FontEntry* font = find_font(param);
  if (font == nullptr) {
    char text[48];
    std::snprintf(text, sizeof text, "invalid font number %d", static_cast<int>(param));
    write_comment(text);
    return HandlerResult::go_on;
  }
  if (tag_is_set(tag_fonttable_begin)) {
    // Fonts named by their number, matching the font table the personality wrote.
    DecimalText number = decimal(param);
    push_attribute(attr_font, number.text);
    select_font_charset(number.text);
  } else {
    // The recorded text is escaped; the character set follows the raw name.
    // The attribute keeps the raw name (the character set follows it at every group
    // end); the attribute writer escapes it for the output.
    push_attribute(attr_font, font->name.c_str());
    select_font_charset(font->name.c_str());
  }
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_fnil) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family("Times,TimesRoman,TimesNewRoman");
}

MIVRA_HANDLER(handle_froman) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family("Times,Palatino");
}

MIVRA_HANDLER(handle_fswiss) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family("Helvetica,Arial");
}

MIVRA_HANDLER(handle_fmodern) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family("Courier,Verdana");
}

MIVRA_HANDLER(handle_fscript) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family("Cursive,ZapfChancery");
}

MIVRA_HANDLER(handle_fdecor) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family("ZapfChancery");
}

MIVRA_HANDLER(handle_ftech) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  return push_family("Symbol");
}
