// The C interface keeps its word: a status means what it says, a failed conversion leaves
// no output, calls from inside callbacks are refused instead of crashing, messages name
// what happened, and the data folder is the library's own.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mivra.h"

namespace {

namespace fs = std::filesystem;

const std::string kTests = MIVRA_TEST_DATA_DIR;
const std::string kSample = kTests + "/../examples/sample.rtf";
// A one-paragraph document, which the text personality turns into "Hello\n".
const std::string kHello = "{\\rtf1 Hello\\par}";

// Owns one converter; copying is deleted so two objects never free the same converter.
struct Converter {
  mivra_converter* cv;
  explicit Converter(unsigned options = MIVRA_OPT_NOPICT) : cv(mivra_new(options)) {}
  ~Converter() { mivra_free(cv); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // The kept output; "<none>" when there is none to take.
  std::string take() {
    size_t length = 0;
    char* bytes = mivra_take_output(cv, &length);
    if (bytes == nullptr) return "<none>";
    std::string out(bytes, length);
    mivra_release(bytes);
    return out;
  }
  int convert(const std::string& document) {
    return mivra_convert_buffer(cv, document.data(), document.size());
  }
};

// What a fresh converter with personality gives for the document.
std::string fresh_output(const char* personality, const std::string& document) {
  // Builds its own converter, so the result is the reference that a reused converter must match.
  Converter c;
  if (personality != nullptr) {
    EXPECT_EQ(mivra_set_personality(c.cv, personality), MIVRA_OK);
  }
  EXPECT_EQ(c.convert(document), MIVRA_OK);
  return c.take();
}

fs::path scratch_folder(const std::string& name) {
  // The process id in the name keeps test runs that happen at the same time apart; anything left
  // from an earlier run is removed first.
  fs::path folder = fs::temp_directory_path() / ("mivra-api-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void write_text(const fs::path& path, const std::string& text) {
  // Parent folders are created so a file can be planted several levels down.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Calls, AskingTheFileExtensionFixesNoPersonality) {
  const std::string text = fresh_output("text", kHello);
  ASSERT_EQ(text, "Hello\n");
  {
    Converter c;
    // The extension is asked before any personality is chosen: it reports html's, yet the text
    // personality can still be set afterwards.
    EXPECT_STREQ(mivra_file_extension(c.cv), ".html");
    ASSERT_EQ(mivra_set_personality(c.cv, "text"), MIVRA_OK);
    EXPECT_EQ(c.convert(kHello), MIVRA_OK);
    EXPECT_EQ(c.take(), text);
    EXPECT_STREQ(mivra_file_extension(c.cv), ".txt");
    // The same after the personality is cleared.
    ASSERT_EQ(mivra_clear_personality(c.cv), MIVRA_OK);
    EXPECT_STREQ(mivra_file_extension(c.cv), ".html");
    ASSERT_EQ(mivra_set_personality(c.cv, "text"), MIVRA_OK);
    EXPECT_EQ(c.convert(kHello), MIVRA_OK);
    EXPECT_EQ(c.take(), text);
  }
  {
    // Nor does a conversion with the default html.
    Converter c;
    EXPECT_EQ(c.convert(kHello), MIVRA_OK);
    // A default conversion gives what a fresh default converter gives, and text can still be
    // chosen after it.
    EXPECT_EQ(c.take(), fresh_output(nullptr, kHello));
    ASSERT_EQ(mivra_set_personality(c.cv, "text"), MIVRA_OK);
    EXPECT_EQ(c.convert(kHello), MIVRA_OK);
    EXPECT_EQ(c.take(), text);
  }
}

// A nonzero return refuses the picture, which fails the conversion.
int refuse_picture(const char*, const char*, const unsigned char*, size_t, void*) { return 1; }

TEST(Calls, AFailedConversionLeavesNoOutputToTake) {
  // Each case holds a name for the failure message, the call that fails and the status it must
  // give.
  struct Failure {
    const char* what;
    std::function<int(Converter&)> convert;
    int status;
  };
  const std::vector<Failure> failures = {
      {"a file that does not exist", [](Converter& c) { return mivra_convert_file(c.cv, "/nonexistent"); },
       MIVRA_ERROR_DOCUMENT},
      {"a picture callback that fails",
       [](Converter& c) {
         // Options 0 let pictures through, so the refusing callback is reached.
         mivra_set_options(c.cv, 0);
         mivra_set_picture_callback(c.cv, refuse_picture, nullptr);
         return mivra_convert_file(c.cv, kSample.c_str());
       },
       MIVRA_ERROR_FAILED},
      {"a call refused while a document is fed",
       [](Converter& c) {
         // With a fed document still open, the whole-buffer conversion is a usage error.
         mivra_feed(c.cv, "{", 1);
         return c.convert(kHello);
       },
       MIVRA_ERROR_USAGE},
      {"no file name", [](Converter& c) { return mivra_convert_file(c.cv, nullptr); }, MIVRA_ERROR_USAGE},
  };
  for (const Failure& failure : failures) {
    Converter c;
    // Document A's output is left in the converter, so the test shows that the failure discards
    // it.
    ASSERT_EQ(c.convert(kHello), MIVRA_OK);  // document A, its output not taken
    EXPECT_EQ(failure.convert(c), failure.status) << failure.what;
    // The converter keeps the failed status, and mivra_status reports it afterwards.
    EXPECT_EQ(mivra_status(c.cv), failure.status) << failure.what;
    EXPECT_EQ(c.take(), "<none>") << failure.what;
  }
}

TEST(Calls, ANullPathIsAUsageErrorAndReadsNothing) {
  // Standard input holds a document: a call that read it would convert it.
  std::FILE* document = std::tmpfile();
  std::fputs("{\\rtf1 from standard input}", document);
  std::rewind(document);
  // The real standard input is saved with dup and restored with dup2 before any check runs, so a
  // failing expectation cannot leave it redirected.
  const int saved = dup(STDIN_FILENO);
  dup2(fileno(document), STDIN_FILENO);
  Converter c;
  const int status = mivra_convert_file(c.cv, nullptr);
  dup2(saved, STDIN_FILENO);
  close(saved);
  std::fclose(document);
  EXPECT_EQ(status, MIVRA_ERROR_USAGE);
  EXPECT_STREQ(mivra_message(c.cv), "no file name");
  EXPECT_EQ(c.take(), "<none>");
}

TEST(Calls, FinishWithoutAFedDocumentIsAUsageError) {
  Converter c;
  // With nothing fed, finish has no document to end.
  EXPECT_EQ(mivra_finish(c.cv), MIVRA_ERROR_USAGE);
  ASSERT_EQ(mivra_feed(c.cv, kHello.data(), kHello.size()), MIVRA_OK);
  EXPECT_EQ(mivra_finish(c.cv), MIVRA_OK);
  EXPECT_EQ(c.take(), fresh_output(nullptr, kHello));
  // A second finish after the document has ended is again a usage error, and its message names the
  // call.
  EXPECT_EQ(mivra_finish(c.cv), MIVRA_ERROR_USAGE);
  EXPECT_NE(std::string(mivra_message(c.cv)).find("mivra_finish"), std::string::npos);
  EXPECT_EQ(c.take(), "<none>");
  // An empty document fed is a document.
  ASSERT_EQ(mivra_feed(c.cv, nullptr, 0), MIVRA_OK);
  EXPECT_EQ(mivra_finish(c.cv), MIVRA_OK);
}

// A call made from inside a callback, and what it returned.
struct Inside {
  // The call's name, which the refusal message must begin with.
  const char* name;
  // Runs the call and returns its status; calls with no status of their own return
  // MIVRA_ERROR_USAGE, so for them the check rests on the message.
  std::function<int(mivra_converter*)> call;
};

const std::vector<Inside>& calls_inside() {
  // Built once and kept, so a Trap can point at an entry for the whole test.
  static const std::vector<Inside> calls = {
      {"mivra_feed", [](mivra_converter* cv) { return mivra_feed(cv, "{", 1); }},
      {"mivra_finish", [](mivra_converter* cv) { return mivra_finish(cv); }},
      {"mivra_convert_buffer", [](mivra_converter* cv) { return mivra_convert_buffer(cv, kHello.data(), kHello.size()); }},
      {"mivra_convert_file", [](mivra_converter* cv) { return mivra_convert_file(cv, kSample.c_str()); }},
      {"mivra_convert_stream", [](mivra_converter* cv) { return mivra_convert_stream(cv, stdin); }},
      {"mivra_free", [](mivra_converter* cv) { mivra_free(cv); return MIVRA_ERROR_USAGE; }},
      {"mivra_reset", [](mivra_converter* cv) { mivra_reset(cv); return MIVRA_ERROR_USAGE; }},
      {"mivra_set_personality", [](mivra_converter* cv) { return mivra_set_personality(cv, "text"); }},
      {"mivra_clear_personality", [](mivra_converter* cv) { return mivra_clear_personality(cv); }},
      {"mivra_set_output", [](mivra_converter* cv) { return mivra_set_output(cv, nullptr, nullptr); }},
      {"mivra_take_output",
       [](mivra_converter* cv) { return mivra_take_output(cv, nullptr) == nullptr ? MIVRA_ERROR_USAGE : MIVRA_OK; }},
  };
  return calls;
}

// Set as the user data of one callback; on the callback's first call it makes the chosen call and
// records what came back.
struct Trap {
  mivra_converter* cv = nullptr;
  const Inside* inside = nullptr;
  int returned = -1;
  int times = 0;  // the callback's calls
  std::string extension;  // what mivra_file_extension says inside the callback
  void spring() {
    // Only the first callback call acts; later ones from the same conversion are just counted.
    if (times++ > 0) return;
    returned = inside->call(cv);
    // The extension asked inside the callback must still be html's, showing that the refused call
    // changed no personality.
    extension = mivra_file_extension(cv);
  }
};

int trap_writer(const char*, size_t, void* user) {
  static_cast<Trap*>(user)->spring();
  // Returning 0 lets writing go on, so only the refused call can end the conversion.
  return 0;
}
void trap_message(const char*, void* user) { static_cast<Trap*>(user)->spring(); }
int trap_picture(const char*, const char*, const unsigned char*, size_t, void* user) {
  static_cast<Trap*>(user)->spring();
  return 0;
}

TEST(Calls, CallsFromInsideACallbackAreRefusedWithAMessage) {
  const char* const callbacks[] = {"writer", "message", "picture"};
  for (const char* callback : callbacks) {
    for (const Inside& inside : calls_inside()) {
      const std::string what = std::string(inside.name) + " from the " + callback + " callback";
      // The picture case needs pictures on, so its converter gets options 0.
      Converter c(std::string(callback) == "picture" ? 0 : MIVRA_OPT_NOPICT);
      Trap trap;
      trap.cv = c.cv;
      trap.inside = &inside;
      if (std::string(callback) == "writer") mivra_set_output(c.cv, trap_writer, &trap);
      if (std::string(callback) == "message") mivra_set_message_callback(c.cv, trap_message, &trap);
      if (std::string(callback) == "picture") mivra_set_picture_callback(c.cv, trap_picture, &trap);
      // The sample warns of nothing: a message comes from the text before its header.
      const std::string document = "x" + [] {
        std::ifstream in(kSample, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
      }();
      // A call refused inside a callback makes the whole conversion a usage error.
      EXPECT_EQ(c.convert(document), MIVRA_ERROR_USAGE) << what;
      // The trap must have sprung at least once, or the refusal would go untested.
      EXPECT_GE(trap.times, 1) << what;
      EXPECT_EQ(trap.returned, MIVRA_ERROR_USAGE) << what;
      EXPECT_EQ(trap.extension, ".html") << what;
      const std::string message = mivra_message(c.cv);
      EXPECT_EQ(message.rfind(std::string(inside.name) + " was called from inside a callback", 0), 0u)
          << what << ": " << message;
      // The converter is whole and goes on; its callbacks are set as they were.
      mivra_set_output(c.cv, nullptr, nullptr);
      mivra_set_message_callback(c.cv, nullptr, nullptr);
      mivra_set_picture_callback(c.cv, nullptr, nullptr);
      mivra_reset(c.cv);
      mivra_set_options(c.cv, MIVRA_OPT_NOPICT);
      EXPECT_EQ(c.convert(kHello), MIVRA_OK) << what;
      EXPECT_EQ(c.take(), fresh_output(nullptr, kHello)) << what;
    }
  }
}

// The user data points at the converter's own handle, so the message callback tries to free the
// converter that called it.
void free_in_message(const char*, void* user) { mivra_free(*static_cast<mivra_converter**>(user)); }

TEST(Calls, FreeingFromAMessageOfAPersonalityLoadIsRefused) {
  Converter c;
  mivra_converter* self = c.cv;
  mivra_set_message_callback(c.cv, free_in_message, &self);
  // The unknown tag no_such_tag gives a message during the load, and that message springs the
  // free.
  const std::string tags = "no_such_tag\n\tx\nbold_begin\n\t<b>\n";
  EXPECT_EQ(mivra_load_personality_text(c.cv, tags.data(), tags.size()), MIVRA_ERROR_USAGE);
  EXPECT_NE(std::string(mivra_message(c.cv)).find("mivra_free was called"), std::string::npos);
  mivra_set_message_callback(c.cv, nullptr, nullptr);
  // The converter was not freed: it still converts once the callback is gone.
  EXPECT_EQ(c.convert(kHello), MIVRA_OK);
}

// Collects every message of one conversion made by convert, setting the document's name first when
// one is given; the conversion must succeed.
std::vector<std::string> warnings_of(const std::function<int(mivra_converter*)>& convert,
                                     const char* name = nullptr) {
  Converter c;
  std::vector<std::string> said;
  mivra_set_message_callback(
      c.cv, [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
      &said);
  if (name != nullptr) mivra_set_document_name(c.cv, name);
  EXPECT_EQ(convert(c.cv), MIVRA_OK);
  return said;
}

TEST(Calls, MessagesNameWhatHappened) {
  Converter c;
  // An unknown name fails with a message that lists the six built-in personalities.
  EXPECT_EQ(mivra_set_personality(c.cv, "pdf"), MIVRA_ERROR_FAILED);
  EXPECT_STREQ(mivra_message(c.cv),
               "mivra: cannot load the personality 'pdf': the personalities are html, text, vt, latex, rtf, md");
  // A name holding a path is refused the same way, with the same list.
  EXPECT_EQ(mivra_set_personality(c.cv, "../outputs/html"), MIVRA_ERROR_FAILED);
  EXPECT_NE(std::string(mivra_message(c.cv)).find("the personalities are html"), std::string::npos);
  EXPECT_EQ(mivra_load_personality_file(c.cv, "/nonexistent"), MIVRA_ERROR_FAILED);
  EXPECT_STREQ(mivra_message(c.cv), "mivra: the personality file '/nonexistent' does not exist");

  // A document that is no RTF: how each way of giving it is named.
  const std::string junk = "not a document";
  auto buffer = [&](mivra_converter* cv) { return mivra_convert_buffer(cv, junk.data(), junk.size()); };
  auto stream = [&](mivra_converter* cv) {
    // fmemopen reads the string as a stream, so the stream call sees the same bytes as the buffer
    // call.
    std::FILE* f = fmemopen(const_cast<char*>(junk.data()), junk.size(), "r");
    int status = mivra_convert_stream(cv, f);
    std::fclose(f);
    return status;
  };
  const std::string tail = " does not begin with {\\rtf; it may not be an RTF document";
  // Buffers and streams have no name of their own, so the warning says "the document" unless a
  // name is set.
  EXPECT_EQ(warnings_of(buffer), std::vector<std::string>{"Warning: the document" + tail});
  EXPECT_EQ(warnings_of(stream), std::vector<std::string>{"Warning: the document" + tail});
  EXPECT_EQ(warnings_of(buffer, "letter.rtf"), std::vector<std::string>{"Warning: letter.rtf" + tail});
  EXPECT_EQ(warnings_of(stream, "letter.rtf"), std::vector<std::string>{"Warning: letter.rtf" + tail});
  const fs::path folder = scratch_folder("named");
  write_text(folder / "junk.rtf", junk);
  const std::string file = (folder / "junk.rtf").string();
  // A file conversion names the document by the path it was given.
  EXPECT_EQ(warnings_of([&](mivra_converter* cv) { return mivra_convert_file(cv, file.c_str()); }),
            std::vector<std::string>{"Warning: " + file + tail});
  fs::remove_all(folder);
}

// A data folder with its own "text": a personality that marks the document's beginning.
fs::path planted_data_folder(const fs::path& at) {
  // Written under outputs/text, so loading "text" from this folder gives output marked at its
  // beginning.
  write_text(at / "outputs" / "text", "document_begin\n\t[planted]\n");
  return at;
}

TEST(Calls, TheDataFolderIsASetting) {
  const fs::path folder = planted_data_folder(scratch_folder("data") / "share" / "mivra");
  Converter c;
  // With the planted folder set, "text" loads the planted personality instead of the shipped one.
  ASSERT_EQ(mivra_set_data_folder(c.cv, folder.c_str()), MIVRA_OK);
  ASSERT_EQ(mivra_set_personality(c.cv, "text"), MIVRA_OK);
  EXPECT_EQ(c.convert(kHello), MIVRA_OK);
  EXPECT_NE(c.take().find("[planted]"), std::string::npos);
  // Back to the default: the text personality shipped with the library.
  ASSERT_EQ(mivra_set_data_folder(c.cv, nullptr), MIVRA_OK);
  ASSERT_EQ(mivra_clear_personality(c.cv), MIVRA_OK);
  ASSERT_EQ(mivra_set_personality(c.cv, "text"), MIVRA_OK);
  EXPECT_EQ(c.convert(kHello), MIVRA_OK);
  EXPECT_EQ(c.take(), "Hello\n");
  // Two levels up is the scratch folder, so everything made for the test is removed.
  fs::remove_all(folder.parent_path().parent_path());
}

// The shared library, copied to a folder of its own, reads the data beside it: not the
// data of the program that loads it.
std::string convert_with_library(const fs::path& library) {
  // RTLD_LOCAL keeps this copy's symbols to its own handle, so the calls below reach the copy and
  // not the library the test is linked with.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::string("dlopen: ") + dlerror();
  // Each entry point is looked up by name and cast to the type of the linked function with the
  // same name.
  auto make = reinterpret_cast<decltype(&mivra_new)>(dlsym(handle, "mivra_new"));
  auto personality = reinterpret_cast<decltype(&mivra_set_personality)>(dlsym(handle, "mivra_set_personality"));
  auto convert = reinterpret_cast<decltype(&mivra_convert_buffer)>(dlsym(handle, "mivra_convert_buffer"));
  auto take = reinterpret_cast<decltype(&mivra_take_output)>(dlsym(handle, "mivra_take_output"));
  auto release = reinterpret_cast<decltype(&mivra_release)>(dlsym(handle, "mivra_release"));
  auto free = reinterpret_cast<decltype(&mivra_free)>(dlsym(handle, "mivra_free"));
  mivra_converter* cv = make(MIVRA_OPT_NOPICT);
  // "<failed>" is returned when setting text or converting fails.
  std::string out = "<failed>";
  if (personality(cv, "text") == MIVRA_OK && convert(cv, kHello.data(), kHello.size()) == MIVRA_OK) {
    size_t length = 0;
    char* bytes = take(cv, &length);
    out.assign(bytes, length);
    release(bytes);
  }
  free(cv);
  dlclose(handle);
  return out;
}

TEST(Calls, TheSharedLibraryReadsTheDataBesideItself) {
  const fs::path root = scratch_folder("beside");
  fs::create_directories(root / "planted" / "lib");
  // A copy of the library in a lib folder of its own, with share/mivra beside it holding the
  // planted text.
  fs::copy_file(MIVRA_SHARED_LIBRARY, root / "planted" / "lib" / "libmivra.so");
  planted_data_folder(root / "planted" / "lib" / "share" / "mivra");
  // The planted personality gives "[planted]" and then the text, without the line feed that the
  // built-in text personality ends with.
  EXPECT_EQ(convert_with_library(root / "planted" / "lib" / "libmivra.so"), "[planted]Hello");
  // A folder without data beside the library: the built-in personalities, whatever the
  // program that loads it has beside itself.
  fs::create_directories(root / "bare" / "lib");
  fs::copy_file(MIVRA_SHARED_LIBRARY, root / "bare" / "lib" / "libmivra.so");
  EXPECT_EQ(convert_with_library(root / "bare" / "lib" / "libmivra.so"), "Hello\n");
  fs::remove_all(root);
}

}  // namespace
