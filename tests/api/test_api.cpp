// The C interface: whole documents against the program's output, chunked feeding, reuse of
// one converter, errors and messages, pictures, and converters on several threads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mivra.h"

namespace {

// Both paths come from build-time macros: the test data folder and the command-line program whose
// output the library must match.
const std::string kTests = MIVRA_TEST_DATA_DIR;
const std::string kProgram = MIVRA_PROGRAM;
const char* const kPersonalities[] = {"html", "text", "vt", "latex", "rtf", "md"};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The documents the tests convert: the sample and every document under tests/documents.
std::vector<std::string> documents() {
  // The sample goes first and stays there; only the documents found in the folder are sorted after
  // it.
  std::vector<std::string> paths{kTests + "/../examples/sample.rtf"};
  if (DIR* dir = opendir((kTests + "/documents").c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      // Keeps names longer than four characters ending in ".rtf", so a name that is only ".rtf" is
      // passed over.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".rtf")
        paths.push_back(kTests + "/documents/" + name);
    }
    closedir(dir);
  }
  // readdir gives no fixed order, so sorting makes the list, and the reuse test's picks by index,
  // the same on every run.
  std::sort(paths.begin() + 1, paths.end());
  return paths;
}

// The program's standard output for a document, without pictures.
std::string program_output(const std::string& personality, const std::string& path) {
  // Each path is quoted for the shell, and standard error is dropped so only the converted bytes
  // are compared.
  std::string command = "'" + kProgram + "' --nopict --" + personality + " '" + path + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
  pclose(pipe);
  return out;
}

// Owns one converter for a test's scope; by default pictures are left out, matching the program's
// --nopict output.
struct Converter {
  mivra_converter* cv;
  explicit Converter(unsigned options = MIVRA_OPT_NOPICT) : cv(mivra_new(options)) {}
  ~Converter() { mivra_free(cv); }
  std::string take() {
    size_t length = 0;
    char* bytes = mivra_take_output(cv, &length);
    // Copies length bytes rather than up to a null, so output holding null bytes is kept whole;
    // the block then goes back through mivra_release.
    std::string out(bytes != nullptr ? bytes : "", length);
    mivra_release(bytes);
    return out;
  }
};

std::string convert_file(mivra_converter* cv, const std::string& path) {
  // A failed conversion is recorded with the converter's message but does not stop the test, so
  // one failing document does not hide the others.
  EXPECT_EQ(mivra_convert_file(cv, path.c_str()), MIVRA_OK) << path << ": " << mivra_message(cv);
  size_t length = 0;
  char* bytes = mivra_take_output(cv, &length);
  std::string out(bytes != nullptr ? bytes : "", length);
  mivra_release(bytes);
  return out;
}

TEST(Api, EveryPersonalityGivesTheProgramsBytes) {
  for (const char* personality : kPersonalities) {
    Converter c;
    // One converter per personality converts every document in turn, which also checks that it can
    // be reused across documents.
    ASSERT_EQ(mivra_set_personality(c.cv, personality), MIVRA_OK);
    for (const std::string& path : documents())
      EXPECT_EQ(convert_file(c.cv, path), program_output(personality, path))
          << personality << " " << path;
  }
}

// Pieces of 1 and 7 bytes split the document at many points inside control words; 4096 covers
// larger blocks. Every split must give the bytes of one mivra_convert_buffer call.
TEST(Api, ChunksOfAnySizeGiveTheBytesOfOneCall) {
  for (const std::string& path : documents()) {
    const std::string document = read_file(path);
    Converter whole;
    mivra_set_personality(whole.cv, "html");
    ASSERT_EQ(mivra_convert_buffer(whole.cv, document.data(), document.size()), MIVRA_OK);
    const std::string expected = whole.take();
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      Converter fed;
      mivra_set_personality(fed.cv, "html");
      // The last piece is shorter: a 10-byte document in chunks of 7 is fed as 7 then 3 bytes.
      for (std::size_t at = 0; at < document.size(); at += chunk)
        ASSERT_EQ(mivra_feed(fed.cv, document.data() + at, std::min(chunk, document.size() - at)),
                  MIVRA_OK);
      ASSERT_EQ(mivra_finish(fed.cv), MIVRA_OK);
      EXPECT_EQ(fed.take(), expected) << path << " in chunks of " << chunk;
    }
  }
}

