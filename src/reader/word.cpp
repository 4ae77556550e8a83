#include "reader/word.h"

#include <cstring>
#include <algorithm>
#include <random>
#include <vector>

#include "support/diag.h"
#include "support/malloc.h"
#include "personality/output.h"

// ---------------------------------------------------------------- string table
//
// A HashIndex is the key character in bits 31..24 and a 24-bit serial number below.
// Interning is a hash lookup by text; reading back goes through a table indexed by the
// serial number, with the entries that a wrapped-around serial displaced kept aside.

namespace {

// Open-addressing table from text to HashIndex. The hash is seeded per run so that no
// document can be crafted to make every text land in one chain. A slot is 16 bytes: the
// hash is not kept, but worked out again when the table grows.
struct TextSlot {
  const char* text = nullptr;  // nullptr: an empty slot
  std::uint32_t length = 0;
  HashIndex index = 0;
};

// Texts this long or longer (only raw data can be) are not entered in the slots: each
// one gets an entry of its own.
constexpr std::size_t kLongestSlotText = UINT32_MAX;

struct StringTable {
  std::vector<TextSlot> slots = std::vector<TextSlot>(1024);
  std::size_t used = 0;
  std::uint64_t seed = 0;
  std::vector<std::pair<HashIndex, const char*>> by_serial;
  std::unordered_map<HashIndex, const char*> displaced;
  unsigned long bucket_counts[256] = {};
  std::uint32_t serial = 0;
  // The serial number (low 24 bits) at the last reset: by_serial starts there.
  std::uint32_t serial_base = 0;
  // Every interned text is kept for the whole run (the table owns them): in by_serial or
  // displaced, and after a reset here.
  std::vector<const char*> owned;
};

// Never destroyed: the texts stay reachable (and valid) until the process ends.
StringTable& table = *new StringTable;

constexpr std::uint32_t kSerialMask = 0xFFFFFF;

unsigned key_character(const char* text, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (length >= 2 && bytes[0] == '\\') return bytes[1];
  return length == 0 ? 0 : bytes[0];
}

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::uint32_t text_hash(const char* text, std::size_t length) {
  if (table.seed == 0) {
    std::random_device device;
    table.seed = (static_cast<std::uint64_t>(device()) << 32 | device()) | 1;
  }
  std::uint64_t h = table.seed ^ (length * 0x9E3779B97F4A7C15ULL);
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, text + i, 8);
    h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, text + i, length - i);
  h = mix(h ^ tail);
  return static_cast<std::uint32_t>(h);
}

TextSlot* find_slot(const char* text, std::size_t length, std::uint32_t hash) {
  std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    TextSlot& slot = table.slots[i];
    if (slot.text == nullptr) return &slot;
    if (slot.length == length && std::memcmp(slot.text, text, length) == 0) return &slot;
  }
}

// Where a serial number's entry stands in by_serial: counted from the last reset.
std::uint32_t serial_position(std::uint32_t low) { return (low - table.serial_base) & kSerialMask; }

void grow_slots() {
  std::vector<TextSlot> old(table.slots.size() * 2);
  old.swap(table.slots);
  for (const TextSlot& slot : old)
    if (slot.text != nullptr) *find_slot(slot.text, slot.length, text_hash(slot.text, slot.length)) = slot;
}

}  // namespace

void hash_reset() {
  for (const auto& entry : table.by_serial)
    if (entry.second != nullptr) table.owned.push_back(entry.second);
  for (const auto& entry : table.displaced) table.owned.push_back(entry.second);
  std::fill(table.slots.begin(), table.slots.end(), TextSlot{});
  table.used = 0;
  table.by_serial.clear();
  table.serial_base = table.serial & kSerialMask;
  table.displaced.clear();
  std::memset(table.bucket_counts, 0, sizeof table.bucket_counts);
}

HashIndex hash_intern(const char* text, std::size_t length) {
  TextSlot* slot = nullptr;
  if (length < kLongestSlotText) {
    slot = find_slot(text, length, text_hash(text, length));
    if (slot->text != nullptr) return slot->index;
  }

  unsigned k = key_character(text, length);
  char* copy = mem_strndup(text, length);
  std::uint32_t low = table.serial & kSerialMask;
  HashIndex index = (static_cast<HashIndex>(k) << 24) | low;
  ++table.serial;

  if (slot != nullptr) {
    *slot = TextSlot{copy, static_cast<std::uint32_t>(length), index};
    if (++table.used * 2 > table.slots.size()) grow_slots();
  }
  std::uint32_t position = serial_position(low);
  if (table.by_serial.size() <= position) table.by_serial.resize(position + 1, {0, nullptr});
  auto& entry = table.by_serial[position];
  if (entry.second != nullptr && entry.first != index) table.displaced[entry.first] = entry.second;
  entry = {index, copy};
  ++table.bucket_counts[k];
  return index;
}

