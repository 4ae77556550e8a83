// Writes js/data/codepages.bin: how glibc's iconv converts each code page the converter
// can name to UTF-8, as tables for the WebAssembly build, whose C library converts fewer
// code pages, and some of them otherwise (js/src/iconv_tables.cpp reads the tables).
//
//   g++ -O2 -std=c++20 -o make_codepages js/tools/make_codepages.cpp
//   ./make_codepages src/charset/codepage_names.cpp js/data/codepages.bin
//
// (npm run tables in js/ does both.) The names are every "cpN" glibc knows and the
// names of the code-page table in codepage_names.cpp. Each byte and each sequence is put
// to iconv as the converter puts it: one byte alone (a byte that gives nothing is asked
// again with the flush a held-back letter needs), or a character of several bytes from
// its first byte on, each prefix that iconv calls incomplete extended by every byte.
// Code pages that keep a shift state between characters (the EBCDIC ones with SO and SI)
// cannot be tables and are left out. UTF-8 is decoded by the reader itself: this program
// checks that glibc agrees with that decoding on every sequence, and stops if not.
//
// Format (little-endian):
//   "MVCP" u32 version
//   u32 name count, then per name: u8 length, the name in lower case, u32 table offset
//   per table:
//     u8 kind[256] (0 invalid, 1 character, 2 first byte of a longer character,
//                   3 nothing written, 4 UTF-8)
//     u16 code point[256]
//     for sequence lengths 2, 3 and 4: u32 count, then count ranges
//       {u32 first, u32 last, u32 value}, sorted, not overlapping. A sequence's key is
//       its bytes as a big-endian number; four-byte keys are GB18030's linear number
//       ((b1-0x81)*10+b2-0x30)*126+b3-0x81)*10+b4-0x30. value: 0x80000000 for a prefix
//       of a longer character; 0x40000000 | first code point for consecutive code points;
//       else the index of the range's first entry in the pool (0xFFFF: invalid).
//     u32 pool count, u16 pool[count]
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum Kind : std::uint8_t { invalid = 0, character = 1, lead = 2, nothing = 3, utf8 = 4 };

struct Outcome {
  Kind kind = invalid;
  std::uint32_t code_point = 0;
};

std::uint32_t decode_one_utf8(const unsigned char* s, std::size_t n, bool* single) {
  std::uint32_t c = s[0];
  std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (length > 1) c &= 0xFF >> (length + 1);
  for (std::size_t i = 1; i < length && i < n; ++i) c = c << 6 | (s[i] & 0x3F);
  *single = length == n;
  return c;
}

// One byte as the converter converts it: a 4-byte output area, then the flush.
Outcome convert_byte(iconv_t cd, unsigned char byte) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in_byte = static_cast<char>(byte);
  char* in = &in_byte;
  std::size_t in_left = 1;
  unsigned char area[8];
  char* out = reinterpret_cast<char*>(area);
  std::size_t out_left = 4;
  std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
  if (result == static_cast<std::size_t>(-1)) {
    Outcome o;
    o.kind = errno == EINVAL ? lead : invalid;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return o;
  }
  if (out_left == 4 && in_left == 0) iconv(cd, nullptr, nullptr, &out, &out_left);
  std::size_t written = 4 - out_left;
  Outcome o;
  if (written == 0) {
    o.kind = nothing;
    return o;
  }
  bool single = false;
  o.code_point = decode_one_utf8(area, written, &single);
  if (!single) {
    std::fprintf(stderr, "byte %02x gives more than one character\n", byte);
    std::exit(1);
  }
  o.kind = character;
  return o;
}

// A character of several bytes as the converter decodes it: a 7-byte output area.
Outcome convert_sequence(iconv_t cd, const unsigned char* bytes, std::size_t length) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in_bytes[8];
  std::memcpy(in_bytes, bytes, length);
  char* in = in_bytes;
  std::size_t in_left = length;
  unsigned char area[8];
  char* out = reinterpret_cast<char*>(area);
  std::size_t out_left = 7;
  std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
  const int error = errno;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  Outcome o;
  if (result == static_cast<std::size_t>(-1) && error == EINVAL) {
    o.kind = lead;
    return o;
  }
  std::size_t written = 7 - out_left;
  if (result == static_cast<std::size_t>(-1) || in_left != 0 || written == 0) return o;
  bool single = false;
  o.code_point = decode_one_utf8(area, written, &single);
  if (!single) {
    std::fprintf(stderr, "a sequence gives more than one character\n");
    std::exit(1);
  }
  o.kind = character;
  return o;
}

std::uint32_t key_of(const unsigned char* s, std::size_t n) {
  if (n == 4) {
    return ((static_cast<std::uint32_t>(s[0] - 0x81) * 10 + (s[1] - 0x30)) * 126 + (s[2] - 0x81)) * 10 +
           (s[3] - 0x30);
  }
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < n; ++i) key = key << 8 | s[i];
  return key;
}

bool gb18030_form(const unsigned char* s) {
  return s[0] >= 0x81 && s[0] <= 0xFE && s[1] >= 0x30 && s[1] <= 0x39 && s[2] >= 0x81 &&
         s[2] <= 0xFE && s[3] >= 0x30 && s[3] <= 0x39;
}

