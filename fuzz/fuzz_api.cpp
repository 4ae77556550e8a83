// Fuzz target for the C interface: each input is converted twice on one converter that
// lives across inputs, with different personalities, and the second conversion must give
// the bytes of a fresh converter (nothing of a document stays behind for the next; asking
// the file extension in between changes nothing); feeding the input in chunks must give
// the bytes of one call. A writer or message callback that calls back into its own
// converter must end the conversion with a usage error, leave no output, and leave the
// converter whole for the next document.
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
  mivra_file_extension(cv);
  if (mivra_set_personality(cv, personality) != MIVRA_OK) std::abort();
  return take(cv, mivra_convert_buffer(cv, reinterpret_cast<const char*>(data), size));
}

void require_same(const Result& a, const Result& b, const char* what) {
  if (a.status == b.status && a.message == b.message && a.output == b.output) return;
  std::fprintf(stderr, "%s: status %d/%d, message '%s'/'%s', %zu/%zu bytes\n", what, a.status,
               b.status, a.message.c_str(), b.message.c_str(), a.output.size(), b.output.size());
  std::abort();
}

// A callback that calls its own converter, once: one of the calls a callback may not make.
struct Intrusion {
  mivra_converter* cv;
  unsigned which;
  bool done = false;
  void act(const uint8_t* data, size_t size) {
    if (done) return;
    done = true;
    const char* bytes = reinterpret_cast<const char*>(data);
    int status = MIVRA_ERROR_USAGE;
    switch (which % 7) {
      case 0: status = mivra_feed(cv, bytes, size); break;
      case 1: status = mivra_finish(cv); break;
      case 2: status = mivra_convert_buffer(cv, bytes, size); break;
      case 3: mivra_free(cv); break;
      case 4: mivra_reset(cv); break;
      case 5: status = mivra_clear_personality(cv); break;
      default: status = mivra_take_output(cv, nullptr) == nullptr ? MIVRA_ERROR_USAGE : MIVRA_OK; break;
    }
    if (status != MIVRA_ERROR_USAGE) std::abort();
  }
  const uint8_t* data = nullptr;
  size_t size = 0;
};

int intruding_writer(const char*, size_t, void* user) {
  auto* in = static_cast<Intrusion*>(user);
  in->act(in->data, in->size);
  return 0;
}

void intruding_message(const char*, void* user) {
  auto* in = static_cast<Intrusion*>(user);
  in->act(in->data, in->size);
}

// The intrusion, from the writer or the message callback; then the converter converts as
// a fresh one.
void intrude(mivra_converter* cv, const char* personality, const uint8_t* data, size_t size, unsigned pick) {
  Intrusion in{cv, pick};
  in.data = data;
  in.size = size;
  if (pick & 8) {
    mivra_set_message_callback(cv, intruding_message, &in);
  } else {
    mivra_set_output(cv, intruding_writer, &in);
  }
  Result r = convert(cv, personality, data, size);
  mivra_set_output(cv, nullptr, nullptr);
  mivra_set_message_callback(cv, nullptr, nullptr);
  // A conversion whose callback ran is refused, and leaves no output to take.
  if (in.done && (r.status != MIVRA_ERROR_USAGE || !r.output.empty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The converter that every input passes through.
  static mivra_converter* reused = mivra_new(MIVRA_OPT_NOPICT);
  const unsigned pick = size > 0 ? data[size - 1] : 0;
  const char* first = kPersonalities[pick % 6];
  const char* second = kPersonalities[(pick / 6 + 1 + pick % 6) % 6];

  if (pick & 16) {
    intrude(reused, first, data, size, pick);
  } else {
    convert(reused, first, data, size);
  }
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
