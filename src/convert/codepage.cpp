#include "convert/codepage.h"

#include "convert/conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "charset/codepage_names.h"
#include "support/diag.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "personality/output.h"

namespace {

constexpr const char* default_code_page = "cp1252";
constexpr const char* target_encoding = "UTF-8";
constexpr std::size_t convert_area = 4;

// iconv is slow when called for every byte of a large document, so the conversion of
// each byte value is remembered for the converter in use. The key is the converter's
// descriptor and table together with the open/close generation, so a converter that was
// closed and replaced by another at the same address is never mistaken for the old one.
// incomplete: the byte opens a character of several bytes (a lead byte).
enum class Slot : unsigned char { unknown, converted, failed, failed_default, incomplete };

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

// The character map's entries for the code points 0 to 255, looked up once per record:
// every byte of document text asks for one of them.
struct SmallMap {
  const OutputPersonality* personality = nullptr;
  std::uint64_t revision = ~std::uint64_t{0};
  const char* text[256] = {};
};

// The output text of each byte value that stood for one whole character (or for
// nothing), as decode_byte and character_text gave it, for one personality and the
// converter the cache holds: a run of text then costs a table lookup per byte.
struct ByteText {
  const char* text;  // nullptr: not remembered
  std::size_t length;
};

struct ByteTexts {
  const OutputPersonality* personality = nullptr;
  std::uint64_t revision = ~std::uint64_t{0};
  std::uint64_t epoch = ~std::uint64_t{0};
  ByteText bytes[256] = {};
};

struct CodepageState : FileState {
  static constexpr StateSlot slot = StateSlot::codepage;
  ~CodepageState() override { mem_free(built_text); }
  ConversionCache cache;

  std::int32_t document_code_page_number = 1252;

  // Changes whenever a byte's remembered conversion may no longer hold: the cache was
  // emptied, or a converter turned out to hold state.
  std::uint64_t cache_epoch = 0;

  // Descriptors seen holding state between calls (a buffered character, a shift state).
  // Their results depend on the bytes before, so they are converted byte by byte, always.
  std::vector<iconv_t> stateful_descriptors;

