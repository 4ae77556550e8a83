// Fuzz target for the C interface: each input is converted twice on one converter that
// lives across inputs, with different personalities, and the second conversion must give
// the bytes of a fresh converter (nothing of a document stays behind for the next);
// feeding the input in chunks must give the bytes of one call.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mivra.h"

namespace {

const char* const kPersonalities[] = {"html", "text", "vt", "latex", "rtf", "md"};

struct Result {
  int status;
  std::string message;
  std::string output;
};

Result take(mivra_converter* cv, int status) {
  size_t length = 0;
  char* bytes = mivra_take_output(cv, &length);
  Result r{status, mivra_message(cv), std::string(bytes != nullptr ? bytes : "", length)};
  mivra_release(bytes);
  return r;
}

Result convert(mivra_converter* cv, const char* personality, const uint8_t* data, size_t size) {
  mivra_clear_personality(cv);
  if (mivra_set_personality(cv, personality) != MIVRA_OK) std::abort();
  return take(cv, mivra_convert_buffer(cv, reinterpret_cast<const char*>(data), size));
}

void require_same(const Result& a, const Result& b, const char* what) {
  if (a.status == b.status && a.message == b.message && a.output == b.output) return;
  std::fprintf(stderr, "%s: status %d/%d, message '%s'/'%s', %zu/%zu bytes\n", what, a.status,
               b.status, a.message.c_str(), b.message.c_str(), a.output.size(), b.output.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The converter that every input passes through.
  static mivra_converter* reused = mivra_new(MIVRA_OPT_NOPICT);
  const unsigned pick = size > 0 ? data[size - 1] : 0;
  const char* first = kPersonalities[pick % 6];
  const char* second = kPersonalities[(pick / 6 + 1 + pick % 6) % 6];

  convert(reused, first, data, size);
  Result again = convert(reused, second, data, size);

  mivra_converter* fresh = mivra_new(MIVRA_OPT_NOPICT);
  Result once = convert(fresh, second, data, size);
  require_same(again, once, "a reused converter");

  const size_t chunk = pick % 3 == 0 ? 1 : pick % 3 == 1 ? 7 : 4096;
  for (size_t at = 0; at < size; at += chunk)
    mivra_feed(fresh, reinterpret_cast<const char*>(data) + at, size - at < chunk ? size - at : chunk);
  Result fed = take(fresh, mivra_finish(fresh));
  require_same(fed, once, "chunked feeding");
  mivra_free(fresh);
  return 0;
}
