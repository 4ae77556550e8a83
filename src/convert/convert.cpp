// The conversion driver: walks the word tree and writes the document.
#include "convert/convert.h"

#include "convert/conversion.h"
#include "convert/alignment.h"
#include "convert/table.h"
#include "convert/walk.h"

#include <cstring>
#include <vector>

#include "convert/attr.h"
#include "convert/blocks.h"
#include "convert/codepage.h"
#include "convert/decoder.h"
#include "convert/fonts.h"
#include "convert/block.h"
#include "convert/dispatch.h"
#include "convert/document_defaults.h"
#include "convert/scripts.h"
#include "convert/handlers.h"
#include "convert/hidden.h"
#include "convert/info.h"
#include "convert/language.h"
#include "convert/link.h"
#include "convert/footnote.h"
#include "convert/page_furniture.h"
#include "convert/picture.h"
#include "convert/section.h"
#include "convert/shape.h"
#include "convert/state.h"
#include "convert/page_geometry.h"
#include "convert/table_def.h"
#include "convert/table_write.h"
#include "convert/unicode_escape.h"
#include "support/diag.h"
#include "convert/options.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"

namespace {

// The walk's services (registered with the conversion by convert_document), called
// directly inside the walk.
const Word* walk_next_word_of_group(Conversion& cv, std::size_t up);
std::int32_t walk_current_unicode_skip_count(Conversion& cv);
void walk_settle_table_structure(Conversion& cv);
void walk_settle_page(Conversion& cv);
void walk_settle_paragraph(Conversion& cv);
void walk_begin_content(Conversion& cv);
void walk_start_body(Conversion& cv);
void walk_write_text(Conversion& cv, const char* text);


// The walk state of one group. Groups are walked with an explicit stack of these, so
// nesting depth costs heap memory, not call stack.
struct GroupWalk {
  Word* first_word;
  Word* next_word;
  // Paragraph properties, inherited from the enclosing group.
  Alignment alignment = align_left;
  std::int32_t table_depth = 0;  // 0 outside tables, 1 in a table, more in nested tables
  bool nested_table_props = false;  // in a nested table's properties group
  std::FILE* picture_file = nullptr;
  // Links begun in this group (by a hyperlink field), ended when the group ends.
  std::int32_t open_links = 0;
  // Replacement characters that follow a \u escape (\ucN; 1 by default, inherited by
  // nested groups), and how many of them are still to be skipped.
  std::int32_t unicode_skip_count = 1;
  std::int32_t skip_pending = 0;
  // Hidden text (\v, inherited by nested groups): left out unless --hidden-text.
  bool hidden = false;
};

bool is_exactly(const char* n, const char* word) { return std::strcmp(n, word) == 0; }

// Nested tables deeper than this are kept as cells of the deepest one.
constexpr std::int32_t max_table_depth = 32;

struct WalkState : FileState {
  static constexpr StateSlot slot = StateSlot::walks;
  // The walk in progress, so that handlers can prepare the output for their content.
  std::vector<GroupWalk>* active_walks = nullptr;
};

WalkState& S(Conversion& cv) { return state_of<WalkState>(cv); }

void enter_group(Conversion& cv, std::vector<GroupWalk>& walks, Word* first) {
  REQUIRE_PARAM(first, "convert");
  open_attr_stack(cv);
  enter_font_scope(cv);
  flush_pending_character(cv);
  GroupWalk walk;
  walk.first_word = first;
  walk.next_word = first;
  if (!walks.empty()) {
    const GroupWalk& outer = walks.back();
    walk.unicode_skip_count = outer.unicode_skip_count;
    walk.alignment = outer.alignment;
    walk.table_depth = outer.table_depth;
    walk.hidden = outer.hidden;
    walk.nested_table_props = outer.nested_table_props;
  }
  walks.push_back(walk);
  structure_group_entered(cv);
}

void leave_group(Conversion& cv, GroupWalk& walk) {
  auto& st = S(cv);
  flush_pending_character(cv);
  if (cv.state.in_picture) {
    finish_picture(cv, walk.picture_file);
    cv.state.in_picture = false;
  } else if (walk.picture_file != nullptr) {
    // A nested picture ended this group's picture first: close its file all the same,
    // so that no file stays open (and unflushed) for the rest of the run.
    std::fclose(walk.picture_file);
    walk.picture_file = nullptr;
  }
  const GroupLeaving leaving = structure_group_leaving(cv);
  if (leaving.furniture) page_furniture_ends(cv);
  structure_group_left(cv, leaving);
  if (leaving.note) note_ends(cv);
  if (leaving.shape) shape_ends(cv);
  end_all_attributes(cv);
  for (; walk.open_links > 0; --walk.open_links) end_link(cv);
  std::size_t level = st.active_walks->size();
  leave_alignment(cv, level, level > 1 ? (*st.active_walks)[level - 2].alignment : align_left);
  close_attr_stack(cv);
  leave_font_scope(cv);
}

void write_text_word(Conversion& cv, GroupWalk& walk, const char* s) {
  if (walk.hidden && !cv.state.in_picture) return;
  if (!cv.state.in_picture && paragraph_drops_spaces(cv, s)) return;
  walk_begin_content(cv);
  if (cv.state.in_picture) {
    write_picture_data(cv, s, walk.picture_file);
  } else {
    flush_pending_surrogate(cv);
    add_line_length(cv.state, std::strlen(s));
    write_tag(cv.output, tag_word_begin);
    walk_write_text(cv, s);
    write_tag(cv.output, tag_word_end);
  }
}

// Consumes the replacement characters after a \u escape. Returns true when the word is
// used up; a text word longer than the count leaves its rest in `rest`.
bool skip_replacement(GroupWalk& walk, const char* s, const char*& rest) {
  rest = s;
  if (s[0] != '\\' && s[0] != ' ') {
    std::size_t length = std::strlen(s);
    if (length <= static_cast<std::size_t>(walk.skip_pending)) {
      walk.skip_pending -= static_cast<std::int32_t>(length);
      return true;
    }
    rest = s + walk.skip_pending;
    walk.skip_pending = 0;
    return false;
  }
  --walk.skip_pending;  // a space, a hex escape or another control word counts one
  return true;
}

// The nesting depth of a table-paragraph word (\\intbl, \\itapN), or -1 for another word.
std::int32_t table_depth_word(const char* n, std::int32_t depth) {
  if (is_exactly(n, "intbl")) return depth == 0 ? 1 : depth;
  if (std::strncmp(n, "itap", 4) != 0) return -1;
  std::int32_t value = 0;
  const char* p = n + 4;
  if (*p < '0' || *p > '9') return -1;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value <= max_table_depth) value = value * 10 + (*p - '0');
  if (*p != '\0') return -1;
  return value > max_table_depth ? max_table_depth : value;
}