// A reused converter forgets the document before: each conversion equals a fresh
// converter's, the personality changing from one document to the next.
TEST(Api, AReusedConverterKeepsNothingOfTheDocumentBefore) {
  const std::vector<std::string> paths = documents();
  Converter reused;
  for (std::size_t i = 0; i < 2 * paths.size(); ++i) {
    // Steps through the paths five at a time for twice their count; with 3 paths the picks are 0,
    // 2, 1, 0, 2, 1.
    const std::string& path = paths[(i * 5) % paths.size()];
    const char* personality = kPersonalities[i % std::size(kPersonalities)];
    Converter fresh;
    mivra_set_personality(fresh.cv, personality);
    // The reused converter is cleared and set again each time while the fresh one starts from
    // nothing; their outputs must be equal.
    ASSERT_EQ(mivra_clear_personality(reused.cv), MIVRA_OK);
    mivra_set_personality(reused.cv, personality);
    EXPECT_EQ(convert_file(reused.cv, path), convert_file(fresh.cv, path)) << personality << " " << path;
  }
}

TEST(Api, FailuresAreStatusesAndTheConverterGoesOn) {
  Converter c;
  mivra_set_personality(c.cv, "text");
  EXPECT_EQ(mivra_convert_file(c.cv, (kTests + "/no-such-document").c_str()), MIVRA_ERROR_DOCUMENT);
  EXPECT_EQ(std::string(mivra_message(c.cv)).rfind("Error (line 0): Cannot open input file '", 0), 0u)
      << mivra_message(c.cv);
  // An unknown personality fails without changing the one in force, as the conversion below shows.
  EXPECT_EQ(mivra_set_personality(c.cv, "no-such-personality"), MIVRA_ERROR_FAILED);
  EXPECT_NE(std::string(mivra_message(c.cv)).find("cannot load the personality 'no-such-personality'"),
            std::string::npos);
  // Still the text personality, and still working.
  const std::string text = "{\\rtf1 Hello}";
  EXPECT_EQ(mivra_convert_buffer(c.cv, text.data(), text.size()), MIVRA_OK);
  EXPECT_EQ(c.take(), "Hello\n");
  EXPECT_EQ(mivra_status(c.cv), MIVRA_OK);

  EXPECT_EQ(mivra_feed(c.cv, "{\\rtf1 ", 7), MIVRA_OK);
  // Options cannot change while a fed document is open; mivra_reset drops that document, after
  // which the same call succeeds.
  EXPECT_EQ(mivra_set_options(c.cv, 0), MIVRA_ERROR_USAGE);
  mivra_reset(c.cv);
  EXPECT_EQ(mivra_set_options(c.cv, MIVRA_OPT_NOPICT), MIVRA_OK);

  // A null converter, or a null buffer with a nonzero length, is a usage error; freeing null is
  // allowed.
  EXPECT_EQ(mivra_convert_file(nullptr, "x"), MIVRA_ERROR_USAGE);
  EXPECT_EQ(mivra_convert_buffer(c.cv, nullptr, 3), MIVRA_ERROR_USAGE);
  mivra_free(nullptr);
}

// A nonzero return from the writer asks the converter to stop.
int stop_writing(const char*, size_t, void*) { return 1; }

TEST(Api, AWriterThatStopsEndsTheConversion) {
  Converter c;
  mivra_set_output(c.cv, stop_writing, nullptr);
  const std::string text = "{\\rtf1 Hello}";
  // Stopping fails the conversion with its own message instead of a document error.
  EXPECT_EQ(mivra_convert_buffer(c.cv, text.data(), text.size()), MIVRA_ERROR_FAILED);
  EXPECT_STREQ(mivra_message(c.cv), "the output writer stopped the conversion");
}

