// The word tree and the string table.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

using HashIndex = std::uint32_t;

struct Word;

// A reference to a Word held in 32 bits: the node's number in the node pool (0 for none).
// It reads and assigns like a Word*, so that a node costs 12 bytes instead of 24.
class WordLink {
 public:
  WordLink() = default;
  WordLink(Word* w) : number_(word_number(w)) {}  // NOLINT: converts like a pointer
  WordLink& operator=(Word* w) {
    number_ = word_number(w);
    return *this;
  }
  operator Word*() const { return word_at(number_); }  // NOLINT
  Word* operator->() const { return word_at(number_); }

  static std::uint32_t word_number(const Word* w);
  static Word* word_at(std::uint32_t number);

 private:
  std::uint32_t number_ = 0;
};

struct Word {
  HashIndex hash_index;  // 0 for a group
  WordLink next;
  WordLink child;
};

// String table.
void hash_reset();
HashIndex hash_intern(const char* text, std::size_t length);
HashIndex hash_intern(const char* text);
const char* hash_lookup(HashIndex index);  // warns "Word not in hash" and gives nullptr
unsigned long hash_count();

// Nodes.
Word* word_create(const char* text);                       // nullptr: a group node
Word* word_create_interned(HashIndex index);                // a word whose text is interned
Word* word_create(const char* text, std::size_t length);
const char* word_text(const Word* w);                      // nullptr for a group
// A raw-data word: the bytes that follow \binN, any bytes at all. Its text begins with a
// backslash and a space, which no other word's text does, so every reader of word texts
// takes it for a control word that it does not know.
Word* word_create_raw(const char* bytes, std::size_t length);
// The bytes of a raw-data word's text and their number; nullptr for any other text.
const char* raw_word_data(const char* text, std::size_t& length);
void word_free_tree(Word* w);
void dump_word_tree(const Word* w);

// Pruning, list by list: a font-size (\fsN) or font (\fN) word that repeats the value most
// recently kept in the same list is dropped. \plain, \pard and \cell reset the group's
// formatting, so after one of them the next font and size words are kept whatever they
// repeat. prune_word_tree prunes a whole tree; the reader prunes while it reads.
struct PruneList {
  HashIndex kept[2] = {0, 0};  // the font-size and font words in force (0: none)
};
// Whether a word of the list (its text and its string-table index) is dropped.
bool prune_drops(PruneList& list, const char* text, HashIndex index);
Word* prune_word_tree(Word* w);

// An integer-keyed table of borrowed strings.
using IntStringList = std::unordered_map<std::int32_t, const char*>;
const char* int_string_find(const IntStringList& list, std::int32_t key);
void int_string_set(IntStringList& list, std::int32_t key, const char* text);
