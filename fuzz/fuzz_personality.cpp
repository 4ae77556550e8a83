// Fuzz target: bytes written to a personality file -> load_personality -> a few tags,
// font sizes and character replacements written (kept in memory) -> personality_destroy.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/codepage.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "personality/loader.h"
#include "personality/output.h"

namespace {

std::string file_path;

void remove_file() { unlink(file_path.c_str()); }

void write_file(const std::uint8_t* data, std::size_t size) {
  int fd = open(file_path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  close(fd);
}

void exercise(OutputPersonality* p) {
  write_tag(tag_document_begin);
  write_tag(tag_font_begin, {"Times"});
  write_tag(tag_hyperlink_begin, {"a", "b"});
  write_comment("note");
  for (int size : {7, 8, 12, 13, 30, 48, 72}) {
    write_fontsize_begin(p, size);
    write_fontsize_end(p, size);
  }
  for (int code : {0x3C, 0x26, 0x61, 0x80, 0xA9, 0xE9, 0xFF})
    out_text(translate_char(p, current_converter, code));
  out_mapped_text("<a href=\"x&y\">");
  out_text(mapped_text("<>&\"'").c_str());
  char* number = substitute_number(p->tags[tag_unisymbol_print], 8364);
  out_text(number);
  mem_free(number);
  write_tag(tag_document_end);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "mivra-fuzz-personality-XXXXXX").string();
  int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  close(fd);
  file_path = pattern;
  std::atexit(remove_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_file(data, size);
  opt_noremap = 0;
  // Loading over a record that already holds entries replaces them.
  OutputPersonality* p = personality_create();
  personality_set_tag(p, tag_document_begin, mem_strdup("old"));
  personality_set_char(p, '<', mem_strdup("old"));
  OutputPersonality* loaded = load_personality(p, file_path.c_str());
  if (loaded != nullptr) {
    current_personality = loaded;
    out_capture_begin();
    exercise(loaded);
    out_capture_end();
    current_personality = nullptr;
  }
  personality_destroy(p);
  return 0;
}
