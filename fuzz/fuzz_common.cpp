/*
 * Shared helpers of the fuzz targets. split_input takes an option byte off the front of an input
 * and options_for turns that byte into conversion options. Session builds a conversion that
 * appends its output to an in-memory string and prints its messages on standard error. read_tree
 * reads bytes through an in-memory stream. same_tree compares two trees by their word-store
 * indexes. in_scratch_directory runs a step inside a temporary directory that is emptied after
 * every run and removed at exit.
 */
#include "fuzz_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "personality/config.h"
#include "personality/output.h"
#include "reader/word.h"

namespace fuzz {

Input split_input(const std::uint8_t* data, std::size_t size) {
  Input input;
  input.data = data;
  input.size = size;
  // An RTF document begins with '{' (0x7B), whose high bit is clear, so plain documents pass
  // through whole; an input of 0x85 then "x" gives flags 0x85 and a one-byte document.
  if (size > 0 && (data[0] & 0x80) != 0) {
    input.has_flags = true;
    input.flags = data[0];
    input.data = data + 1;
    input.size = size - 1;
  }
  return input;
}

Options options_for(const Input& input) {
  const std::uint8_t f = input.has_flags ? input.flags : 0;
  Options options;
  options.noremap = (f & flag_noremap) != 0;
  // Pictures are the one flag that switches something on, so no flag byte at all means nopict is
  // true.
  options.nopict = (f & flag_pictures) == 0;
  options.debug = (f & flag_debug) != 0;
  options.inline_text = (f & flag_inline) != 0;
  options.simple = (f & flag_simple) != 0;
  return options;
}

namespace {

void message_line(void*, const char* text) { std::fprintf(stderr, "%s\n", text); }

int keep_output(void* user, const char* bytes, std::size_t length) {
  static_cast<std::string*>(user)->append(bytes, length);
  return 0;
}

}  // namespace

Messages stderr_messages() { return Messages{message_line, nullptr}; }

// Members are built in declaration order, so charmaps_ and output_ exist before cv is handed
// references to them.
Session::Session(OutputPersonality* personality, const Options& options)
    : charmaps_{default_charmaps_dir(), 0, {}},
      cv(options, personality, charmaps_, stderr_messages(), OutputSink{keep_output, &output_}) {}

Word* read_tree(Reader& rd, const std::uint8_t* data, std::size_t size,
                const ReadWatcher* watcher, ReadPruning pruning) {
  if (size == 0) return nullptr;  // fmemopen refuses an empty buffer
  // fmemopen needs a writable buffer; the copy lives until the stream is closed below.
  std::vector<char> copy(data, data + size);
  std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (f == nullptr) std::abort();
  Word* root = read_word_tree(rd, f, watcher, pruning);
  std::fclose(f);
  return root;
}

bool same_tree(const Word* a, const Word* b) {
  // An explicit stack of list pairs avoids recursion on deeply nested groups; each pair is walked
  // in lockstep.
  std::vector<std::pair<const Word*, const Word*>> pending{{a, b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
      if (x->hash_index != y->hash_index) return false;
      // Index 0 marks a group, whose child lists are queued to be compared later.
      if (x->hash_index == 0) pending.emplace_back(x->child, y->child);
    }
    // Both pointers are null only when the lists ended together.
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
  // The directory is made once per process and reused by every later input.
  if (scratch_dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivra-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    scratch_dir = pattern;
    std::atexit(remove_scratch_dir);
  }
  // Keeping a descriptor of the working directory lets fchdir return to it after fn.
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

}  // namespace fuzz
