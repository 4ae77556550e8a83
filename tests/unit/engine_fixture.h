// Output streams and conversions for tests, over a given personality: what they write is
// kept in a string, their messages go to standard error.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "charset/converter.h"
#include "convert/conversion.h"
#include "convert/options.h"
#include "personality/config.h"
#include "personality/output.h"
#include "test_messages.h"

// An OutputSink writer that appends to the std::string user.
inline int keep_in_string(void* user, const char* bytes, std::size_t length) {
  static_cast<std::string*>(user)->append(bytes, length);
  return 0;
}

// An output stream alone.
class KeptOutput {
 public:
  explicit KeptOutput(OutputPersonality* p)
      : output(p, OutputSink{keep_in_string, &kept_}, stderr_messages()) {}
  KeptOutput(const KeptOutput&) = delete;
  KeptOutput& operator=(const KeptOutput&) = delete;

  // What was written since the last call (the buffer flushed first).
  std::string take() {
    out_flush(output);
    return std::exchange(kept_, {});
  }

 private:
  std::string kept_;

 public:
  Output output;
};

// A conversion with the given options and the installed character maps.
class TestConversion {
 public:
  explicit TestConversion(OutputPersonality* p, const Options& options = {})
      : charmaps_{default_charmaps_dir(), 0, {}},
        cv(options, p, charmaps_, stderr_messages(), OutputSink{keep_in_string, &written_}) {}
  TestConversion(const TestConversion&) = delete;
  TestConversion& operator=(const TestConversion&) = delete;

  // What fn writes to the output stream.
  std::string output_of(const std::function<void()>& fn) {
    std::string text;
    std::string* before = out_divert(cv.output, &text);
    fn();
    out_divert(cv.output, before);
    return text;
  }

 private:
  Charmaps charmaps_;
  std::string written_;  // what is written outside output_of

 public:
  Conversion cv;
};
