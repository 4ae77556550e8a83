#include "reader/word.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <random>
#include <vector>

#include "support/diag.h"
#include "support/malloc.h"

// ---------------------------------------------------------------- string table
//
// A HashIndex is the key character in bits 31..24 and a 24-bit serial number below.
// Interning is a hash lookup by text; reading back goes through a table indexed by the
// serial number, with the entries that a wrapped-around serial displaced kept aside.
// The texts live one after another in large blocks, each after its length, so that a
// text costs its bytes and a few more, not a block of the allocator of its own.

namespace {

// A slot of the open-addressing table from text to entry: the entry's place in by_serial
// (plus one; 0 is an empty slot) and the text's hash, which spares most comparisons and
// makes growing the table cheap. The hash is seeded per run so that no document can be
// crafted to make every text land in one chain.
struct TextSlot {
  std::uint32_t place = 0;
  std::uint32_t hash = 0;
};

// Texts this long or longer (only raw data can be) are not entered in the slots: each
// one gets an entry of its own.
constexpr std::size_t kLongestSlotText = UINT32_MAX;

// The blocks the texts are copied into: [32-bit length][bytes][NUL], one after another in
// blocks of kArenaBlock bytes, the last of which is being filled; a long text has a block
// of its own.
struct TextArena {
  std::vector<char*> blocks;
  std::vector<char*> long_texts;
  char* next = nullptr;
  std::size_t left = 0;
};

constexpr std::size_t kArenaBlock = std::size_t{64} << 10;

struct StringTable {
  std::vector<TextSlot> slots = std::vector<TextSlot>(1024);
  std::size_t used = 0;
  std::uint64_t seed = 0;
  // The text of each serial number since the last reset (nullptr: none).
  std::vector<const char*> by_serial;
  std::unordered_map<HashIndex, const char*> displaced;
  unsigned long bucket_counts[256] = {};
  std::uint32_t serial = 0;
  // The serial number (low 24 bits) at the last reset: by_serial starts there.
  std::uint32_t serial_base = 0;
  // Every interned text is kept for the whole run, also after a reset.
  TextArena texts;
};

constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
static_assert(sizeof(Word) == 12, "a word node is three 32-bit fields");
constexpr std::uint32_t kNodesPerBlock = kBlockBytes / sizeof(Word);
// The most blocks whose node numbers fit in 32 bits.
constexpr std::uint64_t kMaxBlocks = (std::uint64_t{1} << 32) / kNodesPerBlock;

struct NodePool {
  std::vector<Word*> blocks;
  std::uint32_t used_in_last = kNodesPerBlock;
  Word* free_list = nullptr;
};

}  // namespace

// The nodes and texts of the word trees one reader builds.
struct WordStore {
  StringTable table;
  NodePool pool;
  Messages messages;
};

