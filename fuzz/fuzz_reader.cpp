// Fuzz target: document bytes -> word tree -> tree listing (kept in memory) -> prune -> free.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "personality/output.h"
#include "reader/word.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reset_document_state();
  Word* root = fuzz::read_tree(data, size);
  out_capture_begin();
  if (root != nullptr) {
    dump_word_tree(root);
  } else {
    out_write("\n. ", 3);
  }
  out_char('\n');
  out_capture_end();
  root = prune_word_tree(root);
  if (root != nullptr) word_free_tree(root);
  return 0;
}