HashIndex hash_intern(const char* text) { return hash_intern(text, std::strlen(text)); }

const char* hash_lookup(HashIndex index) {
  std::uint32_t position = serial_position(index & kSerialMask);
  if (position < table.by_serial.size() && table.by_serial[position].first == index &&
      table.by_serial[position].second != nullptr)
    return table.by_serial[position].second;
  auto found = table.displaced.find(index);
  if (found != table.displaced.end()) return found->second;
  report_warning("Word not in hash");
  return nullptr;
}

unsigned long hash_count() {
  unsigned long total = 0;
  for (unsigned long n : table.bucket_counts) total += n;
  return total;
}

// ---------------------------------------------------------------- nodes
//
// Nodes come from 2 MiB blocks (on large pages where the system offers them); released
// nodes go to a free list. A node is named by a 32-bit number: its block's position in
// the block list times the nodes per block, plus its place in the block. Blocks are
// aligned on their size, and the first slot of each block holds the block's position,
// so a node's number is found from its address alone; number 0 (slot 0 of block 0) is
// never a node and stands for none.

namespace {

constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
static_assert(sizeof(Word) == 12, "a word node is three 32-bit fields");
constexpr std::uint32_t kNodesPerBlock = kBlockBytes / sizeof(Word);
// The most blocks whose node numbers fit in 32 bits.
constexpr std::size_t kMaxBlocks = (std::size_t{1} << 32) / kNodesPerBlock;

struct NodePool {
  std::vector<Word*> blocks;
  std::uint32_t used_in_last = kNodesPerBlock;
  Word* free_list = nullptr;
};

NodePool& pool = *new NodePool;

Word* node_alloc() {
  if (pool.free_list != nullptr) {
    Word* w = pool.free_list;
    pool.free_list = w->next;
    return w;
  }
  if (pool.used_in_last == kNodesPerBlock) {
    if (pool.blocks.size() >= kMaxBlocks) report_error("out of memory");
    auto* block = static_cast<Word*>(mem_alloc_large(kBlockBytes));
    if (block == nullptr) report_error("out of memory");
    // Slot 0 holds the block's position in the list.
    block[0].hash_index = static_cast<HashIndex>(pool.blocks.size());
    pool.blocks.push_back(block);
    pool.used_in_last = 1;
  }
  return &pool.blocks.back()[pool.used_in_last++];
}

void node_release(Word* w) {
  w->hash_index = 0;
  w->child = nullptr;
  w->next = pool.free_list;
  pool.free_list = w;
}

}  // namespace

std::uint32_t WordLink::word_number(const Word* w) {
  if (w == nullptr) return 0;
  auto address = reinterpret_cast<std::uintptr_t>(w);
  const Word* block = reinterpret_cast<const Word*>(address & ~(kBlockBytes - 1));
  return block[0].hash_index * kNodesPerBlock + static_cast<std::uint32_t>(w - block);
}

Word* WordLink::word_at(std::uint32_t number) {
  if (number == 0) return nullptr;
  return pool.blocks[number / kNodesPerBlock] + number % kNodesPerBlock;
}

Word* word_create(const char* text, std::size_t length) {
  Word* w = node_alloc();
  w->hash_index = text == nullptr ? 0 : hash_intern(text, length);
  w->next = nullptr;
  w->child = nullptr;
  return w;
}

Word* word_create_interned(HashIndex index) {
  Word* w = node_alloc();
  w->hash_index = index;
  w->next = nullptr;
  w->child = nullptr;
  return w;
}

Word* word_create(const char* text) {
  return word_create(text, text == nullptr ? 0 : std::strlen(text));
}

Word* word_create_raw(const char* bytes, std::size_t length) {
  std::string text = "\\ " + std::to_string(length) + ':';
  text.append(bytes, length);
  return word_create(text.data(), text.size());
}

const char* raw_word_data(const char* text, std::size_t& length) {
  if (text == nullptr || text[0] != '\\' || text[1] != ' ') return nullptr;
  std::size_t n = 0;
  const char* p = text + 2;
  for (; *p >= '0' && *p <= '9'; ++p) n = n * 10 + static_cast<std::size_t>(*p - '0');
  if (*p != ':') return nullptr;
  length = n;
  return p + 1;
}

const char* word_text(const Word* w) {
  REQUIRE_PARAM(w, "word");
  if (w->hash_index == 0) return nullptr;
  return hash_lookup(w->hash_index);
}

