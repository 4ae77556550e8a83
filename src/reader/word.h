// The word tree and the string table.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

#include "support/diag.h"

using HashIndex = std::uint32_t;

struct Word;
// The nodes and texts of word trees: each node knows its store from its address.
struct WordStore;

// A reference to a Word held in 32 bits: the node's number in the node pool (0 for none).
// It reads and assigns like a Word*, so that a node costs 12 bytes instead of 24. A link
// lives only inside a node (its store is found from its address), so it is not copied:
// read it into a Word*.
class WordLink {
 public:
  WordLink() = default;
  WordLink(const WordLink&) = delete;
  WordLink(Word* w) : number_(word_number(w)) {}  // NOLINT: converts like a pointer
  WordLink& operator=(Word* w) {
    number_ = word_number(w);
    return *this;
  }
  WordLink& operator=(const WordLink& other) { return *this = static_cast<Word*>(other); }
  operator Word*() const { return word_at(this, number_); }  // NOLINT
  Word* operator->() const { return word_at(this, number_); }

  static std::uint32_t word_number(const Word* w);
  static Word* word_at(const WordLink* link, std::uint32_t number);

 private:
  std::uint32_t number_ = 0;
};

struct Word {
  HashIndex hash_index;  // 0 for a group
  WordLink next;
  WordLink child;
};

// A store whose warnings go to messages; released with word_store_destroy, which frees
// every tree made from it.
WordStore* word_store_create(const Messages& messages);
void word_store_destroy(WordStore* store);
// Forgets every tree and text of the store, keeping its first block of nodes for the next
// document (a converter reuses its store: a small document then costs no new block).
void word_store_clear(WordStore& store);
WordStore& word_store_of(const Word* w);

// String table.
void hash_reset(WordStore& store);
HashIndex hash_intern(WordStore& store, const char* text, std::size_t length);
HashIndex hash_intern(WordStore& store, const char* text);
// Warns "Word not in hash" and gives nullptr.
const char* hash_lookup(WordStore& store, HashIndex index);
unsigned long hash_count(const WordStore& store);

// Nodes.
Word* word_create(WordStore& store, const char* text);  // nullptr: a group node
Word* word_create_interned(WordStore& store, HashIndex index);  // a word whose text is interned
Word* word_create(WordStore& store, const char* text, std::size_t length);
const char* word_text(const Word* w);                      // nullptr for a group
// A raw-data word: the bytes that follow \binN, any bytes at all. Its text begins with a
// backslash and a space, which no other word's text does, so every reader of word texts
// takes it for a control word that it does not know.
Word* word_create_raw(WordStore& store, const char* bytes, std::size_t length);
// The bytes of a raw-data word's text and their number; nullptr for any other text.
const char* raw_word_data(const char* text, std::size_t& length);
void word_free_tree(WordStore& store, Word* w);
// The listing of a tree, one group to a line, written to a sink in pieces.
struct DumpSink {
  void (*write)(void* user, const char* bytes, std::size_t length);
  void* user;
};
void dump_word_tree(const Word* w, const DumpSink& sink);

// Pruning, list by list: a font-size (\fsN) or font (\fN) word that repeats the value most
// recently kept in the same list is dropped. \plain, \pard and \cell reset the group's
// formatting, so after one of them the next font and size words are kept whatever they
// repeat. prune_word_tree prunes a whole tree; the reader prunes while it reads.
struct PruneList {
  HashIndex kept[2] = {0, 0};  // the font-size and font words in force (0: none)
};
// Whether a word of the list (its text and its string-table index) is dropped.
bool prune_drops(PruneList& list, const char* text, HashIndex index);
Word* prune_word_tree(WordStore& store, Word* w);