  // The text handed out last by translate_char when it had to be built.
  char* built_text = nullptr;
  char noremap_text[2];
  SmallMap small_map;
  ByteTexts byte_texts;
  // One message per code page, however much text it has.
  std::vector<std::int32_t> reported;
  CachedByte uncached{};
};

CodepageState& S(Conversion& cv) { return state_of<CodepageState>(cv); }

bool is_stateful(Conversion& cv, iconv_t descriptor) {
  for (iconv_t d : S(cv).stateful_descriptors)
    if (d == descriptor) return true;
  return false;
}

void mark_stateful(Conversion& cv, iconv_t descriptor) {
  auto& st = S(cv);
  if (is_stateful(cv, descriptor)) return;
  st.stateful_descriptors.push_back(descriptor);
  ++st.cache_epoch;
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

// Converts one byte. Returns the slot it fills (converted, failed, or incomplete for
// the first byte of a longer character); *consumed_silently is set when the converter
// took the byte but wrote nothing (a shift or a held-back character).
Slot convert_one(CharsetConverter c, int code, CachedByte* out, bool* consumed_silently) {
  char in_byte = static_cast<char>(code);
  char* in = &in_byte;
  std::size_t in_left = 1;
  char area[convert_area];
  char* op = area;
  std::size_t out_left = convert_area;
  std::size_t result = converter_convert(c, &in, &in_left, &op, &out_left);
  *consumed_silently = false;
  if (result == static_cast<std::size_t>(-1)) {
    if (errno != EINVAL) return Slot::failed;
    iconv(c.descriptor, nullptr, nullptr, nullptr, nullptr);
    return Slot::incomplete;
  }
  if (convert_area == out_left && in_left == 0 && c.descriptor != invalid_descriptor) {
    // A code page that holds a letter back for an accent that may follow (Hebrew,
    // Vietnamese) gives it now: the accent, if one comes, follows as a combining mark.
    iconv(c.descriptor, nullptr, nullptr, &op, &out_left);
  }
  std::size_t written = convert_area - out_left;
  *consumed_silently = written == 0 && in_left == 0;
  std::memcpy(out->text, area, written);
  out->text[written] = '\0';
  // The converted bytes are read as a text: a nul byte ends it.
  out->length = static_cast<unsigned char>(std::strlen(out->text));
  out->code_point = decode_utf8(out->text, out->length);
  return Slot::converted;
}

void fill_slot(Conversion& cv, CharsetConverter c, int byte, CachedByte* entry) {
  bool silent = false;
  if (converter_is_valid(c)) {
    entry->slot = convert_one(c, byte, entry, &silent);
    return;
  }
  CharsetConverter once = converter_open(cv.charmaps, target_encoding, default_code_page);
  entry->slot = convert_one(once, byte, entry, &silent) == Slot::converted ? Slot::converted
                                                                          : Slot::failed_default;
  converter_close(cv.charmaps, once);
}

// The conversion of one byte by c, from the cache when that gives the same result.
const CachedByte* converted_byte(Conversion& cv, CharsetConverter c, int byte) {
  auto& st = S(cv);
  const bool by_descriptor = c.descriptor != invalid_descriptor;
  if (by_descriptor && is_stateful(cv, c.descriptor)) {
    bool silent = false;
    st.uncached.slot = convert_one(c, byte, &st.uncached, &silent);
    return &st.uncached;
  }
  if (st.cache.descriptor != c.descriptor || st.cache.charmap != c.charmap ||
      st.cache.generation != cv.charmaps.generation) {
    st.cache.descriptor = c.descriptor;
    st.cache.charmap = c.charmap;
    for (CachedByte& b : st.cache.bytes) b.slot = Slot::unknown;
    ++st.cache_epoch;
  }
  CachedByte* entry = &st.cache.bytes[byte];
  if (entry->slot == Slot::unknown) {
    if (by_descriptor) {
      bool silent = false;
      entry->slot = convert_one(c, byte, entry, &silent);
      if (silent) {
        // The descriptor now holds state: nothing it converts can be remembered.
        mark_stateful(cv, c.descriptor);
        st.uncached = *entry;
        entry->slot = Slot::unknown;
        return &st.uncached;
      }
    } else {
      fill_slot(cv, c, byte, entry);
    }
  }
  // The one-character converter of the default code page bumps the generation itself.
  st.cache.generation = cv.charmaps.generation;
  return entry;
}

// The cache holds c's conversions, and goes on holding them for the next byte.
bool cache_holds(Conversion& cv, CharsetConverter c) {
  auto& st = S(cv);
  return st.cache.descriptor == c.descriptor && st.cache.charmap == c.charmap &&
         st.cache.generation == cv.charmaps.generation &&
         (c.descriptor == invalid_descriptor || !is_stateful(cv, c.descriptor));
}

bool byte_texts_hold(Conversion& cv, const OutputPersonality* p, CharsetConverter c) {
  auto& st = S(cv);
  return st.byte_texts.personality == p && st.byte_texts.revision == p->revision &&
         st.byte_texts.epoch == st.cache_epoch && cache_holds(cv, c);
}

const char* char_map_entry(Conversion& cv, const OutputPersonality* p, std::int32_t code_point) {
  auto& st = S(cv);
  if (code_point < 0 || code_point > 255) return int_string_find(p->char_map, code_point);
  if (st.small_map.personality != p || st.small_map.revision != p->revision) {
    st.small_map.personality = p;
    st.small_map.revision = p->revision;
    for (int k = 0; k < 256; ++k) st.small_map.text[k] = int_string_find(p->char_map, k);
  }
  return st.small_map.text[code_point];
}

}  // namespace

std::int32_t document_code_page(Conversion& cv) { return S(cv).document_code_page_number; }

void select_code_page(Conversion& cv, const char* source) {
  if (converter_is_valid(cv.current_converter)) cv.current_converter = converter_close(cv.charmaps, cv.current_converter);
  cv.current_converter = converter_open(cv.charmaps, target_encoding, source);
}

CharsetConverter open_code_page(Conversion& cv, std::int32_t number) {
  auto& st = S(cv);
  CharsetConverter c = converter_open(cv.charmaps, target_encoding, code_page_source(number).c_str());
  if (!converter_is_valid(c)) {
    if (std::find(st.reported.begin(), st.reported.end(), number) == st.reported.end()) {
      st.reported.push_back(number);
      report_unknown_code_page(cv.messages, number);
    }
  }
  return c;
}

std::string bytes_to_utf8(Conversion& cv, CharsetConverter c, const std::string& bytes) {
  std::string text;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    ByteDecoding d = decode_byte(cv, c, b[i]);
    if (d.kind == ByteDecoding::character) {
      if (!is_stripped_control(d.code_point)) text += d.utf8;
      ++i;
      continue;
    }
    if (d.kind != ByteDecoding::lead) {
      ++i;  // no character: left out
      continue;
    }
    std::size_t length = 2;
    std::int32_t code_point = 0;
    char utf8[8];
    SequenceResult r = SequenceResult::invalid;
    for (; i + length <= n && length <= 4; ++length) {
      r = decode_sequence(c, b + i, length, &code_point, utf8);
      if (r != SequenceResult::incomplete) break;
    }
    if (r == SequenceResult::complete) {
      if (!is_stripped_control(code_point)) text += utf8;
      i += length;
    } else {
      text += "\xEF\xBF\xBD";  // U+FFFD for the lead byte; the rest is read again
      ++i;
    }
  }
  return text;
}

