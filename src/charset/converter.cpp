/*
 * Turns single document bytes into UTF-8, through an iconv descriptor or through a 256-entry table
 * of UTF-8 texts read from a character-map file. converter_open tries iconv first and falls back
 * to a table from the map folder, or else from the built-in data. Each file is parsed once into
 * Charmaps.parsed, and every open hands out a fresh copy that the caller later gives back to
 * converter_close. Every open and close bumps Charmaps.generation.
 */
#include "charset/converter.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "support/builtin_data.h"
#include "support/malloc.h"
#include "support/text.h"

namespace {


bool hex_digit_value(int c, std::uint32_t* value) {
  if (c >= '0' && c <= '9') {
    *value = static_cast<std::uint32_t>(c - '0');
    return true;
  }
  if (c >= 'A' && c <= 'F') {
    *value = static_cast<std::uint32_t>(c - 'A' + 10);
    return true;
  }
  return false;
}

// The value wraps around like a 32-bit register; an overflowed number may come out negative.
std::uint32_t add_hex_digit(std::uint32_t value, std::uint32_t digit) { return value * 16u + digit; }

// Line k of the file fills slot k. A line starting with '<' holds an entry; any other line, blank
// ones included, leaves its slot nullptr but still uses one up. Reading stops after 256 lines or
// at end of file, and the result is nullptr only when allocation fails. Example: '<00E9>' on the
// third line makes table[2] the bytes C3 A9.
char** load_charmap(std::FILE* file) {
  char** table = static_cast<char**>(mem_alloc(charmap_size * sizeof(char*)));
  if (table == nullptr) return nullptr;
  for (int k = 0; k < charmap_size; ++k) table[k] = nullptr;

  int c = std::getc(file);
  for (int line = 0; line < charmap_size && c != EOF; ++line) {
    if (c == '<') {
      table[line] = read_charmap_entry(file);
      skip_to_eol(file);
    } else if (c != '\n') {
      skip_to_eol(file);
    }
    // A blank line's line feed was its first character: already past it.
    c = std::getc(file);
  }
  return table;
}

}  // namespace

CharsetConverter converter_open(Charmaps& charmaps, const char* target, const char* source) {
  ++charmaps.generation;
  iconv_t descriptor = iconv_open(target, source);
  // A source that iconv does not know is looked for as a map file of that name in the folder:
  // folder 'maps/' and source 'mac' give 'maps/mac'.
  if (descriptor != invalid_descriptor) return CharsetConverter{descriptor, nullptr};

  std::string path = charmaps.folder;
  path += source;
  return converter_open_charmap(charmaps, path.c_str());
}

namespace {

// The file at path, or else the built-in map of its file name (nullptr for neither).
std::FILE* open_charmap_file(const char* path) {
  if (std::FILE* file = std::fopen(path, "r"); file != nullptr) return file;
  const char* slash = std::strrchr(path, '/');
  const BuiltinFile* builtin = find_builtin_charmap(slash == nullptr ? path : slash + 1);
  if (builtin == nullptr || builtin->length == 0) return nullptr;
  return fmemopen(const_cast<char*>(builtin->bytes), builtin->length, "r");
}

}  // namespace

CharsetConverter converter_open_charmap(Charmaps& charmaps, const char* path) {
  ++charmaps.generation;
  auto& cache = charmaps.parsed;
  auto found = cache.find(path);
  // A missing file is cached too, with exists left false, so it is not searched again. A failed
  // allocation returns before anything is cached, so the next open tries again.
  if (found == cache.end()) {
    ParsedCharmap parsed;
    if (std::FILE* file = open_charmap_file(path); file != nullptr) {
      char** table = load_charmap(file);
      std::fclose(file);
      if (table == nullptr) return invalid_converter;
      parsed.exists = true;
      for (int k = 0; k < charmap_size; ++k) {
        if (table[k] == nullptr) continue;
        parsed.present[k] = true;
        parsed.entries[k] = table[k];
        mem_free(table[k]);
      }
      mem_free(table);
    }
    found = cache.emplace(path, std::move(parsed)).first;
  }
  const ParsedCharmap& parsed = found->second;
  if (!parsed.exists) return invalid_converter;
  // Each open gets its own heap copy of the cached strings, which converter_close frees, so
  // closing one converter leaves the others from the same file intact.
  char** table = static_cast<char**>(mem_alloc(charmap_size * sizeof(char*)));
  if (table == nullptr) return invalid_converter;
  for (int k = 0; k < charmap_size; ++k)
    table[k] = parsed.present[k] ? mem_strdup(parsed.entries[k].c_str()) : nullptr;
  return CharsetConverter{invalid_descriptor, table};
}

