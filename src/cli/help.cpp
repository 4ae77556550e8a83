// The text of --help: the usage line, then every option.
#include <cstdio>

#include "support/diag.h"

namespace {

const char* const option_lines =
    "Converts one RTF document (the file, or standard input when none or \"-\" is named)\n"
    "through an output personality and writes it to standard output.\n"
    "\n"
    "Options:\n"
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

void print_help() {
  std::fprintf(stdout, "Usage: %s\n\n%s", usage_text, option_lines);
  end_run(std::fflush(stdout) == 0 ? 0 : 1);
}