void collect(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

TEST(Api, WarningsGoToTheCallbackAsTheProgramPrintsThem) {
  Converter c;
  std::vector<std::string> messages;
  mivra_set_message_callback(c.cv, collect, &messages);
  const std::string text = "not a document";
  // Text without the {\rtf header still converts, but gives exactly one warning.
  EXPECT_EQ(mivra_convert_buffer(c.cv, text.data(), text.size()), MIVRA_OK);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Warning: the document does not begin with {\\rtf; it may not be an RTF document");
  messages.clear();
  // With a name set, warnings name the document instead of "the document"; two groups left open
  // give the truncation warning.
  mivra_set_document_name(c.cv, "letter.rtf");
  const std::string cut = "{\\rtf1 {\\b cut";
  EXPECT_EQ(mivra_convert_buffer(c.cv, cut.data(), cut.size()), MIVRA_OK);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Warning: letter.rtf ends inside 2 open groups; it may be truncated");
}

struct Picture {
  std::string name, type, bytes;
};

int keep_picture(const char* name, const char* type, const unsigned char* bytes, size_t length,
                 void* user) {
  static_cast<std::vector<Picture>*>(user)->push_back(
      {name, type, std::string(reinterpret_cast<const char*>(bytes), length)});
  return 0;
}

TEST(Api, PicturesGoToTheCallbackAndAreLinkedByName) {
  // Options 0 leave pictures in, so the sample's one picture reaches the callback.
  Converter c(0);
  std::vector<Picture> pictures;
  mivra_set_picture_callback(c.cv, keep_picture, &pictures);
  const std::string html = convert_file(c.cv, kTests + "/../examples/sample.rtf");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].name, "pict001.png");
  EXPECT_EQ(pictures[0].type, "png");
  // A PNG file begins with one byte and then the letters PNG, so bytes 1 to 3 show the data is the
  // picture file itself.
  EXPECT_EQ(pictures[0].bytes.substr(1, 3), "PNG");
  EXPECT_NE(html.find("src=\"pict001.png\""), std::string::npos);
  // The same document again: the names start over, nothing is left behind.
  pictures.clear();
  // Converting again on the same converter: numbering that starts again at pict001 shows no count
  // carries over.
  convert_file(c.cv, kTests + "/../examples/sample.rtf");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].name, "pict001.png");
}

TEST(Api, PersonalitiesFromTextAndTheirFileExtension) {
  Converter c;
  // A personality text pairs each tag name with a tab-indented line holding its value;
  // file_extension sets what mivra_file_extension reports.
  const std::string tags = "paragraph_begin\n\t<p>\nparagraph_end\n\t</p>\nfile_extension\n\t.x\n";
  ASSERT_EQ(mivra_load_personality_text(c.cv, tags.data(), tags.size()), MIVRA_OK);
  EXPECT_STREQ(mivra_file_extension(c.cv), ".x");
  Converter html;
  // With no personality set, a converter reports html's extension.
  EXPECT_STREQ(mivra_file_extension(html.cv), ".html");
  Converter text;
  mivra_set_personality(text.cv, "text");
  EXPECT_STREQ(mivra_file_extension(text.cv), ".txt");
}

// Two converters on two threads, 200 documents each with different personalities, give
// the program's bytes.
TEST(Api, TwoConvertersOnTwoThreadsGiveTheProgramsBytes) {
  const std::vector<std::string> paths = documents();
  const std::pair<const char*, const char*> pairs[] = {{"html", "latex"}, {"text", "md"}};
  // Every expected output is gathered before the threads start, so the threads only look up
  // entries that are already there.
  std::map<std::pair<std::string, std::string>, std::string> expected;
  for (const auto& [a, b] : pairs)
    for (const std::string& path : paths) {
      expected[{a, path}] = program_output(a, path);
      expected[{b, path}] = program_output(b, path);
    }
  // Only the first pair runs: html on one thread, latex on the other.
  const auto [first, second] = pairs[0];
  // Each thread appends only to its own list, so the lists need no lock.
  std::vector<std::string> failures[2];
  auto run = [&](int which, const char* personality) {
    mivra_converter* cv = mivra_new(MIVRA_OPT_NOPICT);
    mivra_set_personality(cv, personality);
    for (int i = 0; i < 200; ++i) {
      // 200 conversions cycle through the paths, so each document is converted more than once when
      // there are fewer than 200.
      const std::string& path = paths[static_cast<std::size_t>(i) % paths.size()];
      if (mivra_convert_file(cv, path.c_str()) != MIVRA_OK) {
        failures[which].push_back(path + ": " + mivra_message(cv));
        continue;
      }
      size_t length = 0;
      char* bytes = mivra_take_output(cv, &length);
      // A conversion that succeeded is compared with the program's bytes for the same personality
      // and document.
      if (std::string(bytes, length) != expected[{personality, path}])
        failures[which].push_back(std::string(personality) + " " + path);
      mivra_release(bytes);
    }
    mivra_free(cv);
  };
  std::thread one(run, 0, first);
  std::thread two(run, 1, second);
  one.join();
  two.join();
  EXPECT_TRUE(failures[0].empty()) << failures[0].front();
  EXPECT_TRUE(failures[1].empty()) << failures[1].front();
}

}  // namespace
