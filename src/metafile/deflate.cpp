// Deflate: greedy LZ77 over a 32 KiB window, then per block of symbols the literal and
// distance code lengths (at most 15 bits, by the frequency order once the longest codes
// are folded down), sent run-length coded, and the symbols.
#include "metafile/deflate.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr int kHashBits = 15;
// At most this many earlier positions with the same hash are tried per match, which bounds the
// search on repetitive input.
constexpr int kChainLimit = 48;
// Symbols are cut into blocks of this many, each with Huffman tables fitted to its own
// frequencies.
constexpr std::size_t kBlockSymbols = 1 << 16;

// The base length of each of the 29 length codes (symbols 257 to 285); a length is sent as the
// code of the largest base not above it, then its difference from that base in the code's extra
// bits.
const std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code lengths are sent.
const std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A literal (length 0) or a match.
struct Symbol {
  std::uint16_t literal_or_length;
  std::uint16_t distance;  // 0 for a literal
};

// Gathers bits least significant first and sends each byte as soon as eight are held, so fewer
// than eight stay between calls; value must fit in n bits.
struct BitWriter {
  std::string& out;
  std::uint32_t bits = 0;
  int count = 0;
  void put(std::uint32_t value, int n) {  // n <= 16
    bits |= value << count;
    count += n;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  // A Huffman code, most significant bit first.
  void put_code(std::uint32_t code, int n) {
    // Huffman codes go out starting with their top bit while every other field goes out low bit
    // first, so the code is mirrored before put.
    std::uint32_t reversed = 0;
    for (int i = 0; i < n; ++i) reversed |= ((code >> i) & 1u) << (n - 1 - i);
    put(reversed, n);
  }
  void flush() {
    if (count > 0) out.push_back(static_cast<char>(bits & 0xFF));
    bits = 0;
    count = 0;
  }
};

// The index of the largest base not above length: 10 gives 7, 11 and 12 give 8 (base 11 with one
// extra bit), and 258 gives 28.
int length_code(std::size_t length) {
  int code = 28;
  while (code > 0 && kLengthBase[code] > length) --code;
  return code;
}

int distance_code(std::size_t distance) {
  int code = 29;
  while (code > 0 && kDistanceBase[code] > distance) --code;
  return code;
}

std::uint32_t hash_at(const unsigned char* p) {
  std::uint32_t v = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  return (v * 2654435761u) >> (32 - kHashBits);
}

// head holds the latest position inserted for each hash, and previous, indexed by position modulo
// the window, holds the one inserted with that hash before it, so a chain runs from newest to
// oldest. Matching is greedy: each position takes the longest match found.
std::vector<Symbol> find_matches(const unsigned char* data, std::size_t size) {
  std::vector<Symbol> symbols;
  symbols.reserve(size / 2 + 16);
  std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int32_t> previous(kWindow, -1);
  std::size_t at = 0;
  auto insert = [&](std::size_t position) {
    // Positions closer than three bytes to the end are not hashed, since hash_at reads three
    // bytes.
    if (position + kMinMatch > size) return;
    const std::uint32_t h = hash_at(data + position);
    previous[position % kWindow] = head[h];
    head[h] = static_cast<std::int32_t>(position);
  };
  while (at < size) {
    std::size_t best_length = 0, best_distance = 0;
    if (at + kMinMatch <= size) {
      std::int32_t candidate = head[hash_at(data + at)];
      const std::size_t limit = std::min(kMaxMatch, size - at);
      for (int chain = 0; candidate >= 0 && chain < kChainLimit; ++chain) {
        const std::size_t from = static_cast<std::size_t>(candidate);
        // Slots of previous are reused every kWindow positions, so a chain can lead to a position
        // that is too far back or not before at; the walk ends there.
        if (at - from > kWindow - 1 || from >= at) break;
        // A candidate can only beat the best so far if it also matches at best_length, so that
        // byte is checked before the whole compare.
        if (data[from + best_length] == data[at + best_length]) {
          std::size_t n = 0;
          while (n < limit && data[from + n] == data[at + n]) ++n;
          if (n > best_length) {
            best_length = n;
            best_distance = at - from;
            if (n == limit) break;
          }
        }
        candidate = previous[from % kWindow];
      }
    }
    if (best_length >= kMinMatch) {
      symbols.push_back(Symbol{static_cast<std::uint16_t>(best_length), static_cast<std::uint16_t>(best_distance)});
      // Every position the match covers enters the chains, so later matches can start inside it.
      for (std::size_t k = 0; k < best_length; ++k) insert(at + k);
      at += best_length;
    } else {
      symbols.push_back(Symbol{data[at], 0});
      insert(at);
      ++at;
    }
  }
  return symbols;
}

// Code lengths (at most max_bits) for the frequencies: a Huffman tree's depths, the
// longest codes folded to max_bits, lengths handed out by frequency.
std::vector<std::uint8_t> code_lengths(const std::vector<std::uint32_t>& frequencies, int max_bits) {
  const std::size_t n = frequencies.size();
  std::vector<std::uint8_t> lengths(n, 0);
  std::vector<std::size_t> used;
  for (std::size_t i = 0; i < n; ++i)
    if (frequencies[i] > 0) used.push_back(i);
  if (used.empty()) return lengths;
  if (used.size() == 1) {  // a complete code of two one-bit codes, as decoders want
    lengths[used[0]] = 1;
    // If symbol 0 is the one used, symbol 1 is its partner; with only 256 used, 0 and 256 get one
    // bit each.
    lengths[used[0] == 0 ? 1 : 0] = 1;
    return lengths;
  }
  // Tree by repeatedly joining the two lightest nodes; ties broken by index, so the
  // result depends on the frequencies alone.
  struct Node {
    std::uint64_t weight;
    std::int32_t left, right;
  };
  std::vector<Node> nodes;
  for (std::size_t i : used) nodes.push_back(Node{frequencies[i], -1, static_cast<std::int32_t>(i)});
  std::vector<std::int32_t> queue(nodes.size());
  for (std::size_t i = 0; i < queue.size(); ++i) queue[i] = static_cast<std::int32_t>(i);
  // As the heap's ordering this puts the lightest node on top, and among equal weights the one
  // with the lower index.
  auto heavier = [&](std::int32_t x, std::int32_t y) {
    if (nodes[x].weight != nodes[y].weight) return nodes[x].weight > nodes[y].weight;
    return x > y;
  };
  std::make_heap(queue.begin(), queue.end(), heavier);
  while (queue.size() > 1) {
    std::pop_heap(queue.begin(), queue.end(), heavier);
    std::int32_t x = queue.back();
    queue.pop_back();
    std::pop_heap(queue.begin(), queue.end(), heavier);
    std::int32_t y = queue.back();
    queue.pop_back();
    nodes.push_back(Node{nodes[x].weight + nodes[y].weight, x, y});
    queue.push_back(static_cast<std::int32_t>(nodes.size() - 1));
    std::push_heap(queue.begin(), queue.end(), heavier);
  }
  // Depth of each leaf, by walking from the root.
  std::vector<int> count_at_depth(64, 0);
  std::vector<std::pair<std::int32_t, int>> stack{{static_cast<std::int32_t>(nodes.size() - 1), 0}};
  while (!stack.empty()) {
    auto [index, depth] = stack.back();
    stack.pop_back();
    const Node& node = nodes[index];
    if (node.left < 0) {
      ++count_at_depth[std::min(depth, 63)];
      continue;
    }
    stack.push_back({node.left, depth + 1});
    stack.push_back({node.right, depth + 1});
  }
  for (int d = max_bits + 1; d < 64; ++d) {
    count_at_depth[max_bits] += count_at_depth[d];
    count_at_depth[d] = 0;
  }
  std::uint64_t total = 0;
  // total is the code space used, in units of one max_bits-bit code; a complete code fills exactly
  // 1 << max_bits of them.
  for (int d = max_bits; d > 0; --d) total += static_cast<std::uint64_t>(count_at_depth[d]) << (max_bits - d);
  // Each pass takes a leaf from max_bits and splits a leaf at the deepest shorter depth d into two
  // at d + 1, so the number of leaves stays the same and total drops by exactly one unit.
  while (total > (std::uint64_t{1} << max_bits)) {
    --count_at_depth[max_bits];
    for (int d = max_bits - 1; d > 0; --d) {
      if (count_at_depth[d] > 0) {
        --count_at_depth[d];
        count_at_depth[d + 1] += 2;
        break;
      }
    }
    --total;
  }
  // The most frequent symbols get the shortest codes.
  std::stable_sort(used.begin(), used.end(), [&](std::size_t x, std::size_t y) {
    return frequencies[x] > frequencies[y];
  });
  std::size_t k = 0;
  for (int d = 1; d <= max_bits; ++d)
    for (int c = 0; c < count_at_depth[d] && k < used.size(); ++c) lengths[used[k++]] = static_cast<std::uint8_t>(d);
  return lengths;
}

// Canonical codes for the lengths.
std::vector<std::uint16_t> canonical_codes(const std::vector<std::uint8_t>& lengths) {
  std::array<std::uint16_t, 17> count{}, next{};
  for (std::uint8_t l : lengths)
    if (l > 0) ++count[l];
  std::uint16_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    // The first code of each length follows the codes of the length before, shifted up a bit.
    // Lengths {2, 1, 3, 3} give counts 1, 1, 2 and first codes 0, 2, 6, so symbol 1 gets 0, symbol
    // 0 gets 10, and symbols 2 and 3 get 110 and 111.
    code = static_cast<std::uint16_t>((code + count[bits - 1]) << 1);
    next[bits] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i] > 0) codes[i] = next[lengths[i]]++;
  return codes;
}

