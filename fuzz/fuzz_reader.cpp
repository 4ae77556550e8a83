// Fuzz target: document bytes -> word tree -> tree listing (kept in memory) -> prune -> free.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace {

void keep_listing(void* user, const char* bytes, std::size_t length) {
  static_cast<std::string*>(user)->append(bytes, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::or_crash([&] {
    // The store is destroyed when the lambda leaves, even if a RunFailure is thrown.
    std::unique_ptr<WordStore, void (*)(WordStore*)> store(
        word_store_create(fuzz::stderr_messages()), word_store_destroy);
    Reader rd(*store);
    Word* root = fuzz::read_tree(rd, data, size);
    std::string listing;
    if (root != nullptr) {
      dump_word_tree(root, DumpSink{keep_listing, &listing});
    } else {
      // An empty input gives no root, so only a placeholder listing is made.
      listing += "\n. ";
    }
    listing += '\n';
    // Pruning may return a different root, and the tree it returns is the one freed.
    root = prune_word_tree(*store, root);
    if (root != nullptr) word_free_tree(*store, root);
  });
  return 0;
}
