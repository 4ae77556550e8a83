/*
 * Looks up and stores borrowed strings by integer key; storing a key again replaces its pointer.
 */
#include "support/int_string.h"

const char* int_string_find(const IntStringList& list, std::int32_t key) {
  auto found = list.find(key);
  return found == list.end() ? nullptr : found->second;
}

void int_string_set(IntStringList& list, std::int32_t key, const char* text) {
  list[key] = text;
}
