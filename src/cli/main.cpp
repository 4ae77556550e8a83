// The command line and the run sequence.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/convert.h"
#include "convert/language.h"
#include "personality/config.h"
#include "support/diag.h"
#include "convert/input.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "cli/output_file.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace {

bool is(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

// A longer form of an option word ("--dumps", "--helpme") is a mistyped option, not the
// name of a personality.
bool extends_option_word(const char* arg) {
  static const char* const words[] = {"--dump",   "--debug",   "--verbose", "--simple",
                                      "--noremap", "--inline", "--help",    "--version",
                                      "--nopict",  "--picture-prefix", "--hidden-text"};
  for (const char* word : words) {
    std::size_t n = std::strlen(word);
    if (std::strncmp(arg, word, n) == 0 && arg[n] != '\0') return true;
  }
  return false;
}

void load_from_search_path(const char* file) {
  if (!search_path_built() && build_search_path() == 0) {
    std::fprintf(stderr, "no config dirs for %s\n", file);
    end_run(1);
  }
  current_personality = get_config(file, current_personality, config_search_path);
}

void print_banner() {
  std::fputs("This is Mivra ", stderr);
  std::fprintf(stderr, "version %s\n", version_text);
  std::fputs("Mivra converts RTF documents through output personalities.\n", stderr);
  std::fputs("Written by the Mivra developers; free software.\n", stderr);
  show_dirs();
  if (opt_debug) std::fputs("Debug mode.\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with EFBIG and is reported like any other
  // failed write (and the temporary output file removed) instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
  static std::string default_search_path = default_outputs_dir();
  search_path_text = default_search_path.data();
  if (char* env = std::getenv("MIVRA_SEARCH_PATH"); env != nullptr) search_path_text = env;

  const char* input_name = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (is(arg, "--dump") || is(arg, "-d")) {
      opt_dump = 1;
    } else if (is(arg, "--debug")) {
      opt_debug = 1;
    } else if (is(arg, "--verbose")) {
      opt_verbose = 1;
    } else if (is(arg, "--simple")) {
      opt_simple = 1;
    } else if (is(arg, "--noremap")) {
      opt_noremap = 1;
    } else if (is(arg, "-t")) {
      if (i + 1 >= argc || argv[i + 1][0] == '-') continue;
      load_from_search_path(argv[++i]);
    } else if (is(arg, "-P")) {
      if (i + 1 < argc) search_path_text = argv[++i];
    } else if (is(arg, "--inline")) {
      opt_inline = 1;
    } else if (is(arg, "--help")) {
      print_help();
    } else if (is(arg, "--version")) {
      std::fprintf(stderr, "%s\n", version_text);
      std::fprintf(stderr, "search path is: %s\n", search_path_text);
      end_run(0);
    } else if (is(arg, "--nopict") || is(arg, "-n")) {
      opt_nopict = 1;
    } else if (is(arg, "--hidden-text")) {
      opt_hidden_text = 1;
    } else if (is(arg, "-o") || is(arg, "--picture-prefix")) {
      if (i + 1 >= argc)
        usage_error(std::string(arg) + (is(arg, "-o") ? " needs a file name" : " needs a prefix"));
      const char* value = argv[++i];
      if (is(arg, "-o")) {
        opt_output_file = is(value, "-") ? nullptr : value;
      } else {
        opt_picture_prefix = value;
      }
    } else if (extends_option_word(arg)) {
      usage_error(std::string("unknown option '") + arg + "'");
    } else if (std::strncmp(arg, "--", 2) == 0) {
      current_personality = get_config(arg + 2, current_personality, config_name);
    } else if (arg[0] == '-' && !is(arg, "-")) {
      usage_error(std::string("unknown option '") + arg + "'");
    } else if (input_name != nullptr) {
      usage_error(std::string("a second input file '") + arg + "' after '" + input_name +
                  "': one document is converted at a time");
    } else {
      input_name = arg;
    }
  }

  if (current_personality == nullptr)
    current_personality = get_config("html", nullptr, config_name);
  if (!search_path_built() && build_search_path() == 0) {
    std::fputs("no config directories\n", stderr);
    end_run(1);
  }
  hash_reset();
  if (opt_verbose || opt_debug) print_banner();
  if (opt_dump) std::fputs("Dump mode.\n", stderr);

  std::FILE* input = open_input(input_name);
  refuse_output_onto_input(input, opt_output_file);
  if (opt_output_file != nullptr) output_file_open(opt_output_file);
  if (opt_verbose || opt_debug)
    std::fprintf(stderr, "Processing %s...\n",
                 is_standard_input(input_name) ? "(null)" : input_name);

  input_line = 0;
  // The language of the document frame is gathered while the document is read.
  LanguageSurvey language_survey;
  const ReadWatcher language_reader = language_watcher(language_survey);
  const bool survey_language_ahead =
      !opt_dump && !opt_inline && tag_is_set(tag_document_begin_language);
  // A conversion leaves out repeated font and size words as it reads; --dump lists them.
  Word* root = read_word_tree(input, survey_language_ahead ? &language_reader : nullptr,
                              opt_dump ? ReadPruning::keep_all : ReadPruning::drop_repeats);
  check_input_read(input, input_name);
  check_document_start(root, input_name);
  check_document_end(input_name);
  if (opt_dump) {
    // A document without any word lists as an empty top-level list.
    if (root != nullptr) {
      dump_word_tree(root);
    } else {
      out_write("\n. ", 3);
    }
    out_char('\n');
  } else {
    set_document_name(is_standard_input(input_name) ? nullptr : input_name);
    std::string language;
    if (survey_language_ahead) language = survey_language(language_survey);
    convert_document(root, survey_language_ahead ? &language : nullptr);
  }
  std::fclose(input);

  if (opt_output_file != nullptr) {
    output_file_commit();
  } else {
    out_flush();
  }
  if (opt_verbose || opt_debug) {
    std::fputs("Done.\n", stderr);
    std::fprintf(stderr, "%lu words were hashed.\n", hash_count());
    if (opt_debug) std::fprintf(stderr, "Total memory allocated %ld bytes.\n", mem_total());
  }
  // The tree's nodes go back to the system with the process: releasing them one by one
  // to the node pool first would only cost time.
  end_run(0);
}
