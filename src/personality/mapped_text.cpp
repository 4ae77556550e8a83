/*
 * Writes document text so that the output stays valid UTF-8 and ASCII bytes take the personality's
 * character mapping. A byte below 0x80 is looked up in the personality's char_map by its byte
 * value, and a mapped byte is replaced by the mapped text. Bytes from 0x80 pass whole when
 * utf8_sequence_length accepts their sequence; any other such byte becomes U+FFFD.
 * out_mapped_bytes sends the untouched runs between replacements to out_write, while mapped_text
 * builds the same bytes into a string.
 */
#include <cstdint>
#include <cstring>

#include "personality/output.h"

namespace {

// The length of the valid UTF-8 sequence at p (at most `left` bytes), or 0.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) {
  std::size_t length;
  std::uint32_t lowest;
  // C0 and C1 can only open overlong two-byte forms, and F5 and above only values past U+10FFFF.
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    length = 2, lowest = 0x80;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    length = 3, lowest = 0x800;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    length = 4, lowest = 0x10000;
  } else {
    return 0;
  }
  if (left < length) return 0;
  // The lead byte keeps 5, 4 or 3 bits; C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at least
  // 0x80, so the length is 2.
  std::uint32_t value = p[0] & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3Fu);
  }
  // This rejects overlong forms (E0 80 80 gives 0, below 0x800), values past U+10FFFF, and
  // surrogates (ED A0 80 gives 0xD800).
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

const char* const replacement_character = "\xEF\xBF\xBD";

const char* mapping_for(Output& output, unsigned char byte) {
  // Only ASCII bytes are mapped, and the byte value serves as the code point key.
  if (byte >= 128 || output.personality == nullptr || output.personality->char_map.empty())
    return nullptr;
  return int_string_find(output.personality->char_map, byte);
}

}  // namespace

// Bytes above ASCII pass when they form valid UTF-8; any other is written as U+FFFD, so
// that the output stays valid UTF-8 whatever the document holds.
void out_mapped_bytes(Output& output, const char* bytes, std::size_t length) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t run = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < length; ++i) {
    const char* replacement;
    if (b[i] >= 0x80) {
      std::size_t valid = utf8_sequence_length(b + i, length - i);
      if (valid != 0) {
        // The loop's own ++i then steps past the last byte of the sequence.
        i += valid - 1;
        continue;
      }
      replacement = replacement_character;
    } else {
      replacement = mapping_for(output, b[i]);
      if (replacement == nullptr) continue;
    }
    // The bytes since the last replacement go out in one write before the replacement.
    out_write(output, bytes + run, i - run);
    out_text(output, replacement);
    run = i + 1;
  }
  out_write(output, bytes + run, length - run);
}

void out_mapped_text(Output& output, const char* text) { out_mapped_bytes(output, text, std::strlen(text)); }

std::string mapped_text(Output& output, const char* text) {
  std::string result;
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length; ++i) {
    if (b[i] >= 0x80) {
      std::size_t valid = utf8_sequence_length(b + i, length - i);
      if (valid == 0) {
        result += replacement_character;
      } else {
        result.append(text + i, valid);
        i += valid - 1;
      }
      continue;
    }
    const char* replacement = mapping_for(output, b[i]);
    if (replacement != nullptr)
      result += replacement;
    else
      result += text[i];
  }
  return result;
}
