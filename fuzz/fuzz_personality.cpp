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
#include "convert/conversion.h"
#include "convert/options.h"
#include "fuzz_common.h"
#include "support/malloc.h"
#include "personality/loader.h"
#include "personality/output.h"

namespace {

std::string file_path;

void remove_file() { unlink(file_path.c_str()); }

// Without O_CREAT, the file must already exist, and LLVMFuzzerInitialize creates it. O_TRUNC drops
// the previous input's longer tail. The loop keeps writing after partial writes, and a write that
// makes no progress aborts.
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

// Writes tags with no, one and two arguments, then a range of font sizes, characters that are
// markup-special, plain and 8-bit, mapped text, and a number substituted into the Unicode-symbol
// tag. The output then goes to the session's memory string.
void exercise(Conversion& cv, OutputPersonality* p) {
  Output& output = cv.output;
  write_tag(output, tag_document_begin);
  write_tag(output, tag_font_begin, {"Times"});
  write_tag(output, tag_hyperlink_begin, {"a", "b"});
  write_comment(output, "note");
  for (int size : {7, 8, 12, 13, 30, 48, 72}) {
    write_fontsize_begin(output, p, size);
    write_fontsize_end(output, p, size);
  }
  for (int code : {0x3C, 0x26, 0x61, 0x80, 0xA9, 0xE9, 0xFF})
    out_text(output, translate_char(cv, p, cv.current_converter, code));
  out_mapped_text(output, "<a href=\"x&y\">");
  out_text(output, mapped_text(output, "<>&\"'").c_str());
  char* number = substitute_number(p->tags[tag_unisymbol_print], 8364);
  out_text(output, number);
  mem_free(number);
  write_tag(output, tag_document_end);
  out_flush(output);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "mivra-fuzz-personality-XXXXXX").string();
  // mkstemp creates the file and only its name is kept, so every input can be written into it
  // afresh.
  int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  close(fd);
  file_path = pattern;
  std::atexit(remove_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_file(data, size);
  fuzz::or_crash([] {
    // Loading over a record that already holds entries replaces them.
    OutputPersonality* p = personality_create();
    personality_set_tag(p, tag_document_begin, mem_strdup("old"));
    personality_set_char(p, '<', mem_strdup("old"));
    OutputPersonality* loaded = load_personality(p, file_path.c_str(), fuzz::stderr_messages());
    if (loaded != nullptr) {
      fuzz::Session session(loaded, Options{});
      exercise(session.cv, loaded);
    }
    // p is destroyed whether or not the load succeeded.
    personality_destroy(p);
  });
  return 0;
}