// \\cell and \\row end the outermost table's cell and row; \\nestcell and \\nestrow those of
// the nested table the paragraph stands in. A cell end in a paragraph that is not marked
// as a table paragraph makes it one.
bool table_end_word(Conversion& cv, GroupWalk& walk, const char* n) {
  if (!structure_follows_tables(cv)) {
    return is_exactly(n, "cell") || is_exactly(n, "nestcell") || is_exactly(n, "row") ||
           is_exactly(n, "nestrow");
  }
  std::int32_t nested = walk.table_depth < 2 ? 2 : walk.table_depth;
  if (is_exactly(n, "cell")) {
    if (walk.table_depth == 0) walk.table_depth = 1;
    end_table_cell(cv, 1);
  } else if (is_exactly(n, "nestcell")) {
    walk.table_depth = nested;
    end_table_cell(cv, nested);
  } else if (is_exactly(n, "row")) {
    end_table_row(cv, 1);
  } else if (is_exactly(n, "nestrow")) {
    end_table_row(cv, nested);
  } else {
    return false;
  }
  return true;
}

// The words of row definitions (\\trowd, \\cellx, cell and row borders ...), read for the
// table grid; the dispatcher sees them too.
void row_definition_words(Conversion& cv, const GroupWalk& walk, const char* n) {
  // Only \\cl..., \\cellx, \\chbrdr, \\tr..., \\brdr..., \\box and \\pg... can be such words.
  switch (n[0]) {
    case 'c':
      if (n[1] != 'l' && std::strncmp(n, "cellx", 5) != 0 && std::strcmp(n, "chbrdr") != 0) return;
      break;
    case 't':
      if (n[1] != 'r') return;
      break;
    case 'b':
      if (std::strncmp(n, "brdr", 4) != 0 && std::strcmp(n, "box") != 0) return;
      break;
    case 'p':
      if (n[1] != 'g') return;
      break;
    default:
      return;
  }
  char name[32];
  std::size_t length = 0;
  while (n[length] != '\0' && n[length] != '-' && (n[length] < '0' || n[length] > '9')) {
    if (length + 1 == sizeof name) return;
    name[length] = n[length];
    ++length;
  }
  name[length] = '\0';
  bool has_param = n[length] != '\0';
  std::int32_t param = has_param ? read_parameter(n + length) : 0;
  row_definition_word(cv, name, has_param, param, walk.table_depth, walk.nested_table_props);
}