bool is_stripped_control(std::int32_t code_point) {
  if (code_point < 0x20) return code_point != '\t' && code_point != '\n' && code_point != '\f';
  return code_point >= 0x7F && code_point <= 0x9F;
}

std::string utf16_symbol_text(const char* tag, std::int32_t code_point) {
  std::uint32_t units[2];
  int count = 1;
  auto c = static_cast<std::uint32_t>(code_point);
  if (c > 0xFFFF && c <= 0x10FFFF) {
    units[0] = 0xD800 + ((c - 0x10000) >> 10);
    units[1] = 0xDC00 + ((c - 0x10000) & 0x3FF);
    count = 2;
  } else {
    units[0] = c > 0xFFFF ? 0xFFFD : c;
  }
  std::string text;
  for (int i = 0; i < count; ++i) {
    long value = units[i] >= 0x8000 ? static_cast<long>(units[i]) - 0x10000 : units[i];
    char* one = substitute_number(tag, value);
    text += one;
    mem_free(one);
  }
  return text;
}

const char* character_text(Conversion& cv, const OutputPersonality* p, std::int32_t code_point, const char* utf8) {
  auto& st = S(cv);
  if (is_stripped_control(code_point)) return "";
  if (!p->char_map.empty()) {
    const char* mapped = char_map_entry(cv, p, code_point);
    if (mapped != nullptr) return mapped;
  }
  const char* utf16 = p->tags[tag_unisymbol_utf16];
  if (code_point > 127 && utf16 != nullptr) {
    if (st.built_text != nullptr) mem_free(st.built_text);
    st.built_text = mem_strdup(utf16_symbol_text(utf16, code_point).c_str());
    return st.built_text;
  }
  const char* unisymbol = p->tags[tag_unisymbol_print];
  if (code_point > 127 && unisymbol != nullptr) {
    if (st.built_text != nullptr) mem_free(st.built_text);
    st.built_text = substitute_number(unisymbol, code_point);
    return st.built_text;
  }
  return utf8;
}

void remember_byte_text(Conversion& cv, const OutputPersonality* p, CharsetConverter c, int byte,
                        const ByteDecoding& d, const char* text) {
  byte &= 0xFF;
  // Only texts that last: from the cache's own entry (not one converted on its own), the
  // character map, or a literal; never a text built for this character alone.
  if (!cache_holds(cv, c) || d.utf8 != S(cv).cache.bytes[byte].text || text == S(cv).built_text) return;
  if (d.kind != ByteDecoding::character && d.kind != ByteDecoding::nothing) return;
  if (!byte_texts_hold(cv, p, c)) {
    S(cv).byte_texts.personality = p;
    S(cv).byte_texts.revision = p->revision;
    S(cv).byte_texts.epoch = S(cv).cache_epoch;
    for (ByteText& b : S(cv).byte_texts.bytes) b = ByteText{nullptr, 0};
  }
  const char* written = d.kind == ByteDecoding::character ? text : "";
  S(cv).byte_texts.bytes[byte] = ByteText{written, std::strlen(written)};
}

