// The command line: options, one converter, the document, messages and the exit status.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/batch.h"
#include "cli/data_folder.h"
#include "cli/output_file.h"
#include "support/file_io.h"
#include "cli/usage.h"
#include "convert/input.h"
#include "mivra.h"
#include "personality/config.h"
#include "support/diag.h"

namespace {

bool is(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

// A longer form of an option word ("--dumps", "--helpme") is a mistyped option, not the
// name of a personality.
bool extends_option_word(const char* arg) {
  // Exact matches are handled earlier in main's loop, so only longer words reach this check:
  // "--dumps" matches "--dump" with "s" left over. No personality whose name begins with one of
  // these words, such as "helpful", can be chosen by --NAME.
  static const char* const words[] = {"--dump",   "--debug",   "--verbose", "--simple",
                                      "--noremap", "--inline", "--help",    "--version",
                                      "--nopict",  "--picture-prefix", "--hidden-text",
                                      "--output-dir"};
  for (const char* word : words) {
    std::size_t n = std::strlen(word);
    if (std::strncmp(arg, word, n) == 0 && arg[n] != '\0') return true;
  }
  return false;
}

bool is_directory(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The message callback of the one-document converter: each message goes on its own line of
// standard error as it arrives.
void print_message(const char* text, void*) { std::fprintf(stderr, "%s\n", text); }

// Ends the run after a failed call, with its message.
[[noreturn]] void fail_with(mivra_converter* cv, int status) {
  // Prints the converter's last message when there is one, then exits with the failing call's
  // status; an empty message exits silently.
  const char* message = mivra_message(cv);
  if (*message != '\0') std::fprintf(stderr, "%s\n", message);
  end_run(status);
}

// Printed only for --verbose or --debug; an empty directory list ends the run with status 1.
void print_banner(const SearchPath& dirs, bool debug) {
  std::fputs("This is Mivra ", stderr);
  std::fprintf(stderr, "version %s\n", version_text);
  std::fputs("Mivra converts RTF documents through output personalities.\n", stderr);
  std::fputs("Written by the Mivra developers; free software.\n", stderr);
  if (dirs.dirs.empty()) {
    std::fputs("no directories to show\n", stderr);
    end_run(1);
  }
  std::fprintf(stderr, "show_dirs: %d directories\n", static_cast<int>(dirs.dirs.size()));
  for (const std::string& dir : dirs.dirs) std::fprintf(stderr, "directory = %s\n", dir.c_str());
  if (debug) std::fputs("Debug mode.\n", stderr);
}

// The converted bytes go to a file descriptor; a failed write is kept for the report.
struct FdWriter {
  int fd = STDOUT_FILENO;
  const char* name = nullptr;  // nullptr: standard output
  std::string error;
};

// Returns 0 when every byte was written and 1 otherwise, keeping the message in writer->error;
// main prints that message in preference to the converter's.
int write_fd(const char* bytes, std::size_t length, void* user) {
  auto* writer = static_cast<FdWriter*>(user);
  int error = 0;
  if (write_all(writer->fd, bytes, length, &error)) return 0;
  if (error == EPIPE) {
    // The reader went away (| head): end as quietly as the default signal would.
    std::signal(SIGPIPE, SIG_DFL);
    // The process then ends by the signal under its default action, so a pipeline sees the usual
    // status instead of an error message.
    std::raise(SIGPIPE);
  }
  writer->error = writer->name == nullptr
                      ? std::string("mivra: cannot write standard output: ") + std::strerror(error)
                      : std::string("mivra: cannot write '") + writer->name + "': " + std::strerror(error);
  return 1;
}

// The folder named by --output-dir, or by -o when it names an existing folder; empty
// for a one-document run.
std::string output_folder(int argc, char** argv) {
  // Scanned before the main loop, because whether a second input is an error depends on it. Values
  // of options that take one are stepped over, so "-t out" does not make a folder named out the
  // output folder. The first --output-dir, or -o naming an existing folder, wins.
  for (int i = 1; i + 1 < argc; ++i) {
    if (is(argv[i], "--output-dir")) return argv[i + 1];
    if (is(argv[i], "-o") && is_directory(argv[i + 1])) return argv[i + 1];
    if (is(argv[i], "-o") || is(argv[i], "--picture-prefix") || is(argv[i], "-P") ||
        is(argv[i], "-t") || is(argv[i], "-j"))
      ++i;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with EFBIG and is reported like any other
  // failed write (and the temporary output file removed) instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string data_folder = program_data_folder();
  // The outputs folder of the data folder is the default search path; MIVRA_SEARCH_PATH replaces
  // it, and -P replaces either.
  std::string search_path_text = data_folder + "/outputs/";
  if (char* env = std::getenv("MIVRA_SEARCH_PATH"); env != nullptr) search_path_text = env;

  // Created with no options, because they are collected over the whole command line and set just
  // before converting; personalities, by contrast, are loaded as their arguments are met.
  mivra_converter* cv = mivra_new(0);
  if (cv == nullptr) {
    std::fputs("mivra: out of memory\n", stderr);
    return 1;
  }
  mivra_set_message_callback(cv, print_message, nullptr);
  mivra_set_data_folder(cv, data_folder.c_str());
  const std::string batch_folder = output_folder(argc, argv);
  // Every setting is recorded here as well, so that each batch thread can rebuild an equal
  // converter.
  BatchJob batch;
  batch.data_folder = data_folder;
  unsigned options = 0;
  bool search_path_built = false;
  SearchPath built_dirs;  // the folders of the first -t, searched from then on
  bool personality_loaded = false;
  const char* output_file = nullptr;
  const char* picture_prefix = nullptr;
  const char* input_name = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (is(arg, "--dump") || is(arg, "-d")) {
      options |= MIVRA_OPT_DUMP;
    } else if (is(arg, "--debug")) {
      options |= MIVRA_OPT_DEBUG;
    } else if (is(arg, "--verbose")) {
      options |= MIVRA_OPT_VERBOSE;
    } else if (is(arg, "--simple")) {
      options |= MIVRA_OPT_SIMPLE;
    } else if (is(arg, "--noremap")) {
      options |= MIVRA_OPT_NOREMAP;
    } else if (is(arg, "-t")) {
      // A -t with no following word, or one followed by an option, is ignored without taking that
      // word, which is then read as an argument of its own.
      if (i + 1 >= argc || argv[i + 1][0] == '-') continue;
      const char* file = argv[++i];
      if (!search_path_built) {
        // The search path is the one given when the first personality file is named.
        if (make_search_path(search_path_text.c_str()).dirs.empty()) {
          std::fprintf(stderr, "no config dirs for %s\n", file);
          end_run(1);
        }
        // Only the first -t sets the search path; a later -P changes only the text --version
        // prints, while the converter, the batch and the banner keep these folders.
        mivra_set_search_path(cv, search_path_text.c_str());
        batch.search_path = search_path_text;
        built_dirs = make_search_path(search_path_text.c_str());
        search_path_built = true;
        // The path is split where it is kept: what --version shows ends at the first ':'.
        search_path_text.resize(std::min(search_path_text.size(), search_path_text.find(':')));
      }
      int status = mivra_load_personality_file(cv, file);
      if (status != MIVRA_OK) fail_with(cv, status);
      // Recorded in order, so that each batch converter loads the same personalities in the same
      // sequence.
      batch.steps.push_back({PersonalityStep::file, file});
      personality_loaded = true;
    } else if (is(arg, "-P")) {
      if (i + 1 < argc) search_path_text = argv[++i];
    } else if (is(arg, "--inline")) {
      options |= MIVRA_OPT_INLINE;
    } else if (is(arg, "--help")) {
      print_help();
    } else if (is(arg, "--version")) {
      std::fprintf(stderr, "%s\n", version_text);
      std::fprintf(stderr, "search path is: %s\n", search_path_text.c_str());
      end_run(0);
    } else if (is(arg, "--nopict") || is(arg, "-n")) {
      options |= MIVRA_OPT_NOPICT;
    } else if (is(arg, "--hidden-text")) {
      options |= MIVRA_OPT_HIDDEN_TEXT;
    } else if (is(arg, "-o") || is(arg, "--picture-prefix") || is(arg, "--output-dir") ||
               is(arg, "-j")) {
      // usage_error does not return, so the value read below always exists; unlike -t, a value
      // that starts with '-' is taken as given.
      if (i + 1 >= argc)
        usage_error(std::string(arg) + (is(arg, "-o")    ? " needs a file name"
                                        : is(arg, "-j") ? " needs a number"
                                        : is(arg, "--output-dir") ? " needs a folder"
                                                                  : " needs a prefix"));
      // The value is consumed for all four options; --output-dir's value was already found by
      // output_folder, and taking it here keeps it from being read as an input.
      const char* value = argv[++i];
      if (is(arg, "-o")) {
        // "-o -" means standard output, the same as giving no -o.
        output_file = is(value, "-") ? nullptr : value;
      } else if (is(arg, "-j")) {
        char* end = nullptr;
        long n = std::strtol(value, &end, 10);
        // The whole word must be a decimal number from 1 to 1024, so "4x", "0" and "" are refused;
        // only a folder run uses the count.
        if (end == value || *end != '\0' || n < 1 || n > 1024)
          usage_error(std::string("-j needs a number of threads from 1 to 1024, not '") + value + "'");
        batch.threads = static_cast<unsigned>(n);
      } else if (is(arg, "--picture-prefix")) {
        picture_prefix = value;
      }
    } else if (extends_option_word(arg)) {
      usage_error(std::string("unknown option '") + arg + "'");
    } else if (std::strncmp(arg, "--", 2) == 0) {
      // Any other "--" word names an installed personality without its dashes ("--md" loads "md");
      // a failure to set it ends the run.
      int status = mivra_set_personality(cv, arg + 2);
      if (status != MIVRA_OK) fail_with(cv, status);
      batch.steps.push_back({PersonalityStep::installed, arg + 2});
      personality_loaded = true;
    } else if (arg[0] == '-' && !is(arg, "-")) {
      // Any other word beginning with a dash is unknown; a lone "-" skips this branch and names
      // standard input.
      usage_error(std::string("unknown option '") + arg + "'");
    } else if (input_name != nullptr && batch_folder.empty()) {
      usage_error(std::string("a second input file '") + arg + "' after '" + input_name +
                  "': several files are converted into a folder with -o DIR or --output-dir DIR");
    } else {
      // The first input is the one-document run's input; all inputs are kept for a folder run.
      if (input_name == nullptr) input_name = arg;
      batch.inputs.push_back(arg);
    }
  }

  // html is the default only when no personality was named, and it is recorded for the batch
  // converters too.
  if (!personality_loaded) {
    int status = mivra_set_personality(cv, "html");
    if (status != MIVRA_OK) fail_with(cv, status);
    batch.steps.push_back({PersonalityStep::installed, "html"});
  }
  const SearchPath dirs = search_path_built ? built_dirs : make_search_path(search_path_text.c_str());
  // A first -t has already refused an empty search path, so only a path that was never built is
  // checked here.
  if (!search_path_built && dirs.dirs.empty()) {
    std::fputs("no config directories\n", stderr);
    end_run(1);
  }
  const bool verbose = (options & (MIVRA_OPT_VERBOSE | MIVRA_OPT_DEBUG)) != 0;
  if (verbose) print_banner(dirs, (options & MIVRA_OPT_DEBUG) != 0);
  if (options & MIVRA_OPT_DUMP) std::fputs("Dump mode.\n", stderr);

  // -o naming a folder converts into it only the files named; standard input goes to
  // -o as to a file.
  const bool into_folder =
      !batch_folder.empty() && (!batch.inputs.empty() || output_file == nullptr ||
                                std::strcmp(output_file, batch_folder.c_str()) != 0);
  // "--output-dir out" with no files leaves output_file null, so files are required. "-o out",
  // with out an existing folder and no files, makes output_file equal the folder; into_folder is
  // then false, and standard input is converted as a one-document run.
  if (into_folder && batch.inputs.empty()) usage_error("an output folder needs the files to convert");
  if (into_folder) {
    if (!is_directory(batch_folder.c_str())) {
      std::fprintf(stderr, "mivra: the output folder '%s' does not exist\n", batch_folder.c_str());
      end_run(1);
    }
    batch.folder = batch_folder;
    batch.options = options;
    // The parsing converter is dropped: convert_batch makes one per thread from batch, and end_run
    // exits with the worst status of any document.
    mivra_free(cv);
    end_run(convert_batch(batch));
  }

  std::FILE* input = nullptr;
  try {
    input = open_input(input_name);
  } catch (const RunFailure& failure) {
    std::fprintf(stderr, "Error (line 0): %s\n", failure.message.c_str());
    end_run(failure.status);
  }
  std::string onto_input;
  // Refuses before anything is opened for writing when the output file is the input itself;
  // onto_input carries the message.
  if (output_onto_input(input, output_file, onto_input)) {
    std::fprintf(stderr, "%s\n", onto_input.c_str());
    end_run(1);
  }
  OutputFile output;
  FdWriter writer;
  if (output_file != nullptr) {
    if (!output_file_open(output, output_file)) {
      std::fprintf(stderr, "%s\n", output.error.c_str());
      end_run(1);
    }
    // From here on, a failing end_run abandons this output, so the named file is replaced only
    // after commit.
    set_run_output(&output);
    writer.fd = output.fd;
    writer.name = output_file;
  }
  if (verbose)
    std::fprintf(stderr, "Processing %s...\n", is_standard_input(input_name) ? "(null)" : input_name);

  mivra_set_options(cv, options);
  mivra_set_output(cv, write_fd, &writer);
  mivra_set_output_name(cv, output_file);
  mivra_set_picture_prefix(cv, picture_prefix);
  mivra_set_document_name(cv, is_standard_input(input_name) ? nullptr : input_name);
  int status = mivra_convert_stream(cv, input);
  if (status != MIVRA_OK) {
    // A write failure recorded by write_fd takes precedence over the converter's message and ends
    // the run with status 1.
    if (!writer.error.empty()) {
      std::fprintf(stderr, "%s\n", writer.error.c_str());
      end_run(1);
    }
    fail_with(cv, status);
  }
  // Commit makes the written file the named output; a failed commit ends with 1, and run_output
  // then abandons the file.
  if (output_file != nullptr && !output_file_commit(output)) {
    std::fprintf(stderr, "%s\n", output.error.c_str());
    end_run(1);
  }
  if (options & MIVRA_OPT_DEBUG) {
#ifdef __EMSCRIPTEN__
    struct mallinfo usage = mallinfo();  // the WebAssembly C library has no mallinfo2
#else
    struct mallinfo2 usage = mallinfo2();
#endif
    // Counts bytes in use from the heap plus those in separately mapped blocks; the cast to long
    // prints both mallinfo variants the same way.
    std::fprintf(stderr, "Total memory allocated %ld bytes.\n",
                 static_cast<long>(usage.uordblks + usage.hblkhd));
  }
  // The converter and the input go back to the system with the process.
  end_run(0);
}
