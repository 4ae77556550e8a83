// The blocks the engine obtains for its own records.
#pragma once

#include <cstddef>

void* mem_alloc(std::size_t size);          // none (nullptr) on failure; the caller reports it
void mem_free(void* block);
// A block of at least size bytes for a large, long-lived table (released with mem_free);
// none (nullptr) on failure.
void* mem_alloc_large(std::size_t size);
char* mem_strdup(const char* text);         // ends the run with "out of memory in strdup()"
char* mem_strndup(const char* text, std::size_t length);
void* mem_resize(void* block, std::size_t old_length, std::size_t new_length);