struct Table {
  Outcome single[256];
  std::map<std::uint32_t, Outcome> longer[3];  // by length 2, 3, 4: the outcomes that are not invalid
  bool stateful = false;
};

// Every sequence that begins with prefix (which iconv called incomplete).
void explore(iconv_t cd, unsigned char* prefix, std::size_t length, Table& table) {
  for (int b = 0; b < 256; ++b) {
    prefix[length] = static_cast<unsigned char>(b);
    Outcome o = convert_sequence(cd, prefix, length + 1);
    if (o.kind == invalid) continue;
    if (length + 1 == 4) {
      if (o.kind == lead || !gb18030_form(prefix)) {
        std::fprintf(stderr, "a four-byte sequence that is not of GB18030's form\n");
        std::exit(1);
      }
    }
    table.longer[length - 1][key_of(prefix, length + 1)] = o;
    if (o.kind == lead) explore(cd, prefix, length + 1, table);
  }
}

// UTF-8 as glibc decodes it, which js/src/iconv_tables.cpp does too: a lead byte gives
// the length (up to six bytes), each byte after it must continue the character, and only
// a complete character is checked for an overlong form or a surrogate.
Outcome utf8_sequence(const unsigned char* s, std::size_t n) {
  Outcome o;
  const unsigned c = s[0];
  std::size_t need;
  if (c < 0x80) need = 1;
  else if (c >= 0xC2 && c <= 0xDF) need = 2;
  else if (c >= 0xE0 && c <= 0xEF) need = 3;
  else if (c >= 0xF0 && c <= 0xF7) need = 4;
  else if (c >= 0xF8 && c <= 0xFB) need = 5;
  else if (c >= 0xFC && c <= 0xFD) need = 6;
  else return o;
  std::uint32_t cp = need == 1 ? c : c & (0x7F >> need);
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= n) {
      o.kind = lead;
      return o;
    }
    if ((s[i] & 0xC0) != 0x80) return o;
    cp = cp << 6 | (s[i] & 0x3F);
  }
  static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  if (n > need || cp < least[need] || (cp >= 0xD800 && cp <= 0xDFFF)) return o;
  o.kind = character;
  o.code_point = cp;
  return o;
}

void check_utf8(iconv_t cd, unsigned char* prefix, std::size_t length) {
  for (int b = 0; b < 256; ++b) {
    prefix[length] = static_cast<unsigned char>(b);
    Outcome want = length == 0 ? convert_byte(cd, prefix[0]) : convert_sequence(cd, prefix, length + 1);
    Outcome have = utf8_sequence(prefix, length + 1);
    if (want.kind == nothing && prefix[0] == 0) want = Outcome{character, 0};
    if (want.kind != have.kind || want.code_point != have.code_point) {
      std::fprintf(stderr, "glibc decodes UTF-8 otherwise at");
      for (std::size_t i = 0; i <= length; ++i) std::fprintf(stderr, " %02x", prefix[i]);
      std::fprintf(stderr, "\n");
      std::exit(1);
    }
    if (want.kind == lead && length + 1 < 4) check_utf8(cd, prefix, length + 1);
  }
}

bool build_table(const std::string& name, Table& table) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  for (int b = 0; b < 256; ++b) {
    table.single[b] = convert_byte(cd, static_cast<unsigned char>(b));
    if (table.single[b].kind == nothing && b != 0) table.stateful = true;
  }
  if (!table.stateful) {
    unsigned char prefix[4];
    for (int b = 0; b < 256; ++b) {
      if (table.single[b].kind != lead) continue;
      prefix[0] = static_cast<unsigned char>(b);
      explore(cd, prefix, 1, table);
    }
  }
  iconv_close(cd);
  return true;
}

