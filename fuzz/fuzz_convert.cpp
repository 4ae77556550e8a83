// Fuzz target: document bytes -> word tree (pruned and the language gathered while
// reading, as the program reads) -> conversion, through a personality built here (tags
// with arguments, a Unicode-number tag and character replacements) or through the
// shipped html personality. The output is kept in memory and dropped. What the reader
// gathers must equal what the passes over the tree give: prune_word_tree and
// document_language (the process ends when it does not).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/conversion.h"
#include "convert/convert.h"
#include "convert/language.h"
#include "support/malloc.h"
#include "fuzz_common.h"
#include "personality/loader.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"

#ifndef MIVRA_FUZZ_HTML_PERSONALITY
#error "MIVRA_FUZZ_HTML_PERSONALITY must name the html personality file"
#endif

namespace {

OutputPersonality* marker = nullptr;
OutputPersonality* html = nullptr;

void set(OutputPersonality* p, Tag tag, const char* text) {
  personality_set_tag(p, tag, mem_strdup(text));
}

OutputPersonality* make_marker_personality() {
  OutputPersonality* p = personality_create();
  set(p, tag_comment_begin, "<!");
  set(p, tag_comment_end, "!>\n");
  set(p, tag_document_begin, "[doc]");
  set(p, tag_document_end, "[/doc]\n");
  set(p, tag_header_begin, "[head]");
  set(p, tag_header_end, "[/head]");
  set(p, tag_body_begin, "[body]");
  set(p, tag_body_end, "[/body]");
  set(p, tag_utf8_encoding, "[utf8]");
  set(p, tag_document_title_begin, "[title]");
  set(p, tag_document_title_end, "[/title]");
  set(p, tag_document_author_begin, "[author]");
  set(p, tag_document_author_end, "[/author]");
  set(p, tag_document_keywords_begin, "[kw]");
  set(p, tag_document_changedate_begin, "[date]");
  set(p, tag_paragraph_begin, "[p]");
  set(p, tag_paragraph_end, "[/p]\n");
  set(p, tag_center_begin, "[c]");
  set(p, tag_center_end, "[/c]");
  set(p, tag_align_right_begin, "[r]");
  set(p, tag_justify_end, "[/j]");
  set(p, tag_forced_space, "[sp]");
  set(p, tag_line_break, "[br]\n");
  set(p, tag_page_break, "[pb]\n");
  set(p, tag_hyperlink_begin, "[link:");
  set(p, tag_hyperlink_end, "]");
  set(p, tag_anchor, "[#%]");
  set(p, tag_imagelink_begin, "[img:");
  set(p, tag_imagelink_end, "]");
  set(p, tag_table_begin, "[table]");
  set(p, tag_table_end, "[/table]");
  set(p, tag_table_row_begin, "[tr]");
  set(p, tag_table_row_end, "[/tr]");
  set(p, tag_table_cell_begin, "[td]");
  set(p, tag_table_cell_end, "[/td]");
  set(p, tag_font_begin, "[font:%]");
  set(p, tag_font_end, "[/font]");
  set(p, tag_fontsize_begin, "[size:%]");
  set(p, tag_fontsize_end, "[/size]");
  set(p, tag_fontsize12_begin, "[s12]");
  set(p, tag_fontsize12_end, "[/s12]");
  set(p, tag_foreground_begin, "[fg:%]");
  set(p, tag_foreground_end, "[/fg]");
  set(p, tag_background_begin, "[bg:%:%]");  // more placeholders than arguments
  set(p, tag_bold_begin, "[b]");
  set(p, tag_bold_end, "[/b]");
  set(p, tag_italic_begin, "[i]");
  set(p, tag_underline_begin, "[u]");
  set(p, tag_superscript_begin, "[sup\\%]");  // an escaped percent sign
  set(p, tag_expand_begin, "[exp:%]");
  set(p, tag_expand_end, "[/exp]");
  // Lists and notes without paragraph blocks: items and notes stand among plain
  // paragraphs (the shipped html personality has the blocks).
  set(p, tag_pointlist_begin, "[ul]");
  set(p, tag_pointlist_item_begin, "[li]");
  set(p, tag_numericlist_begin, "[ol:%:%]");
  set(p, tag_numericlist_end, "[/ol]");
  set(p, tag_numericlist_item_end, "[/li]");
  set(p, tag_list_indent, "  ");
  set(p, tag_heading_begin, "[h%:%:%]");  // more placeholders than arguments
  set(p, tag_note_reference, "[ref:%]");
  set(p, tag_note_begin, "[note:%]");
  set(p, tag_toc_entry_begin, "[toc]");
  set(p, tag_index_entry_begin, "[idx]");
  set(p, tag_fonttable_begin, "[fonts]");
  set(p, tag_fonttable_fontnr, "[nr:%]");
  set(p, tag_fonttable_fontname, "[name:%]");
  set(p, tag_chars_bullet, "*");
  set(p, tag_chars_left_dbl_quote, "``");
  set(p, tag_chars_emdash, "---");
  set(p, tag_chars_nonbreaking_space, "~");
  set(p, tag_unisymbol_print, "&#%;");
  personality_set_char(p, '<', mem_strdup("&lt;"));
  personality_set_char(p, '&', mem_strdup("&amp;"));
  personality_set_char(p, 0xE9, mem_strdup("[e-acute]"));
  personality_set_char(p, 0x20AC, mem_strdup("[euro]"));
  return p;
}

struct Document {
  Conversion* cv;
  Word* root;
  std::string language;
};

void convert_one(void* context) {
  auto* document = static_cast<Document*>(context);
  convert_document(*document->cv, document->root, &document->language);
}

void convert_with(OutputPersonality* p, const fuzz::Input& input) {
  fuzz::Session session(p, fuzz::options_for(input));
  Conversion& cv = session.cv;
  LanguageSurvey survey;
  const ReadWatcher watcher = language_watcher(survey);
  Word* root = fuzz::read_tree(cv.reader, input.data, input.size, &watcher,
                               ReadPruning::drop_repeats);
  Document document{&cv, root, survey_language(survey)};
  // The same document read again into a full tree of the same word store, then pruned.
  Reader again(*cv.words);
  Word* pruned = prune_word_tree(*cv.words, fuzz::read_tree(again, input.data, input.size));
  if (!fuzz::same_tree(root, pruned) || document.language != document_language(pruned))
    std::abort();
  if (pruned != nullptr) word_free_tree(*cv.words, pruned);
  if (cv.opt.nopict)
    convert_one(&document);
  else
    fuzz::in_scratch_directory(convert_one, &document);
  out_flush(cv.output);
  if (root != nullptr) word_free_tree(*cv.words, root);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  marker = make_marker_personality();
  fuzz::or_crash([] {
    html = load_personality(nullptr, MIVRA_FUZZ_HTML_PERSONALITY, fuzz::stderr_messages());
  });
  if (html == nullptr || html->tags[tag_document_begin] == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::split_input(data, size);
  fuzz::or_crash([&] {
    if (input.has_flags) {
      convert_with((input.flags & fuzz::flag_html) != 0 ? html : marker, input);
    } else {
      convert_with(marker, input);
      convert_with(html, input);
    }
  });
  return 0;
}