void word_free_tree(Word* w) {
  REQUIRE_PARAM(w, "word");
  std::vector<Word*> chains{w};
  while (!chains.empty()) {
    Word* n = chains.back();
    chains.pop_back();
    while (n != nullptr) {
      Word* next = n->next;
      if (n->child != nullptr) chains.push_back(n->child);
      node_release(n);
      n = next;
    }
  }
}

// ---------------------------------------------------------------- dump

namespace {

int dump_indent = 0;

void write_dump_indent() {
  for (int i = 0; i < dump_indent; i += 2) out_write(". ", 2);
}

// A raw-data word: "<N bytes: " and the bytes in hexadecimal, then "> ".
void dump_raw_word(const char* bytes, std::size_t length) {
  static const char digits[] = "0123456789abcdef";
  out_printf("<%zu bytes: ", length);
  for (std::size_t i = 0; i < length; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out_char(digits[b >> 4]);
    out_char(digits[b & 15]);
  }
  out_write("> ", 2);
}

}  // namespace

void dump_word_tree(const Word* w) {
  REQUIRE_PARAM(w, "word");
  // Each entry is the next node to print at one level of the listing.
  std::vector<const Word*> levels;
  auto open_level = [&](const Word* first) {
    out_char('\n');
    dump_indent += 2;
    write_dump_indent();
    levels.push_back(first);
  };
  open_level(w);
  while (!levels.empty()) {
    const Word* n = levels.back();
    if (n == nullptr) {
      levels.pop_back();
      dump_indent -= 2;
      if (!levels.empty()) {
        out_char('\n');
        write_dump_indent();
      }
      continue;
    }
    levels.back() = n->next;
    if (n->hash_index != 0) {
      const char* text = hash_lookup(n->hash_index);
      std::size_t length;
      if (const char* bytes = raw_word_data(text, length)) {
        dump_raw_word(bytes, length);
        continue;
      }
      out_char('"');
      if (text != nullptr) out_text(text);
      out_write("\" ", 2);
    } else if (n->child != nullptr) {
      open_level(n->child);
    } else {
      report_warning("Word object has no string and no children");
    }
  }
}

// ---------------------------------------------------------------- pruning

namespace {

enum PruneKind { prune_none = -1, prune_font_size = 0, prune_font = 1 };

bool digit_or_minus(char c) { return (c >= '0' && c <= '9') || c == '-'; }

// For a control word (s begins with a backslash).
PruneKind prune_kind(const char* s) {
  if (s[1] != 'f') return prune_none;
  if (s[2] == 's' && digit_or_minus(s[3])) return prune_font_size;
  if (digit_or_minus(s[2])) return prune_font;
  return prune_none;
}

// For a control word (s begins with a backslash).
bool ends_formatting(const char* s) {
  switch (s[1]) {
    case 'p':
      if (std::strcmp(s, "\\pard") == 0) return true;
      break;
    case 'c':
      return std::strcmp(s, "\\cell") == 0;
    default:
      return false;
  }
  if (std::strncmp(s, "\\plain", 6) != 0) return false;
  const char* rest = s + 6;
  if (*rest == '-') ++rest;
  while (*rest >= '0' && *rest <= '9') ++rest;
  return *rest == '\0';
}

void prune_list(Word* first, std::vector<Word*>& pending) {
  PruneList list;
  Word* previous = nullptr;
  for (Word* n = first; n != nullptr;) {
    Word* next = n->next;
    if (n->hash_index == 0) {
      if (n->child != nullptr) pending.push_back(n->child);
    } else if (const char* s = word_text(n)) {
      // The first word of a list is always kept: nothing is in force before it.
      if (prune_drops(list, s, n->hash_index) && previous != nullptr) {
        previous->next = next;
        node_release(n);
        n = next;
        continue;
      }
    }
    previous = n;
    n = next;
  }
}

}  // namespace

bool prune_drops(PruneList& list, const char* s, HashIndex index) {
  if (s[0] != '\\') return false;
  PruneKind kind = prune_kind(s);
  if (kind != prune_none) {
    if (list.kept[kind] == index) return true;
    list.kept[kind] = index;
  } else if (ends_formatting(s)) {
    list.kept[prune_font_size] = list.kept[prune_font] = 0;
  }
  return false;
}

Word* prune_word_tree(Word* w) {
  if (w == nullptr) return nullptr;
  std::vector<Word*> pending{w};
  while (!pending.empty()) {
    Word* list = pending.back();
    pending.pop_back();
    prune_list(list, pending);
  }
  return w;
}

// ---------------------------------------------------------------- integer-keyed lists

const char* int_string_find(const IntStringList& list, std::int32_t key) {
  auto found = list.find(key);
  return found == list.end() ? nullptr : found->second;
}

void int_string_set(IntStringList& list, std::int32_t key, const char* text) {
  list[key] = text;
}