std::size_t converter_convert(CharsetConverter c, char** in, std::size_t* in_left, char** out,
                              std::size_t* out_left) {
  if (c.descriptor != invalid_descriptor) return iconv(c.descriptor, in, in_left, out, out_left);

  // The table path never returns (size_t)-1, so a table converter cannot fail. A byte with no
  // entry is consumed and writes nothing.
  if (c.charmap == nullptr || *in_left == 0 || *out_left == 0) return 0;
  std::size_t consumed = 0;
  while (*in_left > 0 && *out_left > 0) {
    const char* entry = c.charmap[static_cast<unsigned char>(**in)];
    if (entry != nullptr) {
      for (; *entry != '\0' && *out_left > 0; ++entry) {
        **out = *entry;
        ++*out;
        --*out_left;
      }
    }
    ++*in;
    --*in_left;
    ++consumed;
  }
  return consumed;
}

// Returns invalid_converter so the caller can overwrite its handle in one assignment, as
// select_code_page does.
CharsetConverter converter_close(Charmaps& charmaps, CharsetConverter c) {
  ++charmaps.generation;
  if (c.charmap != nullptr) {
    for (int k = 0; k < charmap_size; ++k) {
      if (c.charmap[k] != nullptr) mem_free(c.charmap[k]);
    }
    mem_free(c.charmap);
  }
  if (c.descriptor != invalid_descriptor) iconv_close(c.descriptor);
  return invalid_converter;
}

bool converter_is_valid(CharsetConverter c) {
  return c.descriptor != invalid_descriptor || c.charmap != nullptr;
}

void converter_invalidate(CharsetConverter* c) { *c = invalid_converter; }

char* read_charmap_entry(std::FILE* file) {
  std::uint32_t value = 0;
  for (;;) {
    int c = std::getc(file);
    // An entry with no '>' ends at the line feed, which is pushed back for the caller to consume.
    if (c == EOF || c == '>') break;
    if (c == '\n') {
      std::ungetc(c, file);
      break;
    }
    std::uint32_t digit;
    if (hex_digit_value(c, &digit)) value = add_hex_digit(value, digit);
  }
  return encode_utf8(static_cast<std::int32_t>(value));
}

std::size_t encode_utf8_into(std::int32_t code_point, char* out) {
  std::size_t length;
  // A negative code point, such as '<FFFFFFFF>' read as -1, is written as one raw byte made of its
  // low eight bits: 0xFF.
  if (code_point < 0) {
    out[0] = static_cast<char>(static_cast<std::uint32_t>(code_point) & 0xFFu);
    out[1] = '\0';
    return 1;
  }
  const auto c = static_cast<std::uint32_t>(code_point);
  std::uint32_t lead;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    out[1] = '\0';
    return 1;
  } else if (c < 0x800) {
    length = 2;
    lead = 0xC0;
  } else if (c < 0x10000) {
    length = 3;
    lead = 0xE0;
  } else if (c < 0x200000) {
    length = 4;
    lead = 0xF0;
  } else if (c < 0x4000000) {
    length = 5;
    lead = 0xF8;
  } else {
    length = 6;
    lead = 0xFC;
  }
  // The lead byte carries the top bits and each following byte six more under 0x80. For example,
  // 0xE9 takes length 2 and shift 6, giving lead 0xC0 + 3 = 0xC3, then 0x80 + 0x29 = 0xA9.
  const unsigned shift = 6 * static_cast<unsigned>(length - 1);
  out[0] = static_cast<char>(lead + (c >> shift));
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned s = 6 * static_cast<unsigned>(length - 1 - i);
    out[i] = static_cast<char>(0x80u + ((c >> s) & 0x3Fu));
  }
  out[length] = '\0';
  return length;
}

char* encode_utf8(std::int32_t code_point) {
  char buffer[8];
  std::size_t length = encode_utf8_into(code_point, buffer);
  return mem_strndup(buffer, length);
}

std::int32_t parse_hex_digits(const char* text) {
  std::uint32_t value = 0;
  if (text == nullptr) return 0;
  for (; *text != '\0'; ++text) {
    std::uint32_t digit;
    if (hex_digit_value(static_cast<unsigned char>(*text), &digit)) value = add_hex_digit(value, digit);
  }
  return static_cast<std::int32_t>(value);
}
