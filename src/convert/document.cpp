#include "convert/document.h"

#include <string>

#include "convert/conversion.h"
#include "convert/convert.h"
#include "convert/input.h"
#include "convert/language.h"

namespace {

void write_dump(void* user, const char* bytes, std::size_t length) {
  out_write(*static_cast<Output*>(user), bytes, length);
}

}  // namespace

void convert_whole_document(Conversion& cv, std::FILE* input, const char* name, const char* label) {
  // The language of the document frame is gathered while the document is read.
  LanguageSurvey language_survey;
  const ReadWatcher language_reader = language_watcher(language_survey);
  const bool survey_language_ahead =
      !cv.opt.dump && !cv.opt.inline_text && tag_is_set(cv.output, tag_document_begin_language);
  // A conversion leaves out repeated font and size words as it reads; the dump lists them.
  Word* root = read_word_tree(cv.reader, input, survey_language_ahead ? &language_reader : nullptr,
                              cv.opt.dump ? ReadPruning::keep_all : ReadPruning::drop_repeats);
  if (label == nullptr) label = name != nullptr ? name : "the document";
  check_input_read(input, name, label);
  check_document_start(cv, root, label);
  check_document_depth(cv, label);
  check_document_end(cv, label);
  if (cv.opt.dump) {
    // A document without any word lists as an empty top-level list.
    if (root != nullptr) {
      dump_word_tree(root, DumpSink{write_dump, &cv.output});
    } else {
      out_write(cv.output, "\n. ", 3);
    }
    out_char(cv.output, '\n');
  } else {
    set_document_name(cv, name);
    std::string language;
    if (survey_language_ahead) language = survey_language(language_survey);
    convert_document(cv, root, survey_language_ahead ? &language : nullptr);
  }
  out_flush(cv.output);
  if (cv.opt.verbose || cv.opt.debug) {
    report_note(cv.messages, "Done.");
    std::string hashed = std::to_string(hash_count(*cv.words)) + " words were hashed.";
    report_note(cv.messages, hashed.c_str());
  }
}
