/*
 * Wraps the C allocator for the engine's records: plain blocks, huge-page-aligned blocks for big
 * tables, string copies and resizing by copy. The string copies end the run through report_error
 * when no block comes back; the other calls return nullptr.
 */
#include "support/malloc.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "support/diag.h"

void* mem_alloc(std::size_t size) {
  // A size of zero is taken as one byte, so nullptr comes back only from a failed allocation.
  return std::malloc(size == 0 ? 1 : size);
}

void mem_free(void* block) { std::free(block); }

void* mem_alloc_large(std::size_t size) {
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  // Rounds up to whole 2 MiB pages, since aligned_alloc needs a multiple of its alignment: 3 MiB
  // becomes 4 MiB.
  std::size_t rounded = (size + huge_page - 1) / huge_page * huge_page;
  void* block = std::aligned_alloc(huge_page, rounded);
  if (block == nullptr) return nullptr;
  // Large pages spare the kernel most of the page faults of a big tree.
  madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

char* mem_strndup(const char* text, std::size_t length) {
  REQUIRE_PARAM(text, "malloc");
  char* copy = static_cast<char*>(mem_alloc(length + 1));
  if (copy == nullptr) report_error("out of memory in strdup()");
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* mem_strdup(const char* text) {
  REQUIRE_PARAM(text, "malloc");
  return mem_strndup(text, std::strlen(text));
}

void* mem_resize(void* block, std::size_t old_length, std::size_t new_length) {
  void* grown = mem_alloc(new_length);
  if (grown != nullptr && block != nullptr)
    std::memcpy(grown, block, old_length < new_length ? old_length : new_length);
  mem_free(block);
  return grown;
}