namespace {


constexpr std::uint32_t kSerialMask = 0xFFFFFF;

unsigned key_character(const char* text, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (length >= 2 && bytes[0] == '\\') return bytes[1];
  return length == 0 ? 0 : bytes[0];
}

// The length of a text of the arena, as kept before it (saturated for the longest).
std::size_t stored_length(const char* text) {
  std::uint32_t length;
  std::memcpy(&length, text - sizeof length, sizeof length);
  return length;
}

// The index of the text at that serial number.
HashIndex index_of(const char* text, std::uint32_t low) {
  std::size_t length = stored_length(text);
  if (length == UINT32_MAX) length = std::strlen(text);  // raw data: its first bytes are text
  return (static_cast<HashIndex>(key_character(text, length)) << 24) | low;
}

const char* arena_copy(TextArena& arena, const char* text, std::size_t length) {
  std::size_t need = sizeof(std::uint32_t) + length + 1;
  char* at;
  if (need > kArenaBlock / 4) {
    at = static_cast<char*>(mem_alloc(need));
    if (at == nullptr) report_error("out of memory in strdup()");
    arena.long_texts.push_back(at);
  } else {
    if (need > arena.left) {
      char* block = static_cast<char*>(mem_alloc(kArenaBlock));
      if (block == nullptr) report_error("out of memory in strdup()");
      arena.blocks.push_back(block);
      arena.next = block;
      arena.left = kArenaBlock;
    }
    at = arena.next;
    arena.next += need;
    arena.left -= need;
  }
  auto stored = static_cast<std::uint32_t>(std::min<std::size_t>(length, UINT32_MAX));
  std::memcpy(at, &stored, sizeof stored);
  char* copy = at + sizeof stored;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void arena_free(TextArena& arena) {
  for (char* block : arena.blocks) mem_free(block);
  for (char* block : arena.long_texts) mem_free(block);
  arena = TextArena{};
}

// Forgets every text, keeping the first block for the texts of the next document.
void arena_clear(TextArena& arena) {
  for (char* block : arena.long_texts) mem_free(block);
  arena.long_texts.clear();
  while (arena.blocks.size() > 1) {
    mem_free(arena.blocks.back());
    arena.blocks.pop_back();
  }
  arena.next = arena.blocks.empty() ? nullptr : arena.blocks.front();
  arena.left = arena.blocks.empty() ? 0 : kArenaBlock;
}

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::uint32_t text_hash(WordStore& store, const char* text, std::size_t length) {
  if (store.table.seed == 0) {
    std::random_device device;
    store.table.seed = (static_cast<std::uint64_t>(device()) << 32 | device()) | 1;
  }
  std::uint64_t h = store.table.seed ^ (length * 0x9E3779B97F4A7C15ULL);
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

// The slot of the text: the one that holds it, or the empty one where it goes.
TextSlot* find_slot(WordStore& store, const char* text, std::size_t length, std::uint32_t hash) {
  std::size_t mask = store.table.slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    TextSlot& slot = store.table.slots[i];
    if (slot.place == 0) return &slot;
    if (slot.hash != hash) continue;
    const char* held = store.table.by_serial[slot.place - 1];
    if (held != nullptr && stored_length(held) == length && std::memcmp(held, text, length) == 0) return &slot;
  }
}

// Where a serial number's entry stands in by_serial: counted from the last reset.
std::uint32_t serial_position(WordStore& store, std::uint32_t low) { return (low - store.table.serial_base) & kSerialMask; }

void grow_slots(WordStore& store) {
  std::vector<TextSlot> old(store.table.slots.size() * 2);
  old.swap(store.table.slots);
  std::size_t mask = store.table.slots.size() - 1;
  for (const TextSlot& slot : old) {
    if (slot.place == 0) continue;
    std::size_t i = slot.hash & mask;
    while (store.table.slots[i].place != 0) i = (i + 1) & mask;
    store.table.slots[i] = slot;
  }
}

}  // namespace

void hash_reset(WordStore& store) {
  std::fill(store.table.slots.begin(), store.table.slots.end(), TextSlot{});
  store.table.used = 0;
  store.table.by_serial.clear();
  store.table.serial_base = store.table.serial & kSerialMask;
  store.table.displaced.clear();
  std::memset(store.table.bucket_counts, 0, sizeof store.table.bucket_counts);
}

HashIndex hash_intern(WordStore& store, const char* text, std::size_t length) {
  TextSlot* slot = nullptr;
  std::uint32_t hash = 0;
  if (length < kLongestSlotText) {
    hash = text_hash(store, text, length);
    slot = find_slot(store, text, length, hash);
    if (slot->place != 0) {
      std::uint32_t position = slot->place - 1;
      return index_of(store.table.by_serial[position], (position + store.table.serial_base) & kSerialMask);
    }
  }

  unsigned k = key_character(text, length);
  const char* copy = arena_copy(store.table.texts, text, length);
  std::uint32_t low = store.table.serial & kSerialMask;
  HashIndex index = (static_cast<HashIndex>(k) << 24) | low;
  ++store.table.serial;

  std::uint32_t position = serial_position(store, low);
  if (store.table.by_serial.size() <= position) store.table.by_serial.resize(position + 1, nullptr);
  const char*& entry = store.table.by_serial[position];
  if (entry != nullptr && index_of(entry, low) != index) store.table.displaced[index_of(entry, low)] = entry;
  entry = copy;
  if (slot != nullptr) {
    *slot = TextSlot{position + 1, hash};
    if (++store.table.used * 2 > store.table.slots.size()) grow_slots(store);
  }
  ++store.table.bucket_counts[k];
  return index;
}

HashIndex hash_intern(WordStore& store, const char* text) { return hash_intern(store, text, std::strlen(text)); }

const char* hash_lookup(WordStore& store, HashIndex index) {
  std::uint32_t low = index & kSerialMask;
  std::uint32_t position = serial_position(store, low);
  if (position < store.table.by_serial.size()) {
    const char* text = store.table.by_serial[position];
    if (text != nullptr && index_of(text, low) == index) return text;
  }
  auto found = store.table.displaced.find(index);
  if (found != store.table.displaced.end()) return found->second;
  report_warning(store.messages, "Word not in hash");
  return nullptr;
}

unsigned long hash_count(const WordStore& store) {
  unsigned long total = 0;
  for (unsigned long n : store.table.bucket_counts) total += n;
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

Word* node_alloc(WordStore& store) {
  if (store.pool.free_list != nullptr) {
    Word* w = store.pool.free_list;
    store.pool.free_list = w->next;
    return w;
  }
  if (store.pool.used_in_last == kNodesPerBlock) {
    if (store.pool.blocks.size() >= kMaxBlocks) report_error("out of memory");
    auto* block = static_cast<Word*>(mem_alloc_large(kBlockBytes));
    if (block == nullptr) report_error("out of memory");
    // Slot 0 holds the block's position in the list and the store it belongs to.
    block[0].hash_index = static_cast<HashIndex>(store.pool.blocks.size());
    WordStore* owner = &store;
    std::memcpy(reinterpret_cast<char*>(block) + sizeof(HashIndex), &owner, sizeof owner);
    store.pool.blocks.push_back(block);
    store.pool.used_in_last = 1;
  }
  return &store.pool.blocks.back()[store.pool.used_in_last++];
}

void node_release(WordStore& store, Word* w) {
  w->hash_index = 0;
  w->child = nullptr;
  w->next = store.pool.free_list;
  store.pool.free_list = w;
}

}  // namespace

std::uint32_t WordLink::word_number(const Word* w) {
  if (w == nullptr) return 0;
  auto address = reinterpret_cast<std::uintptr_t>(w);
  const Word* block = reinterpret_cast<const Word*>(address & ~(kBlockBytes - 1));
  return block[0].hash_index * kNodesPerBlock + static_cast<std::uint32_t>(w - block);
}

namespace {

// The block that holds the node or link at address.
const Word* block_of(const void* address) {
  return reinterpret_cast<const Word*>(reinterpret_cast<std::uintptr_t>(address) &
                                       ~(kBlockBytes - 1));
}

}  // namespace

WordStore& word_store_of(const Word* w) {
  WordStore* owner;
  std::memcpy(&owner, reinterpret_cast<const char*>(block_of(w)) + sizeof(HashIndex), sizeof owner);
  return *owner;
}

Word* WordLink::word_at(const WordLink* link, std::uint32_t number) {
  if (number == 0) return nullptr;
  NodePool& pool = word_store_of(reinterpret_cast<const Word*>(block_of(link))).pool;
  return pool.blocks[number / kNodesPerBlock] + number % kNodesPerBlock;
}

WordStore* word_store_create(const Messages& messages) {
  WordStore* store = new WordStore;
  store->messages = messages;
  return store;
}

namespace {

void free_texts(StringTable& table) { arena_free(table.texts); }

}  // namespace

void word_store_destroy(WordStore* store) {
  if (store == nullptr) return;
  free_texts(store->table);
  for (Word* block : store->pool.blocks) mem_free(block);
  delete store;
}

void word_store_clear(WordStore& store) {
  arena_clear(store.table.texts);
  TextArena texts = store.table.texts;
  const std::uint64_t seed = store.table.seed;
  store.table = StringTable{};
  store.table.seed = seed;
  store.table.texts = texts;
  NodePool& pool = store.pool;
  while (pool.blocks.size() > 1) {
    mem_free(pool.blocks.back());
    pool.blocks.pop_back();
  }
  // Slot 0 of the first block stays its header; the rest is free again.
  pool.used_in_last = pool.blocks.empty() ? kNodesPerBlock : 1;
  pool.free_list = nullptr;
}

Word* word_create(WordStore& store, const char* text, std::size_t length) {
  Word* w = node_alloc(store);
  w->hash_index = text == nullptr ? 0 : hash_intern(store, text, length);
  w->next = nullptr;
  w->child = nullptr;
  return w;
}

Word* word_create_interned(WordStore& store, HashIndex index) {
  Word* w = node_alloc(store);
  w->hash_index = index;
  w->next = nullptr;
  w->child = nullptr;
  return w;
}

Word* word_create(WordStore& store, const char* text) {
  return word_create(store, text, text == nullptr ? 0 : std::strlen(text));
}

Word* word_create_raw(WordStore& store, const char* bytes, std::size_t length) {
  std::string text = "\\ " + std::to_string(length) + ':';
  text.append(bytes, length);
  return word_create(store, text.data(), text.size());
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
  return hash_lookup(word_store_of(w), w->hash_index);
}

void word_free_tree(WordStore& store, Word* w) {
  REQUIRE_PARAM(w, "word");
  std::vector<Word*> chains{w};
  while (!chains.empty()) {
    Word* n = chains.back();
    chains.pop_back();
    while (n != nullptr) {
      Word* next = n->next;
      if (n->child != nullptr) chains.push_back(n->child);
      node_release(store, n);
      n = next;
    }
  }
}

// ---------------------------------------------------------------- dump

namespace {

// The listing's bytes, handed to the sink a block at a time.
struct DumpWriter {
  const DumpSink& sink;
  std::string pending;
  int indent = 0;

