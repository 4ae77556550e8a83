#include "charset/codepage.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/diag.h"
#include "driver/malloc.h"
#include "driver/options.h"
#include "personality/output.h"

CharsetConverter current_converter = invalid_converter;
CharsetConverter saved_converter = invalid_converter;

namespace {

constexpr const char* default_code_page = "cp1252";
constexpr const char* target_encoding = "UTF-8";
constexpr std::size_t convert_area = 4;

// iconv is slow when called for every byte of a large document, so the conversion of
// each byte value is remembered for the converter in use. The key is the converter's
// descriptor and table together with the open/close generation, so a converter that was
// closed and replaced by another at the same address is never mistaken for the old one.
enum class Slot : unsigned char { unknown, converted, failed, failed_default };

struct CachedByte {
  Slot slot;
  unsigned char length;
  char text[convert_area + 1];
  std::int32_t code_point;
};

struct ConversionCache {
  iconv_t descriptor = invalid_descriptor;
  char** charmap = nullptr;
  std::uint64_t generation = ~std::uint64_t{0};
  CachedByte bytes[256];
};

ConversionCache cache;

// Descriptors seen holding state between calls (a buffered character, a shift state).
// Their results depend on the bytes before, so they are converted byte by byte, always.
std::vector<iconv_t> stateful_descriptors;

// The text handed out last by translate_char when it had to be built.
char* built_text = nullptr;
char noremap_text[2];

bool is_stateful(iconv_t descriptor) {
  for (iconv_t d : stateful_descriptors)
    if (d == descriptor) return true;
  return false;
}

void mark_stateful(iconv_t descriptor) {
  if (!is_stateful(descriptor)) stateful_descriptors.push_back(descriptor);
}

std::int32_t decode_utf8(const char* text, std::size_t length) {
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  switch (length) {
    case 0:
      return 0;
    case 1:
      return b[0];
    case 2:
      return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
    case 3:
      return ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
    default:
      return ((b[0] & 0x07) << 18) | ((b[1] & 0x3F) << 12) | ((b[2] & 0x3F) << 6) |
             (b[3] & 0x3F);
  }
}

// Converts one byte. Returns false on a conversion error; *consumed_silently is set when
// the converter took the byte but wrote nothing (a shift or a held-back character).
bool convert_one(CharsetConverter c, int code, CachedByte* out, bool* consumed_silently) {
  char in_byte = static_cast<char>(code);
  char* in = &in_byte;
  std::size_t in_left = 1;
  char area[convert_area];
  char* op = area;
  std::size_t out_left = convert_area;
  std::size_t result = converter_convert(c, &in, &in_left, &op, &out_left);
  *consumed_silently = false;
  if (result == static_cast<std::size_t>(-1)) return false;
  std::size_t written = convert_area - out_left;
  *consumed_silently = written == 0 && in_left == 0;
  std::memcpy(out->text, area, written);
  out->text[written] = '\0';
  // The converted bytes are read as a text: a nul byte ends it.
  out->length = static_cast<unsigned char>(std::strlen(out->text));
  out->code_point = decode_utf8(out->text, out->length);
  return true;
}

void fill_slot(CharsetConverter c, int byte, CachedByte* entry) {
  bool silent = false;
  if (converter_is_valid(c)) {
    entry->slot = convert_one(c, byte, entry, &silent) ? Slot::converted : Slot::failed;
    return;
  }
  CharsetConverter once = converter_open(target_encoding, default_code_page);
  entry->slot = convert_one(once, byte, entry, &silent) ? Slot::converted : Slot::failed_default;
  converter_close(once);
}

// The conversion of one byte by c, from the cache when that gives the same result.
const CachedByte* converted_byte(CharsetConverter c, int byte) {
  static CachedByte uncached;
  const bool by_descriptor = c.descriptor != invalid_descriptor;
  if (by_descriptor && is_stateful(c.descriptor)) {
    bool silent = false;
    uncached.slot = convert_one(c, byte, &uncached, &silent) ? Slot::converted : Slot::failed;
    return &uncached;
  }
  if (cache.descriptor != c.descriptor || cache.charmap != c.charmap ||
      cache.generation != converter_generation()) {
    cache.descriptor = c.descriptor;
    cache.charmap = c.charmap;
    for (CachedByte& b : cache.bytes) b.slot = Slot::unknown;
  }
  CachedByte* entry = &cache.bytes[byte];
  if (entry->slot == Slot::unknown) {
    if (by_descriptor) {
      bool silent = false;
      entry->slot = convert_one(c, byte, entry, &silent) ? Slot::converted : Slot::failed;
      if (silent) {
        // The descriptor now holds state: nothing it converts can be remembered.
        mark_stateful(c.descriptor);
        uncached = *entry;
        entry->slot = Slot::unknown;
        return &uncached;
      }
    } else {
      fill_slot(c, byte, entry);
    }
  }
  // The one-character converter of the default code page bumps the generation itself.
  cache.generation = converter_generation();
  return entry;
}

// The character map's entries for the code points 0 to 255, looked up once per record:
// every byte of document text asks for one of them.
struct SmallMap {
  const OutputPersonality* personality = nullptr;
  std::uint64_t revision = ~std::uint64_t{0};
  const char* text[256] = {};
};

SmallMap small_map;

const char* char_map_entry(const OutputPersonality* p, std::int32_t code_point) {
  if (code_point < 0 || code_point > 255) return int_string_find(p->char_map, code_point);
  if (small_map.personality != p || small_map.revision != personality_revision()) {
    small_map.personality = p;
    small_map.revision = personality_revision();
    for (int k = 0; k < 256; ++k) small_map.text[k] = int_string_find(p->char_map, k);
  }
  return small_map.text[code_point];
}

}  // namespace