// The control words the walk handles itself: alignment, paragraph defaults, table
// paragraphs, cell and row ends. Returns false for every other word.
bool walk_own_word(Conversion& cv, GroupWalk& walk, const char* n) {
  if (n[0] == '\0') return false;  // a lone backslash: no name to look at
  row_definition_words(cv, walk, n);
  // The page's words: \paper..., \marg..., \landscape, and the section's \pgwsxn,
  // \pghsxn, \lndscpsxn and \sectd.
  if ((n[1] == 'a' && (n[0] == 'p' || n[0] == 'm' || n[0] == 'l')) || (n[0] == 'p' && n[1] == 'g') ||
      (n[0] == 'l' && n[1] == 'n') || (n[0] == 's' && n[1] == 'e'))
    page_geometry_word(cv, n);
  switch (n[0]) {  // most words start with another letter: no comparison for them
    case 'q':
      if (is_exactly(n, "ql")) {
        walk.alignment = align_left;
      } else if (is_exactly(n, "qr")) {
        walk.alignment = align_right;
      } else if (is_exactly(n, "qj")) {
        walk.alignment = align_justify;
      } else if (is_exactly(n, "qc")) {
        walk.alignment = align_center;
      } else {
        return false;
      }
      paragraph_set_alignment(cv, walk.alignment);
      return true;
    case 'p':
      if (is_exactly(n, "plain")) walk.hidden = false;  // and on to its handler
      if (!is_exactly(n, "pard")) return false;
      paragraph_reset(cv);
      end_all_attributes(cv);
      end_alignment_block(cv);
      walk.table_depth = 0;
      walk.alignment = align_left;
      return true;
    case 'i': {
      std::int32_t depth = table_depth_word(n, walk.table_depth);
      if (depth < 0) return false;
      walk.table_depth = depth;
      return true;
    }
    case 'n':
      if (is_exactly(n, "nesttableprops")) {
        walk.nested_table_props = true;
        return true;
      }
      return table_end_word(cv, walk, n);
    case 't':
      // A row definition makes the text after it a table paragraph, as word processors
      // read it, also without \intbl (until \pard).
      if (walk.table_depth == 0 && !walk.nested_table_props && is_exactly(n, "trowd")) walk.table_depth = 1;
      return false;
    case 'c':
    case 'r':
      return table_end_word(cv, walk, n);
    case 'v': {
      bool on = false;
      if (!hidden_switch_word(n, on)) return false;
      walk.hidden = on && !cv.opt.hidden_text;
      return false;  // on to the table, for the debug comment
    }
    default:
      return false;
  }
}

// The bytes after \binN: picture data inside a picture, and never text anywhere.
void raw_data_word(Conversion& cv, GroupWalk& walk, const char* bytes, std::size_t length) {
  if (!cv.state.in_picture) return;
  walk_begin_content(cv);
  write_picture_bytes(cv, bytes, length, walk.picture_file);
}

// A hyperlink asked for by the field handler begins here, as content of the paragraph.
void begin_link(Conversion& cv, GroupWalk& walk) {
  walk_settle_paragraph(cv);  // the link ends the formatting begun before it: no need to begin it
  if (begin_requested_link(cv)) ++walk.open_links;
}

