#include <cstring>

#include "driver/options.h"
#include "personality/output.h"

namespace {

const char* mapping_for(unsigned char byte) {
  if (byte >= 128 || current_personality == nullptr || current_personality->char_map.empty())
    return nullptr;
  return int_string_find(current_personality->char_map, byte);
}

}  // namespace

void out_mapped_bytes(const char* bytes, std::size_t length) {
  std::size_t run = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < length; ++i) {
    const char* replacement = mapping_for(static_cast<unsigned char>(bytes[i]));
    if (replacement == nullptr) continue;
    out_write(bytes + run, i - run);
    out_text(replacement);
    run = i + 1;
  }
  out_write(bytes + run, length - run);
}

void out_mapped_text(const char* text) { out_mapped_bytes(text, std::strlen(text)); }

std::string mapped_text(const char* text) {
  std::string result;
  for (const char* p = text; *p != '\0'; ++p) {
    const char* replacement = mapping_for(static_cast<unsigned char>(*p));
    if (replacement != nullptr)
      result += replacement;
    else
      result += *p;
  }
  return result;
}
