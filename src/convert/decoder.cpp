// Document characters on their way to the output.
#include "convert/decoder.h"

#include "convert/conversion.h"

#include <cstdio>
#include <cstring>

#include "convert/codepage.h"
#include "charset/converter.h"
#include "convert/fonts.h"
#include "support/diag.h"
#include "convert/options.h"
#include "personality/output.h"

namespace {

constexpr std::int32_t replacement_character = 0xFFFD;
constexpr std::size_t longest_sequence = 4;  // bytes of one character (UTF-8)

struct DecoderState : FileState {
  static constexpr StateSlot slot = StateSlot::decoder;
  // The bytes of a character begun but not finished, and a high surrogate waiting for
  // its low one.
  unsigned char pending[longest_sequence];
  std::size_t pending_length = 0;
  std::int32_t pending_high_surrogate = 0;
};

DecoderState& S(Conversion& cv) { return state_of<DecoderState>(cv); }

bool is_high_surrogate(std::int32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(std::int32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void write_text_of(Conversion& cv, std::int32_t code_point, const char* utf8, bool in_word_tags) {
  const char* text = character_text(cv, cv.personality, code_point, utf8);
  if (text[0] == '\0') return;
  if (in_word_tags) write_tag(cv.output, tag_word_begin);
  out_text(cv.output, text);
  if (in_word_tags) write_tag(cv.output, tag_word_end);
}

void write_code_point(Conversion& cv, std::int32_t code_point, bool in_word_tags) {
  char utf8[8];
  encode_utf8_into(code_point, utf8);
  write_text_of(cv, code_point, utf8, in_word_tags);
}

// U+FDD0..U+FDEF and the last two code points of every plane: never characters of a text.
bool is_noncharacter(std::int32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// A \u character: the character map's entry, unisymbol_print, or the character itself
// (U+FFFD for a noncharacter).
void write_unicode_character(Conversion& cv, std::int32_t code_point) {
  if (is_stripped_control(code_point)) return;
  if (is_noncharacter(code_point)) code_point = replacement_character;
  const char* mapped = int_string_find(cv.personality->char_map, code_point);
  if (mapped != nullptr) {
    out_text(cv.output, mapped);
    return;
  }
  if (tag_is_set(cv.output, tag_unisymbol_utf16)) {
    out_text(cv.output, utf16_symbol_text(cv.personality->tags[tag_unisymbol_utf16], code_point).c_str());
    return;
  }
  if (tag_is_set(cv.output, tag_unisymbol_print)) {
    char number[16];
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(code_point));
    write_tag(cv.output, tag_unisymbol_print, {number});
    return;
  }
  char utf8[8];
  encode_utf8_into(code_point, utf8);
  out_text(cv.output, utf8);
}

void note_byte_without_character(Conversion& cv, int byte) {
  char note[32];
  std::snprintf(note, sizeof note, "char 0x%02x", static_cast<unsigned>(byte));
  write_comment(cv.output, note);
}

void flush_surrogate(Conversion& cv) {
  auto& st = S(cv);
  if (st.pending_high_surrogate == 0) return;
  st.pending_high_surrogate = 0;
  write_unicode_character(cv, replacement_character);
}

void flush_lead(Conversion& cv, bool in_word_tags) {
  auto& st = S(cv);
  if (st.pending_length == 0) return;
  st.pending_length = 0;
  write_code_point(cv, replacement_character, in_word_tags);
}

void decode(Conversion& cv, int byte, bool in_word_tags);

// Adds a byte to the character begun by the pending bytes.
void continue_sequence(Conversion& cv, int byte, bool in_word_tags) {
  auto& st = S(cv);
  st.pending[st.pending_length++] = static_cast<unsigned char>(byte);
  std::int32_t code_point = 0;
  char utf8[8];
  switch (decode_sequence(cv.current_converter, st.pending, st.pending_length, &code_point, utf8)) {
    case SequenceResult::complete:
      st.pending_length = 0;
      write_text_of(cv, code_point, utf8, in_word_tags);
      return;
    case SequenceResult::incomplete:
      if (st.pending_length < longest_sequence) return;
      break;
    case SequenceResult::invalid:
      break;
  }
  // The lead byte gives U+FFFD; the bytes after it are read again on their own.
  unsigned char rest[longest_sequence];
  std::size_t rest_length = st.pending_length - 1;
  std::memcpy(rest, st.pending + 1, rest_length);
  st.pending_length = 0;
  write_code_point(cv, replacement_character, in_word_tags);
  for (std::size_t i = 0; i < rest_length; ++i) decode(cv, rest[i], in_word_tags);
}

void decode(Conversion& cv, int byte, bool in_word_tags) {
  auto& st = S(cv);
  flush_surrogate(cv);
  if (st.pending_length > 0) {
    continue_sequence(cv, byte, in_word_tags);
    return;
  }
  ByteDecoding d = decode_byte(cv, cv.current_converter, byte);
  switch (d.kind) {
    case ByteDecoding::lead:
      st.pending[0] = static_cast<unsigned char>(byte);
      st.pending_length = 1;
      return;
    case ByteDecoding::failed:
    case ByteDecoding::failed_default:
      // Only an escape is reported: raw bytes the code page lacks (a binary file read
      // as a document) are left out quietly.
      if (!in_word_tags) return;
      report_conversion_failure(cv, d.kind == ByteDecoding::failed_default);
      note_byte_without_character(cv, byte);
      return;
    case ByteDecoding::nothing:
      remember_byte_text(cv, cv.personality, cv.current_converter, byte, d, "");
      if (in_word_tags) note_byte_without_character(cv, byte);
      return;
    case ByteDecoding::character: {
      const char* text = character_text(cv, cv.personality, d.code_point, d.utf8);
      remember_byte_text(cv, cv.personality, cv.current_converter, byte, d, text);
      if (text[0] == '\0') {
        // An escape whose character entry is set but empty is noted like one the code
        // page lacks; control characters are left out quietly.
        if (in_word_tags && !is_stripped_control(d.code_point)) note_byte_without_character(cv, byte);
        return;
      }
      if (in_word_tags) write_tag(cv.output, tag_word_begin);
      out_text(cv.output, text);
      if (in_word_tags) write_tag(cv.output, tag_word_end);
      return;
    }
  }
}

void write_unmapped_byte(Conversion& cv, int byte, bool in_word_tags) {
  if (in_word_tags) write_tag(cv.output, tag_word_begin);
  out_char(cv.output, static_cast<char>(byte));
  if (in_word_tags) write_tag(cv.output, tag_word_end);
}

}  // namespace

void write_text_byte(Conversion& cv, int byte) {
  REQUIRE_PARAM(cv.personality, "output");
  if (cv.opt.noremap)
    write_unmapped_byte(cv, byte, false);
  else
    decode(cv, byte & 0xFF, false);
}

void write_text_bytes(Conversion& cv, const char* text) {
  auto& st = S(cv);
  REQUIRE_PARAM(cv.personality, "output");
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const std::size_t count = std::strlen(text);
  for (std::size_t i = 0; i < count; ++i) {
    // Whole characters already met are written from the remembered texts; the rest, and
    // the bytes of a character begun before, go the full way.
    if (st.pending_length == 0 && st.pending_high_surrogate == 0) {
      i += write_remembered_bytes(cv, cv.personality, cv.current_converter, bytes + i, count - i);
      if (i == count) break;
    }
    int byte = bytes[i];
    if (byte < 32) continue;
    if (cv.opt.noremap)
      write_unmapped_byte(cv, byte, false);
    else
      decode(cv, byte, false);
  }
}

void write_escaped_char(Conversion& cv, int value) {
  REQUIRE_PARAM(cv.personality, "output");
  if (cv.opt.noremap)
    write_unmapped_byte(cv, value, true);
  else
    decode(cv, value & 0xFF, true);
}

void write_character(Conversion& cv, std::int32_t code_point) {
  REQUIRE_PARAM(cv.personality, "output");
  flush_pending_character(cv);
  write_code_point(cv, code_point, true);
}

void flush_pending_character(Conversion& cv) {
  auto& st = S(cv);
  if (st.pending_length == 0 && st.pending_high_surrogate == 0) return;
  flush_surrogate(cv);
  flush_lead(cv, true);
}

void flush_pending_surrogate(Conversion& cv) { flush_surrogate(cv); }

void reset_decoder(Conversion& cv) {
  auto& st = S(cv);
  st.pending_length = 0;
  st.pending_high_surrogate = 0;
}

MIVRA_HANDLER(handle_unicode) {
  REQUIRE_PARAM(cv.personality, "output");
  // A negative value counts down from 65536 (a 16-bit number written signed).
  std::int64_t value = param;
  if (value < 0) value += 65536;
  auto code_point = static_cast<std::int32_t>(value);
  flush_lead(cv, true);
  if (S(cv).pending_high_surrogate != 0) {
    if (is_low_surrogate(code_point)) {
      code_point = 0x10000 + ((S(cv).pending_high_surrogate - 0xD800) << 10) + (code_point - 0xDC00);
      S(cv).pending_high_surrogate = 0;
      write_unicode_character(cv, code_point);
      return HandlerResult::skip_next;
    }
    flush_surrogate(cv);
  }
  if (is_high_surrogate(code_point)) {
    S(cv).pending_high_surrogate = code_point;
    return HandlerResult::skip_next;
  }
  if (value < 0 || value > 0x10FFFF || is_low_surrogate(code_point))
    code_point = replacement_character;
  // Word writes the characters of a symbol font as private-use code points (\u61505 for
  // the Alpha at byte 0x41): in that font they are its bytes.
  if (code_point >= 0xF020 && code_point <= 0xF0FF && !cv.opt.noremap && symbol_code_page_in_force(cv)) {
    decode(cv, code_point - 0xF000, true);
    return HandlerResult::skip_next;
  }
  write_unicode_character(cv, code_point);
  return HandlerResult::skip_next;
}

FileState* make_state_decoder() { return new DecoderState(); }
