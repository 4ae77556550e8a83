// An integer-keyed table of borrowed strings.
#pragma once

#include <cstdint>
#include <unordered_map>

using IntStringList = std::unordered_map<std::int32_t, const char*>;
const char* int_string_find(const IntStringList& list, std::int32_t key);
void int_string_set(IntStringList& list, std::int32_t key, const char* text);
