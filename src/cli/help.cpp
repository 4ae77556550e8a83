// The text of --help: the usage line, then every option.
#include <cstdio>
#include <cstdlib>

#include "cli/output_file.h"
#include "cli/usage.h"

// This has external linkage: print_help shows it before the option lines, and print_usage shows it
// alone.
const char* const usage_text =
    "mivra [--version] [--verbose] [--help] [--nopict|-n] [--noremap] [--html] [--text] "
    "[--vt] [--latex] [--rtf] [-P config_search_path]  [-t <file_with_tags>)] <filename>";

namespace {

// The 253 named at the end is the status print_usage passes to end_run.
const char* const option_lines =
    "Converts one RTF document (the file, or standard input when none or \"-\" is named)\n"
    "through an output personality and writes it to standard output; with an output\n"
    "folder, converts every file named into that folder.\n"
    "\n"
    "Options:\n"
    "  -o DIR, --output-dir DIR  convert each file named to DIR/NAME.EXT (NAME: the file's\n"
    "                          name without .rtf; EXT: the personality's extension), its\n"
    "                          pictures DIR/NAME-pict001.png, ...\n"
    "  -j N                    with an output folder: N documents at once (default: one\n"
    "                          per processor)\n"
    "  -o FILE                 write to FILE (\"-\": standard output); FILE is replaced only\n"
    "                          after the whole document was written\n"
    "  --picture-prefix PREFIX name picture files PREFIX001.png, ...; a folder (an existing\n"
    "                          one, or PREFIX ending in \"/\") holds pict001.png, ...\n"
    "  --nopict, -n            write no picture files and no picture links\n"
    "  --hidden-text           keep the text the document hides (\\v)\n"
    "  --NAME                  load the installed personality NAME: --html (the default),\n"
    "                          --text, --vt, --latex, --rtf, --md (Markdown), or any file of\n"
    "                          the outputs folder\n"
    "  -t FILE                 load the personality FILE: the file as given when it exists,\n"
    "                          otherwise FILE below a directory of the search path\n"
    "  -P PATH                 set the search path of -t (directories separated by \":\")\n"
    "  --inline                leave out the document frame and the document information\n"
    "  --simple                leave out background colours\n"
    "  --noremap               write document bytes without code-page conversion\n"
    "  --dump, -d              print the tree of words read instead of converting\n"
    "  --debug                 comments on unfamiliar input in the output; memory statistics\n"
    "  --verbose               banner, search directories and statistics on standard error\n"
    "  --version               print the version and the search path\n"
    "  --help                  print this text\n"
    "\n"
    "Exit status: 0 done; 1 configuration, personality or output error; 10 input error\n"
    "(cannot be opened or read); 253 usage. See mivra(1).\n";

}  // namespace

// Never returns: end_run exits with 0, or with 1 when flushing standard output fails, so a help
// text that could not be fully written shows in the status.
void print_help() {
  std::fprintf(stdout, "Usage: %s\n\n%s", usage_text, option_lines);
  end_run(std::fflush(stdout) == 0 ? 0 : 1);
}

namespace {
// The output file of a one-document run, set by main once the file is open; it is null before that
// and in folder runs, where convert_one handles each document's file itself.
OutputFile* run_output = nullptr;
}  // namespace

void set_run_output(OutputFile* output) { run_output = output; }

// On a failing status the open output is abandoned first, so an exit after a partial write does
// not leave the unfinished document as the result; then both streams are flushed and the process
// exits. Status 0 leaves the file alone, which is why main commits it before ending with 0.
void end_run(int status) {
  if (status != 0 && run_output != nullptr) output_file_abandon(*run_output);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

// Never returns, since print_usage ends the run with 253; callers therefore go on after the check
// as if the missing argument were present.
void usage_error(const std::string& problem) {
  std::fprintf(stderr, "mivra: %s\n", problem.c_str());
  print_usage();
}

void print_usage() {
  std::fprintf(stderr, "Usage: %s\n", usage_text);
  end_run(253);
}
