// The character-set conversions of the WebAssembly build: iconv_open, iconv and
// iconv_close over the tables of js/data/codepages.bin, which hold how glibc's iconv
// converts every code page the converter names to UTF-8 (js/tools/make_codepages.cpp
// writes them). The C library of WebAssembly has fewer code pages, and converts some of
// the others otherwise; with these, a document converts as the native program converts it.
// Only conversions to UTF-8 exist, as the converter asks for no other.
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

extern "C" const unsigned char mivra_codepages[];
extern "C" const std::size_t mivra_codepages_size;

namespace {

enum Kind : unsigned char { invalid = 0, character = 1, lead = 2, nothing = 3, utf8 = 4 };

constexpr std::uint32_t kPrefix = 0x80000000u;
constexpr std::uint32_t kLinear = 0x40000000u;
constexpr std::uint16_t kNoCharacter = 0xFFFF;

std::uint32_t u32_at(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint16_t u16_at(const unsigned char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One code page's table, its parts located once when it is opened.
struct Descriptor {
  const unsigned char* kinds;
  const unsigned char* code_points;  // u16 per byte
  const unsigned char* ranges[3];    // by sequence length 2, 3, 4: {first, last, value}
  std::uint32_t range_counts[3];
  const unsigned char* pool;         // u16 entries
};

bool same_name(const char* name, const unsigned char* stored, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i, ++name) {
    unsigned char c = static_cast<unsigned char>(*name);
    if (c == '\0') return false;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != stored[i]) return false;
  }
  return *name == '\0';
}

// The table of a code page by name (any letter case), or nullptr.
const unsigned char* find_table(const char* name) {
  if (mivra_codepages_size < 12 || std::memcmp(mivra_codepages, "MVCP", 4) != 0) return nullptr;
  const unsigned char* p = mivra_codepages + 8;
  const std::uint32_t count = u32_at(p);
  p += 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t length = *p++;
    const bool match = same_name(name, p, length);
    p += length;
    const std::uint32_t offset = u32_at(p);
    p += 4;
    if (match) return mivra_codepages + offset;
  }
  return nullptr;
}

bool is_utf8_name(const char* name) {
  return same_name(name, reinterpret_cast<const unsigned char*>("utf-8"), 5) ||
         same_name(name, reinterpret_cast<const unsigned char*>("utf8"), 4);
}

struct Decoded {
  enum { character, nothing, incomplete, invalid } result;
  std::size_t length;
  std::uint32_t code_point;
};

// UTF-8 as glibc reads it: the lead byte gives the length (up to six bytes), each byte
// after it continues the character, and a complete character may not be overlong or a
// surrogate.
Decoded decode_utf8(const unsigned char* s, std::size_t available) {
  const unsigned c = s[0];
  std::size_t need;
  if (c < 0x80) return {Decoded::character, 1, c};
  if (c >= 0xC2 && c <= 0xDF) need = 2;
  else if (c >= 0xE0 && c <= 0xEF) need = 3;
  else if (c >= 0xF0 && c <= 0xF7) need = 4;
  else if (c >= 0xF8 && c <= 0xFB) need = 5;
  else if (c >= 0xFC && c <= 0xFD) need = 6;
  else return {Decoded::invalid, 0, 0};
  std::uint32_t cp = c & (0x7Fu >> need);
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= available) return {Decoded::incomplete, 0, 0};
    if ((s[i] & 0xC0) != 0x80) return {Decoded::invalid, 0, 0};
    cp = cp << 6 | (s[i] & 0x3Fu);
  }
  static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  if (cp < least[need] || (cp >= 0xD800 && cp <= 0xDFFF)) return {Decoded::invalid, 0, 0};
  return {Decoded::character, need, cp};
}

// A sequence's key: its bytes as a big-endian number, or GB18030's linear number for
// four bytes (false when the bytes are not of that form).
bool key_of(const unsigned char* s, std::size_t length, std::uint32_t* key) {
  if (length == 4) {
    if (s[0] < 0x81 || s[0] > 0xFE || s[1] < 0x30 || s[1] > 0x39 || s[2] < 0x81 || s[2] > 0xFE ||
        s[3] < 0x30 || s[3] > 0x39)
      return false;
    *key = ((static_cast<std::uint32_t>(s[0] - 0x81) * 10 + (s[1] - 0x30)) * 126 + (s[2] - 0x81)) * 10 +
           (s[3] - 0x30);
    return true;
  }
  std::uint32_t k = 0;
  for (std::size_t i = 0; i < length; ++i) k = k << 8 | s[i];
  *key = k;
  return true;
}