// The run-length coded sequence of code lengths: (symbol, extra bits value).
std::vector<std::pair<int, int>> run_lengths(const std::vector<std::uint8_t>& lengths) {
  std::vector<std::pair<int, int>> runs;
  for (std::size_t i = 0; i < lengths.size();) {
    const std::uint8_t l = lengths[i];
    std::size_t n = 1;
    while (i + n < lengths.size() && lengths[i + n] == l) ++n;
    // Zero runs use 18 (11 to 138 zeros, seven extra bits) and 17 (3 to 10 zeros, three); other
    // runs send the length once, then 16 repeats it 3 to 6 times (two bits). For example, 140
    // zeros give 18 with 127, then two plain zeros, and five 8s give 8, then 16 with 1.
    std::size_t left = n;
    if (l == 0) {
      while (left >= 11) {
        std::size_t take = std::min<std::size_t>(left, 138);
        runs.push_back({18, static_cast<int>(take - 11)});
        left -= take;
      }
      if (left >= 3) {
        runs.push_back({17, static_cast<int>(left - 3)});
        left = 0;
      }
    } else {
      runs.push_back({l, 0});
      --left;
      while (left >= 3) {
        std::size_t take = std::min<std::size_t>(left, 6);
        runs.push_back({16, static_cast<int>(take - 3)});
        left -= take;
      }
    }
    for (; left > 0; --left) runs.push_back({l, 0});
    i += n;
  }
  return runs;
}