std::size_t write_remembered_bytes(Conversion& cv, const OutputPersonality* p, CharsetConverter c,
                                   const unsigned char* bytes, std::size_t count) {
  if (cv.opt.noremap || !byte_texts_hold(cv, p, c)) return 0;
  std::size_t i = 0;
  for (; i < count; ++i) {
    if (bytes[i] < 32) continue;  // no document text
    const ByteText& b = S(cv).byte_texts.bytes[bytes[i]];
    if (b.text == nullptr) break;
    out_write(cv.output, b.text, b.length);
  }
  return i;
}

ByteDecoding decode_byte(Conversion& cv, CharsetConverter c, int byte) {
  const CachedByte* t = converted_byte(cv, c, byte & 0xFF);
  switch (t->slot) {
    case Slot::failed:
      return {ByteDecoding::failed, 0, nullptr};
    case Slot::failed_default:
      return {ByteDecoding::failed_default, 0, nullptr};
    case Slot::incomplete:
      return {ByteDecoding::lead, 0, nullptr};
    default:
      if (t->length == 0) return {ByteDecoding::nothing, 0, t->text};
      return {ByteDecoding::character, t->code_point, t->text};
  }
}

SequenceResult decode_sequence(CharsetConverter c, const unsigned char* bytes, std::size_t length,
                               std::int32_t* code_point, char (&utf8)[8]) {
  if (c.descriptor == invalid_descriptor || length == 0) return SequenceResult::invalid;
  iconv(c.descriptor, nullptr, nullptr, nullptr, nullptr);
  char in_bytes[8];
  std::memcpy(in_bytes, bytes, length < sizeof in_bytes ? length : sizeof in_bytes);
  char* in = in_bytes;
  std::size_t in_left = length < sizeof in_bytes ? length : sizeof in_bytes;
  char* out = utf8;
  std::size_t out_left = sizeof utf8 - 1;
  std::size_t result = iconv(c.descriptor, &in, &in_left, &out, &out_left);
  const bool incomplete = result == static_cast<std::size_t>(-1) && errno == EINVAL;
  iconv(c.descriptor, nullptr, nullptr, nullptr, nullptr);
  if (incomplete) return SequenceResult::incomplete;
  std::size_t written = sizeof utf8 - 1 - out_left;
  if (result == static_cast<std::size_t>(-1) || in_left != 0 || written == 0)
    return SequenceResult::invalid;
  utf8[written] = '\0';
  *code_point = decode_utf8(utf8, written);
  return SequenceResult::complete;
}

const char* translate_char(Conversion& cv, const OutputPersonality* p, CharsetConverter c, int code) {
  auto& st = S(cv);
  REQUIRE_PARAM(p, "output");
  if (cv.opt.noremap) {
    st.noremap_text[0] = static_cast<char>(code);
    st.noremap_text[1] = '\0';
    return st.noremap_text;
  }
  ByteDecoding d = decode_byte(cv, c, code);
  switch (d.kind) {
    case ByteDecoding::failed:
    case ByteDecoding::failed_default:
      report_conversion_failure(cv, d.kind == ByteDecoding::failed_default);
      return nullptr;
    case ByteDecoding::lead:
      return nullptr;
    case ByteDecoding::nothing:
      return d.utf8;
    case ByteDecoding::character:
      break;
  }
  return character_text(cv, p, d.code_point, d.utf8);
}

void report_conversion_failure(Conversion& cv, bool default_code_page) {
  report_note(cv.messages, default_code_page ? "mivra: Error in executing iconv1"
                                             : "mivra: Error in executing iconv");
}

MIVRA_HANDLER(handle_ansi) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  S(cv).document_code_page_number = 1252;
  select_code_page(cv, "cp1252");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_mac) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  S(cv).document_code_page_number = 10000;
  select_code_page(cv, "mac");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pc) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  S(cv).document_code_page_number = 437;
  select_code_page(cv, "cp437");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_pca) {
  (void)w, (void)alignment, (void)has_param, (void)param;
  S(cv).document_code_page_number = 850;
  select_code_page(cv, "cp850");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_ansicpg) {
  (void)w, (void)alignment, (void)has_param;
  if (converter_is_valid(cv.current_converter)) cv.current_converter = converter_close(cv.charmaps, cv.current_converter);
  cv.current_converter = open_code_page(cv, param);
  S(cv).document_code_page_number = param;
  return HandlerResult::go_on;
}

FileState* make_state_codepage() { return new CodepageState(); }
