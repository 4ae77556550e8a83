// Field instructions: joining an instruction's text and splitting it into its parts.
#include "convert/field_instruction.h"

#include "convert/conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/codepage.h"
#include "charset/converter.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace {

// Appends the character of one document byte, in UTF-8 as the code page gives it (a
// record without a character map asks for just that); control characters are left out.
void append_document_byte(Conversion& cv, std::string& out, unsigned char byte) {
  if (byte < 32 || byte == 127) return;
  if (byte < 128) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  if (cv.plain_personality == nullptr) cv.plain_personality = personality_create();
  const char* text = translate_char(cv, cv.plain_personality, cv.current_converter, byte);
  if (text != nullptr) out += text;
}

// Reads the number after a control word's name; false when there is none.
bool read_number(const char* p, std::int32_t& value) {
  bool negative = *p == '-';
  if (negative) ++p;
  if (*p < '0' || *p > '9') return false;
  std::int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v < 0x7fffffff ? v * 10 + (*p - '0') : v;
  value = static_cast<std::int32_t>(negative ? -v : v);
  return *p == '\0';
}

struct Joiner {
  explicit Joiner(Conversion& c) : cv(c) {}
  Conversion& cv;
  std::string text;
  std::int32_t replacement_count = 1;  // \ucN
  std::int32_t skip = 0;               // replacement characters still to drop

  void control(const char* s) {
    const char* n = s + 1;
    if (n[0] == '\\' || n[0] == '{' || n[0] == '}') {
      text.push_back(n[0]);
    } else if (n[0] == '\'') {
      if (skip > 0) {
        --skip;
      } else if (n[1] != '\0' && n[2] != '\0') {
        append_document_byte(cv, text, static_cast<unsigned char>(hex_pair_value(n + 1)));
      }
    } else if (n[0] == 'u' && n[1] == 'c') {
      std::int32_t count;
      if (read_number(n + 2, count) && count >= 0) replacement_count = count;
    } else if (n[0] == 'u') {
      std::int32_t code;
      if (!read_number(n + 1, code)) return;
      if (code < 0) code += 65536;
      char utf8[8];
      text.append(utf8, encode_utf8_into(code, utf8));
      skip = replacement_count;
    }
  }

  void plain(const char* s) {
    std::size_t length = std::strlen(s);
    std::size_t dropped = skip > 0 ? std::min<std::size_t>(length, static_cast<std::size_t>(skip)) : 0;
    skip -= static_cast<std::int32_t>(dropped);
    for (const char* p = s + dropped; *p != '\0'; ++p)
      append_document_byte(cv, text, static_cast<unsigned char>(*p));
  }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string instruction_text(Conversion& cv, const Word* first) {
  Joiner joiner{cv};
  std::vector<const Word*> pending{first};  // the next word of each open level
  while (!pending.empty()) {
    const Word* w = pending.back();
    if (w == nullptr) {
      pending.pop_back();
      continue;
    }
    pending.back() = w->next;
    if (w->hash_index == 0) {
      // A destination inside the instruction ({\*\datafield ...}) is not its text.
      const char* first = w->child != nullptr ? word_text(w->child) : nullptr;
      bool destination = first != nullptr && std::strcmp(first, "\\*") == 0;
      if (w->child != nullptr && !destination) pending.push_back(w->child);
      continue;
    }
    const char* s = word_text(w);
    if (s == nullptr) continue;
    if (s[0] == '\\')
      joiner.control(s);
    else
      joiner.plain(s);
  }
  return joiner.text;
}

std::vector<FieldToken> split_instruction(const std::string& instruction) {
  std::vector<FieldToken> tokens;
  const char* p = instruction.c_str();
  for (;;) {
    while (is_blank(*p)) ++p;
    if (*p == '\0') break;
    FieldToken token;
    if (*p == '"') {
      // A quoted text; within it \" is a quotation mark and \\ a backslash.
      for (++p; *p != '\0' && *p != '"'; ++p) {
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
        token.text.push_back(*p);
      }
      if (*p == '"') ++p;
    } else {
      token.is_switch = *p == '\\';
      if (token.is_switch) ++p;
      for (; *p != '\0' && !is_blank(*p) && !(token.is_switch && *p == '"'); ++p)
        token.text.push_back(*p);
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string field_kind(const std::vector<FieldToken>& tokens) {
  if (tokens.empty() || tokens[0].is_switch) return {};
  std::string kind = tokens[0].text;
  for (char& c : kind)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return kind;
}

std::string hyperlink_target(const std::vector<FieldToken>& tokens) {
  std::string address;
  std::string location;
  bool have_address = false;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const FieldToken& t = tokens[i];
    if (!t.is_switch) {
      if (!have_address) address = t.text;
      have_address = true;
      continue;
    }
    // \l names the location; \o (tip), \t (target frame) and \* (format) take a text
    // that is dropped; \m, \n and \h stand alone.
    bool takes_text = t.text == "l" || t.text == "o" || t.text == "t" || t.text == "*";
    if (!takes_text || i + 1 >= tokens.size() || tokens[i + 1].is_switch) continue;
    ++i;
    if (t.text == "l") location = tokens[i].text;
  }
  if (location.empty()) return address;
  return address + '#' + location;
}