void write_block(BitWriter& w, const Symbol* symbols, std::size_t count, bool last) {
  // These are literal/length symbols 0 to 285 (bytes, 256 for the block's end, and 257 up for
  // match lengths) and distance codes 0 to 29.
  std::vector<std::uint32_t> literal_frequencies(286, 0), distance_frequencies(30, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const Symbol& s = symbols[i];
    if (s.distance == 0) {
      ++literal_frequencies[s.literal_or_length];
    } else {
      ++literal_frequencies[257 + length_code(s.literal_or_length)];
      ++distance_frequencies[distance_code(s.distance)];
    }
  }
  // The end of the block is sent once, so it always needs a code.
  literal_frequencies[256] = 1;
  std::vector<std::uint8_t> literal_lengths = code_lengths(literal_frequencies, 15);
  std::vector<std::uint8_t> distance_lengths = code_lengths(distance_frequencies, 15);
  // A decoder needs at least one distance code; two keep every decoder content.
  int distance_codes_used = 0;
  for (std::uint8_t l : distance_lengths) distance_codes_used += l > 0;
  // code_lengths already pairs a single used code, so this happens only for a block without
  // matches; codes 0 and 1 then get one bit each.
  if (distance_codes_used < 2) {
    distance_lengths[0] = 1;
    distance_lengths[1] = 1;
  }
  // Trailing zero lengths are not sent, but at least 257 literal/length lengths and one distance
  // length are.
  std::size_t hlit = 286, hdist = 30;
  while (hlit > 257 && literal_lengths[hlit - 1] == 0) --hlit;
  while (hdist > 1 && distance_lengths[hdist - 1] == 0) --hdist;
  std::vector<std::uint8_t> all(literal_lengths.begin(), literal_lengths.begin() + static_cast<std::ptrdiff_t>(hlit));
  all.insert(all.end(), distance_lengths.begin(), distance_lengths.begin() + static_cast<std::ptrdiff_t>(hdist));
  // Literal and distance lengths are run-length coded as one sequence, so a run may cross from one
  // into the other.
  std::vector<std::pair<int, int>> runs = run_lengths(all);
  std::vector<std::uint32_t> length_frequencies(19, 0);
  for (auto& r : runs) ++length_frequencies[static_cast<std::size_t>(r.first)];
  // Code-length codes are held to seven bits because their lengths are sent in three-bit fields.
  std::vector<std::uint8_t> length_lengths = code_lengths(length_frequencies, 7);
  std::vector<std::uint16_t> length_codes = canonical_codes(length_lengths);
  std::size_t hclen = 19;
  while (hclen > 4 && length_lengths[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

  w.put(last ? 1 : 0, 1);
  w.put(2, 2);  // dynamic Huffman tables
  w.put(static_cast<std::uint32_t>(hlit - 257), 5);
  w.put(static_cast<std::uint32_t>(hdist - 1), 5);
  w.put(static_cast<std::uint32_t>(hclen - 4), 4);
  for (std::size_t i = 0; i < hclen; ++i) w.put(length_lengths[kCodeLengthOrder[i]], 3);
  for (auto& r : runs) {
    const auto s = static_cast<std::size_t>(r.first);
    w.put_code(length_codes[s], length_lengths[s]);
    if (s == 16) w.put(static_cast<std::uint32_t>(r.second), 2);
    if (s == 17) w.put(static_cast<std::uint32_t>(r.second), 3);
    if (s == 18) w.put(static_cast<std::uint32_t>(r.second), 7);
  }
  std::vector<std::uint16_t> literal_codes = canonical_codes(literal_lengths);
  std::vector<std::uint16_t> distance_codes = canonical_codes(distance_lengths);
  for (std::size_t i = 0; i < count; ++i) {
    const Symbol& s = symbols[i];
    if (s.distance == 0) {
      w.put_code(literal_codes[s.literal_or_length], literal_lengths[s.literal_or_length]);
      continue;
    }
    const int lc = length_code(s.literal_or_length);
    w.put_code(literal_codes[257 + lc], literal_lengths[257 + lc]);
    // This is the length's offset from its code's base, in the code's extra bits (none where the
    // code has 0 extra).
    w.put(static_cast<std::uint32_t>(s.literal_or_length - kLengthBase[lc]), kLengthExtra[lc]);
    const int dc = distance_code(s.distance);
    w.put_code(distance_codes[dc], distance_lengths[dc]);
    w.put(static_cast<std::uint32_t>(s.distance - kDistanceBase[dc]), kDistanceExtra[dc]);
  }
  w.put_code(literal_codes[256], literal_lengths[256]);
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverting on entry and exit lets calls chain: start with 0 and pass each result back in with
  // the next piece of data.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t adler32(const unsigned char* data, std::size_t size) {
  // a sums the bytes starting from 1, and b sums the running values of a, both modulo 65521; empty
  // input gives 1.
  std::uint32_t a = 1, b = 0;
  for (std::size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Appends to out without clearing it: the two header bytes, the Deflate blocks, then the Adler-32
// of the input.
void zlib_compress(const unsigned char* data, std::size_t size, std::string& out) {
  out.push_back(static_cast<char>(0x78));
  out.push_back(static_cast<char>(0x9C));
  BitWriter w{out};
  std::vector<Symbol> symbols = find_matches(data, size);
  if (symbols.empty()) {
    write_block(w, nullptr, 0, true);
  } else {
    for (std::size_t at = 0; at < symbols.size(); at += kBlockSymbols) {
      const std::size_t count = std::min(kBlockSymbols, symbols.size() - at);
      write_block(w, symbols.data() + at, count, at + count == symbols.size());
    }
  }
  w.flush();
  const std::uint32_t check = adler32(data, size);
  // The checksum goes out most significant byte first, unlike the bit stream.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((check >> shift) & 0xFF));
}