  void write(const char* bytes, std::size_t length) {
    pending.append(bytes, length);
    if (pending.size() >= 1 << 16) flush();
  }
  void put(char c) { write(&c, 1); }
  void flush() {
    if (!pending.empty()) sink.write(sink.user, pending.data(), pending.size());
    pending.clear();
  }
  void write_indent() {
    for (int i = 0; i < indent; i += 2) write(". ", 2);
  }
  // A raw-data word: "<N bytes: " and the bytes in hexadecimal, then "> ".
  void raw_word(const char* bytes, std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    char head[40];
    int n = std::snprintf(head, sizeof head, "<%zu bytes: ", length);
    write(head, static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < length; ++i) {
      auto b = static_cast<unsigned char>(bytes[i]);
      put(digits[b >> 4]);
      put(digits[b & 15]);
    }
    write("> ", 2);
  }
};

}  // namespace

void dump_word_tree(const Word* w, const DumpSink& sink) {
  REQUIRE_PARAM(w, "word");
  WordStore& store = word_store_of(w);
  DumpWriter out{sink, {}, 0};
  // Each entry is the next node to print at one level of the listing.
  std::vector<const Word*> levels;
  auto open_level = [&](const Word* first) {
    out.put('\n');
    out.indent += 2;
    out.write_indent();
    levels.push_back(first);
  };
  open_level(w);
  while (!levels.empty()) {
    const Word* n = levels.back();
    if (n == nullptr) {
      levels.pop_back();
      out.indent -= 2;
      if (!levels.empty()) {
        out.put('\n');
        out.write_indent();
      }
      continue;
    }
    levels.back() = n->next;
    if (n->hash_index != 0) {
      const char* text = hash_lookup(store, n->hash_index);
      std::size_t length;
      if (const char* bytes = raw_word_data(text, length)) {
        out.raw_word(bytes, length);
        continue;
      }
      out.put('"');
      if (text != nullptr) out.write(text, std::strlen(text));
      out.write("\" ", 2);
    } else if (n->child != nullptr) {
      open_level(n->child);
    } else {
      out.flush();
      report_warning(store.messages, "Word object has no string and no children");
    }
  }
  out.flush();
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

void prune_list(WordStore& store, Word* first, std::vector<Word*>& pending) {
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
        node_release(store, n);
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

Word* prune_word_tree(WordStore& store, Word* w) {
  if (w == nullptr) return nullptr;
  std::vector<Word*> pending{w};
  while (!pending.empty()) {
    Word* list = pending.back();
    pending.pop_back();
    prune_list(store, list, pending);
  }
  return w;
}

// ---------------------------------------------------------------- integer-keyed lists