void select_code_page(const char* source) {
  if (converter_is_valid(current_converter)) current_converter = converter_close(current_converter);
  current_converter = converter_open(target_encoding, source);
}

const char* translate_char(const OutputPersonality* p, CharsetConverter c, int code) {
  REQUIRE_PARAM(p, "output");
  if (opt_noremap) {
    noremap_text[0] = static_cast<char>(code);
    noremap_text[1] = '\0';
    return noremap_text;
  }
  const CachedByte* t = converted_byte(c, code & 0xFF);
  if (t->slot == Slot::failed) {
    std::fputs("mivra: Error in executing iconv\n", stderr);
    return nullptr;
  }
  if (t->slot == Slot::failed_default) {
    std::fputs("mivra: Error in executing iconv1\n", stderr);
    return nullptr;
  }
  if (!p->char_map.empty()) {
    const char* mapped = char_map_entry(p, t->code_point);
    if (mapped != nullptr) return mapped;
  }
  const char* unisymbol = p->tags[tag_unisymbol_print];
  if (t->code_point > 127 && unisymbol != nullptr) {
    if (built_text != nullptr) mem_free(built_text);
    built_text = substitute_number(unisymbol, t->code_point);
    return built_text;
  }
  return t->text;
}

void write_escaped_char(int value) {
  const char* text = translate_char(current_personality, current_converter, value);
  if (text == nullptr || text[0] == '\0') {
    char note[32];
    std::snprintf(note, sizeof note, "char 0x%02x", static_cast<unsigned>(value));
    write_comment(note);
    return;
  }
  write_tag(tag_word_begin);
  out_text(text);
  write_tag(tag_word_end);
}

MIVRA_HANDLER(handle_ansi) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  select_code_page("cp1252");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_mac) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  select_code_page("mac");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pc) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  select_code_page("cp437");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pca) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  select_code_page("cp850");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_ansicpg) {
  (void)w, (void)alignment, (void)has_param;
  char source[16];
  std::snprintf(source, sizeof source, "cp%ld", static_cast<long>(param));
  source[7] = '\0';  // encoding names are cut to seven characters
  select_code_page(source);
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_unicode) {
  (void)w, (void)alignment, (void)has_param;
  const OutputPersonality* p = current_personality;
  REQUIRE_PARAM(p, "output");
  const char* mapped = int_string_find(p->char_map, param);
  if (mapped != nullptr) {
    out_text(mapped);
    return HandlerResult::skip_next;
  }
  if (p->tags[tag_unisymbol_print] != nullptr) {
    char number[16];
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(param));
    write_tag(tag_unisymbol_print, {number});
    return HandlerResult::skip_next;
  }
  return HandlerResult::go_on;
}