// The range that holds key among count sorted ranges, or nullptr.
const unsigned char* find_range(const unsigned char* ranges, std::uint32_t count, std::uint32_t key) {
  std::uint32_t low = 0, high = count;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const unsigned char* r = ranges + 12 * static_cast<std::size_t>(middle);
    if (key < u32_at(r)) high = middle;
    else if (key > u32_at(r + 4)) low = middle + 1;
    else return r;
  }
  return nullptr;
}

Decoded decode(const Descriptor& d, const unsigned char* s, std::size_t available) {
  switch (d.kinds[s[0]]) {
    case utf8:
      return decode_utf8(s, available);
    case character:
      return {Decoded::character, 1, u16_at(d.code_points + 2 * s[0])};
    case nothing:
      return {Decoded::nothing, 1, 0};
    case lead:
      break;
    default:
      return {Decoded::invalid, 0, 0};
  }
  for (std::size_t length = 2; length <= 4; ++length) {
    if (length > available) return {Decoded::incomplete, 0, 0};
    std::uint32_t key;
    if (!key_of(s, length, &key)) return {Decoded::invalid, 0, 0};
    const unsigned char* r = find_range(d.ranges[length - 2], d.range_counts[length - 2], key);
    if (r == nullptr) return {Decoded::invalid, 0, 0};
    const std::uint32_t value = u32_at(r + 8);
    if (value & kPrefix) continue;
    const std::uint32_t offset = key - u32_at(r);
    if (value & kLinear) return {Decoded::character, length, (value & ~kLinear) + offset};
    const std::uint16_t cp = u16_at(d.pool + 2 * (value + offset));
    if (cp == kNoCharacter) return {Decoded::invalid, 0, 0};
    return {Decoded::character, length, cp};
  }
  return {Decoded::invalid, 0, 0};
}

std::size_t encode_utf8(std::uint32_t c, unsigned char* out) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  std::size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
  static const unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  for (std::size_t i = length; i-- > 1;) {
    out[i] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  out[0] = static_cast<unsigned char>(leads[length] | c);
  return length;
}

}  // namespace

extern "C" {

iconv_t iconv_open(const char* to, const char* from) {
  const unsigned char* table = to != nullptr && from != nullptr && is_utf8_name(to) ? find_table(from) : nullptr;
  auto* d = table == nullptr ? nullptr : new (std::nothrow) Descriptor;
  if (d == nullptr) {
    errno = table == nullptr ? EINVAL : ENOMEM;
    return reinterpret_cast<iconv_t>(-1);
  }
  const unsigned char* p = table;
  d->kinds = p;
  d->code_points = p + 256;
  p += 256 * 3;
  for (int k = 0; k < 3; ++k) {
    d->range_counts[k] = u32_at(p);
    d->ranges[k] = p + 4;
    p += 4 + 12 * static_cast<std::size_t>(d->range_counts[k]);
  }
  d->pool = p + 4;
  return d;
}

size_t iconv(iconv_t cd, char** __restrict in, size_t* __restrict in_left, char** __restrict out,
             size_t* __restrict out_left) {
  if (cd == reinterpret_cast<iconv_t>(-1) || cd == nullptr) {
    errno = EBADF;
    return static_cast<size_t>(-1);
  }
  // No state is kept between characters: a reset or a flush has nothing to do.
  if (in == nullptr || *in == nullptr || in_left == nullptr) return 0;
  const auto& d = *static_cast<const Descriptor*>(cd);
  while (*in_left > 0) {
    const auto* s = reinterpret_cast<const unsigned char*>(*in);
    Decoded c = decode(d, s, *in_left);
    if (c.result == Decoded::incomplete || c.result == Decoded::invalid) {
      errno = c.result == Decoded::incomplete ? EINVAL : EILSEQ;
      return static_cast<size_t>(-1);
    }
    if (c.result == Decoded::character) {
      unsigned char bytes[6];
      const std::size_t n = encode_utf8(c.code_point, bytes);
      if (out == nullptr || *out == nullptr || out_left == nullptr || *out_left < n) {
        errno = E2BIG;
        return static_cast<size_t>(-1);
      }
      std::memcpy(*out, bytes, n);
      *out += n;
      *out_left -= n;
    }
    *in += c.length;
    *in_left -= c.length;
  }
  return 0;
}

int iconv_close(iconv_t cd) {
  if (cd == reinterpret_cast<iconv_t>(-1) || cd == nullptr) {
    errno = EBADF;
    return -1;
  }
  delete static_cast<Descriptor*>(cd);
  return 0;
}

}  // extern "C"
