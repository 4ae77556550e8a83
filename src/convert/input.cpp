// Opening and checking the document that is read.
#include "convert/input.h"

#include "convert/conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/diag.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace {

// Opens a document for reading; a directory does not count as one (EISDIR).
std::FILE* open_document(const char* name, int* error) {
  std::FILE* input = std::fopen(name, "r");
  if (input == nullptr) {
    *error = errno;
    return nullptr;
  }
  struct stat info;
  if (fstat(fileno(input), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(input);
    *error = EISDIR;
    return nullptr;
  }
  return input;
}

}  // namespace

bool is_standard_input(const char* name) { return name == nullptr || std::strcmp(name, "-") == 0; }

// The input: standard input, the named file, or the name with ".rtf" appended. The
// message names the file as given and its reason, unless only the ".rtf" file exists
// and it is that one which cannot be opened.
std::FILE* open_input(const char* name) {
  if (is_standard_input(name)) return stdin;
  int error = 0;
  std::FILE* input = open_document(name, &error);
  if (input != nullptr) return input;
  std::string retry = std::string(name) + ".rtf";
  int retry_error = 0;
  input = open_document(retry.c_str(), &retry_error);
  if (input != nullptr) return input;
  bool blame_retry = error == ENOENT && retry_error != ENOENT;
  std::string message = "Cannot open input file '" + (blame_retry ? retry : std::string(name)) +
                        "': " + std::strerror(blame_retry ? retry_error : error);
  report_error(message.c_str());
}

// A document should open with "{\rtf"; anything else is converted as well, with a word
// of warning, since it is most likely not a document at all.
void check_document_start(Conversion& cv, const Word* root, const char* label) {
  const char* first = root != nullptr && word_text(root) == nullptr && root->child != nullptr
                          ? word_text(root->child)
                          : nullptr;
  if (first != nullptr && std::strncmp(first, "\\rtf", 4) == 0) return;
  std::string message =
      std::string(label) + " does not begin with {\\rtf; it may not be an RTF document";
  report_warning(cv.messages, message.c_str());
}

void check_document_end(Conversion& cv, const char* label) {
  std::size_t open = cv.reader.groups_open_at_end;
  if (open == 0) return;
  std::string message = std::string(label) + " ends inside " + std::to_string(open) +
                        (open == 1 ? " open group" : " open groups") + "; it may be truncated";
  report_warning(cv.messages, message.c_str());
}

void check_document_depth(Conversion& cv, const char* label) {
  if (cv.reader.groups_past_depth == 0) return;
  std::string message = std::string(label) + " nests groups deeper than " + std::to_string(max_group_depth) +
                        " levels; the " + std::to_string(cv.reader.groups_past_depth) +
                        " groups deeper than that are read as part of the group around them";
  report_warning(cv.messages, message.c_str());
}

void check_input_read(std::FILE* input, const char* name, const char* label) {
  if (!std::ferror(input)) return;
  int error = errno;
  std::string message = name == nullptr ? std::string("Cannot read ") + label
                                        : std::string("Cannot read input file '") + name + "'";
  message = message + ": " + std::strerror(error);
  report_error(message.c_str());
}