// Handles a control word; returns false when the rest of the group is to be skipped.
bool control_word(Conversion& cv, GroupWalk& walk, Word* w, const char* s) {
  const char* n = s + 1;
  if (n[0] == ' ') {
    std::size_t length;
    if (const char* bytes = raw_word_data(s, length)) {
      raw_data_word(cv, walk, bytes, length);
      return true;
    }
  }
  if (n[0] != '\'' && !is_unicode_escape(n)) flush_pending_character(cv);
  // \* marks a destination only as the first word of its group; elsewhere it is ignored.
  // The destinations whose content counts (bookmarks, Word's picture wrapper) go on, and
  // those read by the converter (list tables, paragraph numbering, notes).
  if (n[0] == '*' && n[1] == '\0')
    return w != walk.first_word || destination_read_whole(w->next) ||
           handle_destination(cv, w, walk.alignment, false, 0) == HandlerResult::go_on;
  if (walk.hidden && !cv.state.in_picture) {
    switch (hidden_word_kind(n)) {
      case HiddenWord::kept:
        break;
      case HiddenWord::dropped:
        if (is_unicode_escape(n)) walk.skip_pending = walk.unicode_skip_count;
        return true;
      case HiddenWord::group_gone:
        return false;
    }
  }
  // Escaped characters, hexadecimal escapes and \u are text: the body begins before them.
  const bool character = n[0] == '\\' || n[0] == '{' || n[0] == '}' || n[0] == '\'' ||
                         is_unicode_escape(n) || (n[0] == '_' && n[1] == '\0');
  if (character && !cv.state.in_picture) walk_begin_content(cv);
  if (n[0] == '\\' || n[0] == '{' || n[0] == '}') {
    out_mapped_bytes(cv.output, n, 1);
    return true;
  }
  if (walk_own_word(cv, walk, n)) return true;
  if (n[0] == '\'') {
    char digits[2] = {n[1], n[1] == '\0' ? '\0' : n[2]};
    write_escaped_char(cv, hex_pair_value(digits));
  } else {
    read_unicode_skip_count(n, walk.unicode_skip_count);
    HandlerResult result = dispatch_control_word(cv, w, s, walk.alignment);
    if (link_requested(cv)) begin_link(cv, walk);
    switch (result) {
      case HandlerResult::go_on:
        break;
      case HandlerResult::skip_next:
        walk.skip_pending = walk.unicode_skip_count;
        break;
      case HandlerResult::skip_rest:
        return false;
    }
  }
  return true;
}

// A tab character in the text: a tab, as \\tab writes it. It is never one of the
// replacement characters after a \\u escape, and it ends them. In the document header
// and inside pictures it is layout of the file only.
void raw_tab(Conversion& cv, GroupWalk& walk, Word* w) {
  walk.skip_pending = 0;
  if (cv.state.in_picture || cv.state.in_header) return;
  static const char tab_word[] = "\\tab";
  dispatch_control_word(cv, w, tab_word, walk.alignment);
}

bool is_document_group(const Word* group) {
  const char* first = group->child != nullptr ? word_text(group->child) : nullptr;
  return first != nullptr && std::strncmp(first, "\\rtf", 4) == 0;
}

void convert_tree(Conversion& cv, Word* root) {
  auto& st = S(cv);
  std::vector<GroupWalk> walks;
  st.active_walks = &walks;
  enter_group(cv, walks, root);
  while (!walks.empty()) {
    GroupWalk& walk = walks.back();
    Word* w = walk.next_word;
    if (w == nullptr) {
      leave_group(cv, walk);
      walks.pop_back();
      continue;
    }
    walk.next_word = w->next;
    const char* s = word_text(w);
    if (s == nullptr) {
      if (w->hash_index != 0) continue;  // a word whose text was lost: nothing to write
      walk.skip_pending = 0;
      // The groups inside a picture ({\*\picprop ...}, {\*\blipuid ...}) describe it;
      // they are passed over and the picture goes on.
      if (cv.state.in_picture) continue;
      // The document ends with its group: what follows its closing brace is no text.
      if (walks.size() == 1 && is_document_group(w)) walk.next_word = nullptr;
      if (w->child != nullptr) enter_group(cv, walks, w->child);  // invalidates `walk`
      continue;
    }
    if (s[0] == '\t') {
      raw_tab(cv, walk, w);
      continue;
    }
    if (walk.skip_pending > 0) {
      const char* rest;
      if (skip_replacement(walk, s, rest)) continue;
      s = rest;
      if (s[0] == ' ' && cv.state.in_header) continue;
      write_text_word(cv, walk, s);
      continue;
    }
    if (s[0] == ' ' && cv.state.in_header) continue;
    if (s[0] == '\\') {
      if (!control_word(cv, walk, w, s)) walk.next_word = nullptr;
      continue;
    }
    write_text_word(cv, walk, s);
  }
  st.active_walks = nullptr;
}

}  // namespace

