#include "fuzz_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/attr.h"
#include "convert/codepage.h"
#include "convert/fonts.h"
#include "convert/color.h"
#include "convert/state.h"
#include "convert/options.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace fuzz {

Input split_input(const std::uint8_t* data, std::size_t size) {
  Input input;
  input.data = data;
  input.size = size;
  if (size > 0 && (data[0] & 0x80) != 0) {
    input.has_flags = true;
    input.flags = data[0];
    input.data = data + 1;
    input.size = size - 1;
  }
  return input;
}

void apply_flags(const Input& input) {
  const std::uint8_t f = input.has_flags ? input.flags : 0;
  opt_noremap = (f & flag_noremap) != 0;
  opt_nopict = (f & flag_pictures) == 0;
  opt_debug = (f & flag_debug) != 0;
  opt_inline = (f & flag_inline) != 0;
  opt_simple = (f & flag_simple) != 0;
  opt_dump = 0;
  opt_verbose = 0;
}

Word* read_tree(const std::uint8_t* data, std::size_t size, const ReadWatcher* watcher,
                ReadPruning pruning) {
  rtf_reader_reset();
  input_line = 0;
  if (size == 0) return nullptr;  // fmemopen refuses an empty buffer
  std::vector<char> copy(data, data + size);
  std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (f == nullptr) std::abort();
  Word* root = read_word_tree(f, watcher, pruning);
  std::fclose(f);
  return root;
}

bool same_tree(const Word* a, const Word* b) {
  std::vector<std::pair<const Word*, const Word*>> pending{{a, b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
      if (x->hash_index != y->hash_index) return false;
      if (x->hash_index == 0) pending.emplace_back(x->child, y->child);
    }
    if (x != y) return false;  // one list is longer
  }
  return true;
}

namespace {

std::string scratch_dir;

void remove_scratch_dir() {
  if (scratch_dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratch_dir, ignored);
}

}  // namespace

void in_scratch_directory(void (*fn)(void*), void* context) {
  if (scratch_dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivra-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    scratch_dir = pattern;
    std::atexit(remove_scratch_dir);
  }
  int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(scratch_dir.c_str()) != 0) std::abort();
  fn(context);
  // Picture files never replace a file, so files left from earlier inputs would make
  // each picture look further for a free name: every input starts with an empty folder.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(".", ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  if (fchdir(home) != 0) std::abort();
  close(home);
}

void reset_document_state() {
  // Ending leftover attributes may write end tags: keep them out of standard output.
  out_capture_begin();
  reset_attr_stacks();
  out_capture_end();
  reset_conversion_state();
  reset_font_table();
  reset_color_table();
  if (converter_is_valid(current_converter)) converter_close(current_converter);
  converter_invalidate(&current_converter);
  if (converter_is_valid(saved_converter)) converter_close(saved_converter);
  converter_invalidate(&saved_converter);
  // The string table is left as it is: the inputs share it as the documents of one long
  // run would. hash_reset() keeps its serial counter and every text it ever interned, so
  // calling it for every input makes each input slower and the process larger than the last.
}

}  // namespace fuzz