struct Writer {
  std::string bytes;
  void u8(std::uint32_t v) { bytes += static_cast<char>(v & 0xFF); }
  void u16(std::uint32_t v) { u8(v), u8(v >> 8); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
};

struct Range {
  std::uint32_t first, last, value;
};

// The ranges of one length: runs of prefixes, runs of consecutive code points, and
// pool segments for the rest (short gaps of invalid sequences are kept in a segment).
std::vector<Range> ranges_of(const std::map<std::uint32_t, Outcome>& outcomes, std::vector<std::uint16_t>& pool) {
  std::vector<Range> ranges;
  auto it = outcomes.begin();
  while (it != outcomes.end()) {
    const std::uint32_t first = it->first;
    const Outcome o = it->second;
    auto next = std::next(it);
    std::uint32_t last = first;
    if (o.kind == lead) {
      while (next != outcomes.end() && next->first == last + 1 && next->second.kind == lead) last = next->first, ++next;
      ranges.push_back({first, last, 0x80000000u});
      it = next;
      continue;
    }
    // Consecutive code points: worth a range of their own from four on (or beyond the pool's reach).
    std::uint32_t run = 1;
    for (auto k = next; k != outcomes.end() && k->first == first + run && k->second.kind == character &&
                        k->second.code_point == o.code_point + run;
         ++k)
      ++run;
    if (run >= 4 || o.code_point > 0xFFFE) {
      ranges.push_back({first, first + run - 1, 0x40000000u | o.code_point});
      it = std::next(it, run);
      continue;
    }
    // A pool segment: characters, with gaps of up to 8 invalid sequences, until a prefix,
    // a long run or a code point past the pool.
    std::vector<std::uint16_t> segment;
    std::uint32_t key = first;
    auto k = it;
    while (k != outcomes.end() && k->second.kind == character && k->second.code_point <= 0xFFFE &&
           k->first - key <= 8) {
      std::uint32_t ahead = 1;
      for (auto m = std::next(k); m != outcomes.end() && m->first == k->first + ahead &&
                                  m->second.kind == character && m->second.code_point == k->second.code_point + ahead;
           ++m)
        ++ahead;
      if (ahead >= 16 && k != it) break;
      while (key < k->first) segment.push_back(0xFFFF), ++key;
      segment.push_back(static_cast<std::uint16_t>(k->second.code_point));
      last = k->first;
      key = last + 1;
      ++k;
    }
    ranges.push_back({first, last, static_cast<std::uint32_t>(pool.size())});
    pool.insert(pool.end(), segment.begin(), segment.end());
    it = k;
  }
  return ranges;
}

std::string serialize(const Table& t) {
  Writer w;
  for (const Outcome& o : t.single) w.u8(o.kind);
  for (const Outcome& o : t.single) {
    if (o.code_point > 0xFFFF) {
      std::fprintf(stderr, "a byte beyond the Basic Multilingual Plane\n");
      std::exit(1);
    }
    w.u16(o.code_point);
  }
  std::vector<std::uint16_t> pool;
  for (const auto& outcomes : t.longer) {
    std::vector<Range> ranges = ranges_of(outcomes, pool);
    w.u32(static_cast<std::uint32_t>(ranges.size()));
    for (const Range& r : ranges) w.u32(r.first), w.u32(r.last), w.u32(r.value);
  }
  w.u32(static_cast<std::uint32_t>(pool.size()));
  for (std::uint16_t v : pool) w.u16(v);
  return w.bytes;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_codepages CODEPAGE_NAMES_CPP OUTPUT\n");
    return 2;
  }
  std::ifstream source(argv[1]);
  std::stringstream text;
  text << source.rdbuf();
  std::set<std::string> names;
  std::string body = text.str();
  std::regex quoted(R"re(\{\d+, "([A-Za-z0-9_-]+)"\})re");
  for (auto m = std::sregex_iterator(body.begin(), body.end(), quoted); m != std::sregex_iterator(); ++m)
    names.insert((*m)[1].str());
  if (names.empty()) {
    std::fprintf(stderr, "no code-page names in %s\n", argv[1]);
    return 1;
  }
  // The converter's own names: \mac, and the target.
  names.insert("mac");
  names.insert("utf8");
  for (int n = 1; n < 66000; ++n) {
    std::string name = "cp" + std::to_string(n);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    iconv_close(cd);
    names.insert(name);
  }

  std::map<std::string, std::string> table_of;  // name -> serialized table
  std::vector<std::string> left_out;
  for (const std::string& name : names) {
    const std::string key = lower(name);
    if (key == "utf8" || key == "utf-8") {
      iconv_t cd = iconv_open("UTF-8", name.c_str());
      unsigned char prefix[4];
      check_utf8(cd, prefix, 0);
      iconv_close(cd);
      Table t;
      for (int b = 0; b < 256; ++b) t.single[b].kind = utf8;
      table_of[key] = serialize(t);
      continue;
    }
    Table t;
    if (!build_table(name, t)) continue;
    if (t.stateful) {
      left_out.push_back(name);
      continue;
    }
    table_of[key] = serialize(t);
  }

  Writer w;
  w.bytes = "MVCP";
  w.u32(1);
  std::map<std::string, std::uint32_t> offset_of;  // serialized table -> offset after the index
  std::string tables;
  for (const auto& [name, table] : table_of) {
    if (offset_of.count(table) != 0) continue;
    offset_of[table] = static_cast<std::uint32_t>(tables.size());
    tables += table;
  }
  std::size_t index_size = 8 + 4;
  for (const auto& entry : table_of) index_size += 1 + entry.first.size() + 4;
  w.u32(static_cast<std::uint32_t>(table_of.size()));
  for (const auto& [name, table] : table_of) {
    w.u8(static_cast<std::uint32_t>(name.size()));
    w.bytes += name;
    w.u32(static_cast<std::uint32_t>(index_size + offset_of[table]));
  }
  w.bytes += tables;
  std::ofstream out(argv[2], std::ios::binary);
  out << w.bytes;
  std::fprintf(stderr, "%zu names, %zu tables, %zu bytes; left out (shift states): ", table_of.size(),
               offset_of.size(), w.bytes.size());
  for (const std::string& name : left_out) std::fprintf(stderr, "%s ", name.c_str());
  std::fprintf(stderr, "\n");
  return out ? 0 : 1;
}
