// The labels of list items.
#include "convert/list_label.h"

#include "convert/conversion.h"

#include "convert/codepage.h"
#include "convert/options.h"
#include "convert/words.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

constexpr std::size_t text_limit = 255;  // a level's text is at most 255 characters

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of a \'hh word, or -1.
int escaped_byte(const char* text) {
  if (text[0] != '\\' || text[1] != '\'') return -1;
  int high = hex_digit(text[2]);
  int low = high < 0 ? -1 : hex_digit(text[3]);
  return low < 0 ? -1 : high * 16 + low;
}

void append_utf8(std::string& out, std::int32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the UTF-8 sequence at text[i] (valid UTF-8, as this file builds it);
// i moves past it.
std::int32_t next_code_point(const std::string& text, std::size_t& i) {
  auto b = static_cast<unsigned char>(text[i++]);
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  std::int32_t c = more == 0 ? b : b & (0x3F >> more);
  for (; more > 0 && i < text.size(); --more)
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  return c;
}

// Reads the texts of list groups: document bytes through the document's code page,
// \uN characters, and the placeholders of a level's text.
struct GroupTextReader {
  explicit GroupTextReader(Conversion& c) : cv(c) {}
  Conversion& cv;
  std::string out;
  std::string bytes;  // document bytes not yet converted
  int skip = 0;       // characters standing in for the last \uN, still to pass over
  int unicode_skip = 1;
  bool symbol_bytes = false;  // bytes of a symbol font: each byte is the character it numbers

  void flush() {
    if (bytes.empty()) return;
    if (symbol_bytes) {
      for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x20) append_utf8(out, static_cast<unsigned char>(c));
    } else {
      out += bytes_to_utf8(cv, cv.current_converter, bytes);
    }
    bytes.clear();
  }
  bool full() const { return out.size() + bytes.size() >= text_limit; }
  void add_byte(char c) {
    if (skip > 0) {
      --skip;
      return;
    }
    bytes += c;
  }
  void add_unicode(std::int32_t value) {
    if (value < 0) value += 65536;
    flush();
    if (value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) append_utf8(out, value);
    skip = unicode_skip;
  }
  // A control word other than \'hh: true when it ends the text.
  bool control_word(const char* text) {
    ControlWordParts word;
    if (!split_control_word(text, word)) return false;
    if (word.is("u") && word.has_param) {
      add_unicode(word.param);
    } else if (word.is("uc") && word.has_param) {
      unicode_skip = word.param < 0 ? 0 : word.param > 4 ? 4 : word.param;
    } else if (word.is("tab")) {
      return true;
    }
    return false;
  }
  std::string finish() {
    flush();
    return out;
  }
};

// Characters of symbol fonts as the bullets they draw (Symbol, Wingdings), by their byte.
std::int32_t symbol_bullet(std::int32_t c) {
  switch (c) {
    case 0xB7: return 0x2022;  // Symbol: bullet
    case 0xA7: return 0x25AA;  // Wingdings: small square
    case 0xA8: return 0x25FB;  // Wingdings: square
    case 0x6E: return 0x25A0;  // Wingdings: black square
    case 0x71: return 0x2751;  // Wingdings: shadowed square
    case 0x76: return 0x2756;  // Wingdings: diamond of diamonds
    case 0xD8: return 0x27A2;  // Wingdings: arrowhead
    case 0xFC: return 0x2713;  // Wingdings: check mark
    case 0x9F: return 0x2022;
    default: return 0;
  }
}

}  // namespace

std::string read_level_text(Conversion& cv, const Word* first, bool symbol_bytes) {
  GroupTextReader reader{cv};
  reader.symbol_bytes = symbol_bytes;
  bool length_read = false;
  for (const Word* w = first; w != nullptr && !reader.full(); w = w->next) {
    const char* text = word_text(w);
    if (text == nullptr) continue;  // a group
    int byte = escaped_byte(text);
    if (byte >= 0) {
      if (!length_read) {
        length_read = true;  // the number of characters that follow
      } else if (byte < 9 && reader.skip == 0) {
        reader.flush();
        reader.out += static_cast<char>(byte + 1);
      } else {
        reader.add_byte(static_cast<char>(byte));
      }
      continue;
    }
    if (text[0] == '\\') {
      ControlWordParts word;
      if (split_control_word(text, word) && word.is("u")) length_read = true;
      reader.control_word(text);
      continue;
    }
    length_read = true;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == ';' && reader.skip == 0) return reader.finish();
      reader.add_byte(*p);
    }
  }
  return reader.finish();
}

std::string read_group_text(Conversion& cv, const Word* first, bool symbol_bytes) {
  GroupTextReader reader{cv};
  reader.symbol_bytes = symbol_bytes;
  for (const Word* w = first; w != nullptr && !reader.full(); w = w->next) {
    const char* text = word_text(w);
    if (text == nullptr) continue;
    int byte = escaped_byte(text);
    if (byte >= 0) {
      reader.add_byte(static_cast<char>(byte));
    } else if (text[0] == '\\') {
      if (reader.control_word(text)) break;
    } else {
      for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\t') return reader.finish();
        reader.add_byte(*p);
      }
    }
  }
  return reader.finish();
}

std::string bullet_text(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::int32_t c = next_code_point(text, i);
    if (c < 0x20) continue;
    // A symbol font's characters stand in the private use area, or as the bytes above
    // ASCII that a bullet's text gives; letters stay letters unless marked private.
    bool private_use = c >= 0xF000 && c <= 0xF0FF;
    std::int32_t bullet = private_use ? symbol_bullet(c - 0xF000) : c >= 0x80 && c <= 0xFF ? symbol_bullet(c) : 0;
    if (bullet == 0 && private_use) bullet = 0x2022;  // another symbol: a bullet
    append_utf8(out, bullet != 0 ? bullet : c);
  }
  return out;
}

std::string item_label(const LevelFormats& levels, int level, const LevelNumbers& numbers) {
  const LevelFormat& format = levels[static_cast<std::size_t>(level)];
  bool numbered = format.style != NumberStyle::bullet && format.style != NumberStyle::none;
  if (!format.has_text) {
    if (numbered) return format_number(numbers[static_cast<std::size_t>(level)], format.style) + ".";
    return format.style == NumberStyle::bullet ? "\u2022" : "";
  }
  std::string label;
  for (char c : format.text) {
    if (c < 1 || c > 9) {
      label += c;
      continue;
    }
    int shown = c - 1;
    if (shown > level || !numbered) continue;  // a level below the item has no number yet
    if (label.size() >= text_limit) break;     // a label stays short whatever its text asks
    NumberStyle style = levels[static_cast<std::size_t>(shown)].style;
    if (format.legal && shown != level) style = NumberStyle::decimal;
    label += format_number(numbers[static_cast<std::size_t>(shown)], style);
  }
  if (numbered) return label;
  label = bullet_text(label);
  if (label == "o") return "\u25E6";  // the letter that documents draw as a round bullet
  return label.empty() && format.style == NumberStyle::bullet ? "\u2022" : label;
}

std::string label_output_text(Conversion& cv, const std::string& label) {
  std::string out;
  for (std::size_t i = 0; i < label.size();) {
    std::size_t start = i;
    std::int32_t c = next_code_point(label, i);
    std::string utf8 = label.substr(start, i - start);
    out += character_text(cv, cv.personality, c, utf8.c_str());
  }
  return out;
}