namespace {

const Word* walk_next_word_of_group(Conversion& cv, std::size_t up) {
  auto& st = S(cv);
  if (st.active_walks == nullptr || up >= st.active_walks->size()) return nullptr;
  return (*st.active_walks)[st.active_walks->size() - 1 - up].next_word;
}

std::int32_t walk_current_unicode_skip_count(Conversion& cv) {
  auto& st = S(cv);
  if (st.active_walks == nullptr || st.active_walks->empty()) return 1;
  return st.active_walks->back().unicode_skip_count;
}

void walk_settle_table_structure(Conversion& cv) {
  auto& st = S(cv);
  walk_start_body(cv);
  if (st.active_walks == nullptr || st.active_walks->empty() || !structure_follows_tables(cv)) return;
  walk_settle_page(cv);
  settle_tables(cv, st.active_walks->back().table_depth);
}

void walk_settle_page(Conversion& cv) {
  walk_start_body(cv);
  if (structure_in_note(cv)) return;
  page_header_flush(cv);
  section_settle(cv);
}

void walk_settle_paragraph(Conversion& cv) {
  auto& st = S(cv);
  walk_settle_table_structure(cv);
  if (st.active_walks == nullptr || st.active_walks->empty()) return;
  const GroupWalk& walk = st.active_walks->back();
  if (!cv.state.in_picture) paragraph_content(cv);
  settle_alignment(cv, walk.alignment, st.active_walks->size());
  if (!cv.state.in_picture) paragraph_layout_start(cv);
}

void walk_begin_content(Conversion& cv) {
  walk_settle_paragraph(cv);
  resume_links(cv);
  resume_attributes(cv);
}

void walk_start_body(Conversion& cv) {
  ConversionState& s = cv.state;
  if (s.body_started) return;
  if (!cv.opt.inline_text) {
    write_title_fallback(cv);
    write_body_begin(cv);
  }
  s.in_header = false;
  s.body_started = true;
}

void walk_write_text(Conversion& cv, const char* text) {
  REQUIRE_PARAM(text, "convert");
  write_text_bytes(cv, text);
}

}  // namespace

WalkServices walk_services() {
  WalkServices w;
  w.begin_content = walk_begin_content;
  w.settle_paragraph = walk_settle_paragraph;
  w.settle_page = walk_settle_page;
  w.settle_table_structure = walk_settle_table_structure;
  w.start_body = walk_start_body;
  w.write_text = walk_write_text;
  w.current_unicode_skip_count = walk_current_unicode_skip_count;
  w.next_word_of_group = walk_next_word_of_group;
  return w;
}

void write_banner(Conversion& cv) {
  ConversionState& s = cv.state;
  if (!s.banner_written && begin_comment(cv.output)) {
    out_text(cv.output, " Translation from RTF performed by ");
    out_text(cv.output, "Mivra, version ");
    out_text(cv.output, version_text);
    out_char(cv.output, ' ');
    write_tag(cv.output, tag_comment_end);
  }
  s.banner_written = true;
}

void set_document_name(Conversion& cv, const char* input_name) {
  std::string name = input_name != nullptr ? input_name : "";
  std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rtf") == 0) name.resize(name.size() - 4);
  cv.state.document_name = name;
}

void convert_document(Conversion& cv, Word* root, const std::string* read_ahead_language) {
  cv.walk = walk_services();
  ConversionState& s = cv.state;
  if (!cv.opt.inline_text) {
    std::string language;
    if (tag_is_set(cv.output, tag_document_begin_language))
      language = read_ahead_language != nullptr ? *read_ahead_language : document_language(root);
    if (language.empty())
      write_tag(cv.output, tag_document_begin);
    else
      write_tag(cv.output, tag_document_begin_language, {language.c_str()});
    scripts_hold_output(cv);
    write_tag(cv.output, tag_header_begin);
    write_tag(cv.output, tag_utf8_encoding);
  }
  write_banner(cv);
  s.in_header = true;
  s.body_started = false;
  reset_tables(cv);
  reset_grid_tables(cv);
  reset_page_geometry(cv);
  reset_decoder(cv);
  // A document without any word converts as an empty document.
  structure_begin_document(cv);
  notes_reset(cv);
  document_defaults_reset(cv);
  page_furniture_reset(cv);
  section_reset(cv);
  shape_reset(cv);
  if (root != nullptr) convert_tree(cv, root);
  flush_pending_character(cv);
  structure_end_document(cv);
  // Whatever is still open ends here, innermost first; a document without text still
  // gets its (empty) body.
  suspend_attributes(cv);
  close_blocks_inside(cv, 0);
  reset_tables(cv);
  start_body(cv);
  page_header_flush(cv);
  write_notes(cv);
  page_footer_flush(cv);
  if (!cv.opt.inline_text) {
    write_tag(cv.output, tag_body_end);
    write_tag(cv.output, tag_document_end);
    scripts_release_output(cv);
  }
  if (out_last_byte(cv.output) != '\n') write_tag(cv.output, tag_final_line_end);
}

FileState* make_state_walks() { return new WalkState(); }
