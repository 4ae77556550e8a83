// Paragraphs as blocks. The paragraph properties follow the groups of the walk; a block
// opens at the first content of a paragraph, with the kind that its properties give, and
// closes at \par, at a cell, row, section or table boundary, at the end of the note that
// holds it, or at the end of the document. The end of an ordinary group closes nothing.
#include "convert/block.h"

#include "convert/conversion.h"
#include "convert/table_levels.h"
#include "convert/walk.h"

#include <string>
#include <vector>

#include "convert/attr.h"
#include "reader/word.h"
#include "convert/blocks.h"
#include "convert/handlers.h"
#include "convert/state.h"
#include "convert/stylesheet.h"
#include "convert/table_hold.h"
#include "personality/markdown_text.h"
#include "personality/output.h"

namespace {

enum class BlockKind { none, plain, paragraph, heading, item };

// What is open in one destination: the main text, or a note.
struct Destination {
  BlockKind open = BlockKind::none;
  int heading_level = 0;
  bool in_cell = false;  // the open paragraph stands in a table cell, with the cell tags
  OpenLists lists;
  bool between = false;  // a block has ended and the next has not begun
  std::size_t attr_base = 0;  // the visible base of the attributes to restore
  // Marks, in the stack of open blocks, where the paragraph block and the lists stand:
  // links and other blocks opened inside them are ended before their end tags.
  BlockId block_mark = 0;
  BlockId lists_mark = 0;
  std::int32_t item_indent = 0;  // the left indent of the last list item (twips)
  bool furniture = false;  // a page header or footer, which has tables of its own
};

struct GroupFrame {
  ParagraphProperties properties;
  bool note = false;              // the group holds a note's text
  bool note_destination = false;  // ... in a destination of its own
  bool furniture = false;         // the group holds a page header or footer
  bool shape = false;             // the group holds a shape
};

// Which of the new tags the personality sets, read at the start of a conversion.
struct Vocabulary {
  bool active = false;  // any of them: the paragraphs are followed at all
  bool paragraphs = false;
  bool headings = false;
  bool lists = false;
  bool cell_blocks = false;  // paragraphs in table cells have tags of their own
  bool continuations = false;  // paragraphs that continue a list item stand inside it
};

struct BlockState : FileState {
  static constexpr StateSlot slot = StateSlot::block;
  Vocabulary vocabulary;
  // The level of the last heading written: a heading goes at most one level deeper.
  int last_heading_level = 0;
  std::vector<GroupFrame> frames;
  // The text of the paragraph's list mark ({\listtext ...}), until the paragraph begins or ends.
  std::string marker;
  bool has_marker = false;
  std::vector<Destination> destinations;
  ParagraphProperties outside_groups;
  // The paragraph's layout was written (personalities without paragraph blocks).
  bool layout_started = false;
};

BlockState& S(Conversion& cv) { return state_of<BlockState>(cv); }

Destination& destination(Conversion& cv) { return S(cv).destinations.back(); }

const char* alignment_name(Alignment alignment) {
  switch (alignment) {
    case align_right: return "right";
    case align_center: return "center";
    case align_justify: return "justify";
    default: return "left";
  }
}

int heading_level_of(Conversion& cv, const ParagraphProperties& p) {
  if (p.outline_level >= 0) return outline_heading_level(p.outline_level);
  return style_heading_level(cv, p.style);
}

BlockKind kind_of(Conversion& cv, const ParagraphProperties& p, int& level, ListItem& item) {
  auto& st = S(cv);
  // A row of a held (pipe) table stands on one line: headings and list items in its cells,
  // whose tags begin and end lines, are written as the cells' plain paragraphs.
  if (pipe_table_cell_open(cv))
    return st.vocabulary.paragraphs ? BlockKind::paragraph : BlockKind::plain;
  if (st.vocabulary.headings) {
    level = heading_level_of(cv, p);
    if (level > 0) return BlockKind::heading;
  }
  if (st.vocabulary.lists && (p.list_override != no_list_override || p.numbering.active) &&
      resolve_list_item(cv, p.list_override, p.list_level, p.numbering, st.has_marker ? &st.marker : nullptr,
                        item))
    return BlockKind::item;
  return st.vocabulary.paragraphs ? BlockKind::paragraph : BlockKind::plain;
}

void close_open_lists(Conversion& cv, Destination& d) {
  if (d.lists.empty()) return;
  close_block(cv, d.lists_mark);
  suspend_attributes(cv);
  close_lists(cv, d.lists);
}

// A paragraph outside lists that stands indented under the list item before it (at its
// indent or deeper) continues that item, when the personality writes such paragraphs
// inside their items.
bool continues_item(Conversion& cv, const Destination& d, const ParagraphProperties& p, BlockKind kind) {
  return kind == BlockKind::paragraph && S(cv).vocabulary.continuations && !d.lists.empty() &&
         block_is_open(cv, d.lists_mark) && p.layout.left > 0 && p.layout.left >= d.item_indent &&
         !table_cell_open(cv);
}

// A paragraph without content is a blank line in a word processor: written as one when
// the personality sets empty_paragraph, but not between list items (the list goes on),
// in a table row that stands on one line, nor in a page header or footer (whose blank
// lines are the page's margin).
void write_empty_paragraph(Conversion& cv, const ParagraphProperties& p) {
  if (!tag_is_set(cv.output, tag_empty_paragraph) || cv.state.furniture_open) return;
  Destination& d = destination(cv);
  if (!d.lists.empty() && block_is_open(cv, d.lists_mark)) return;
  settle_table_structure(cv);
  if (table_is_held(cv) && table_cell_open(cv)) return;
  suspend_attributes(cv);
  write_tag(cv.output, tag_empty_paragraph, {alignment_name(p.alignment)});
  d.between = true;
}

}  // namespace

void structure_begin_document(Conversion& cv) {
  auto& st = S(cv);
  st.vocabulary.paragraphs = tag_is_set(cv.output, tag_paragraph_block_begin) || tag_is_set(cv.output, tag_paragraph_block_end);
  st.layout_started = false;
  st.vocabulary.headings = tag_is_set(cv.output, tag_heading_begin) || tag_is_set(cv.output, tag_heading_end);
  st.vocabulary.lists = list_tags_set(cv);
  st.vocabulary.cell_blocks = tag_is_set(cv.output, tag_cell_block_begin) || tag_is_set(cv.output, tag_cell_block_end);
  st.vocabulary.continuations = tag_is_set(cv.output, tag_list_item_paragraphs);
  st.vocabulary.active = st.vocabulary.paragraphs || st.vocabulary.headings || st.vocabulary.lists;
  st.frames.clear();
  st.destinations.assign(1, Destination{});
  destination(cv).between = st.vocabulary.paragraphs;
  st.outside_groups = ParagraphProperties{};
  st.has_marker = false;
  st.last_heading_level = 0;
  stylesheet_reset(cv);
  lists_reset(cv);
  markdown_reset(cv.output.md);
}

void structure_end_document(Conversion& cv) {
  auto& st = S(cv);
  while (st.destinations.size() > 1) {
    structure_close(cv);
    st.destinations.pop_back();
  }
  structure_close(cv);
}

void structure_group_entered(Conversion& cv) {
  auto& st = S(cv);
  GroupFrame frame;
  frame.properties = st.frames.empty() ? st.outside_groups : st.frames.back().properties;
  st.frames.push_back(frame);
}

GroupLeaving structure_group_leaving(Conversion& cv) {
  auto& st = S(cv);
  GroupLeaving leaving;
  if (st.frames.empty()) return leaving;
  const GroupFrame& frame = st.frames.back();
  leaving.destination = frame.note_destination && st.destinations.size() > 1;
  leaving.furniture = leaving.destination && frame.furniture;
  leaving.note = frame.note;
  leaving.shape = frame.shape;
  if (leaving.destination) {
    structure_close(cv);
    suspend_attributes(cv);  // the note's formatting ends inside the note's tags
  }
  return leaving;
}

void structure_group_left(Conversion& cv, const GroupLeaving& leaving) {
  auto& st = S(cv);
  if (st.frames.empty()) return;
  if (leaving.destination) {
    attr_set_visible_base(cv, destination(cv).attr_base);
    st.destinations.pop_back();
  }
  st.frames.pop_back();
}

ParagraphProperties& paragraph_properties(Conversion& cv) {
  auto& st = S(cv);
  return st.frames.empty() ? st.outside_groups : st.frames.back().properties;
}

void paragraph_reset(Conversion& cv) { paragraph_properties(cv) = ParagraphProperties{}; }

void paragraph_layout_reset(Conversion& cv) { S(cv).layout_started = false; }

void paragraph_layout_start(Conversion& cv) {
  auto& st = S(cv);
  if (st.layout_started || st.vocabulary.paragraphs || !tag_is_set(cv.output, tag_paragraph_layout_start)) return;
  st.layout_started = true;
  std::string layout = layout_text(cv, paragraph_properties(cv).layout);
  if (!layout.empty()) write_tag(cv.output, tag_paragraph_layout_start, {layout.c_str()});
}

void paragraph_set_alignment(Conversion& cv, Alignment alignment) { paragraph_properties(cv).alignment = alignment; }

void paragraph_content(Conversion& cv) {
  auto& st = S(cv);
  if (!st.vocabulary.active) return;
  Destination& d = destination(cv);
  if (d.open != BlockKind::none) return;
  int level = 0;
  ListItem item;
  const ParagraphProperties& p = paragraph_properties(cv);
  BlockKind kind = kind_of(cv, p, level, item);
  st.has_marker = false;
  const bool continues = continues_item(cv, d, p, kind);
  if (kind != BlockKind::item && !continues) close_open_lists(cv, d);
  if (kind == BlockKind::plain) {
    d.between = false;
    return;
  }
  suspend_attributes(cv);
  switch (kind) {
    case BlockKind::item:
      if (d.lists.empty() || !block_is_open(cv, d.lists_mark))
        d.lists_mark = open_block(cv, tag_count, tag_count);  // writes nothing: a mark
      begin_list_item(cv, d.lists, item);
      d.item_indent = p.layout.left;
      break;
    case BlockKind::heading: {
      if (st.last_heading_level > 0 && level > st.last_heading_level + 1) level = st.last_heading_level + 1;
      st.last_heading_level = level;
      for (int i = 0; i < level; ++i) write_tag(cv.output, tag_heading_level_mark);
      std::string number = std::to_string(level);
      if (tag_is_set(cv.output, tag_heading_layout_begin)) {
        std::string style = std::to_string(p.style);
        write_tag(cv.output, tag_heading_layout_begin, {number.c_str(), style.c_str(),
                                             alignment_name(p.alignment),
                                             layout_text(cv, p.layout).c_str()});
      } else {
        write_tag(cv.output, tag_heading_begin, {number.c_str(), alignment_name(p.alignment)});
      }
      break;
    }
    default: {
      d.in_cell = table_cell_open(cv) && st.vocabulary.cell_blocks;
      // Paragraphs in table cells with their own tags take their layout through their own.
      const Tag with_layout = d.in_cell ? tag_cell_layout_begin : tag_paragraph_layout_begin;
      // A paragraph that continues a list item is placed by its list, as the item is.
      std::string layout;
      if (tag_is_set(cv.output, with_layout))
        layout = continues ? layout_text_without_indents(cv, p.layout) : layout_text(cv, p.layout);
      if (!layout.empty())
        write_tag(cv.output, with_layout, {alignment_name(p.alignment), layout.c_str()});
      else
        write_tag(cv.output, d.in_cell ? tag_cell_block_begin : tag_paragraph_block_begin,
                  {alignment_name(p.alignment)});
      break;
    }
  }
  d.block_mark = open_block(cv, tag_count, tag_count);  // writes nothing: a mark
  d.open = kind;
  d.heading_level = level;
  d.between = false;
}

bool paragraph_end(Conversion& cv) {
  auto& st = S(cv);
  if (!st.vocabulary.active) return true;
  if (destination(cv).open != BlockKind::none) {
    st.has_marker = false;
    block_close(cv);
    return false;
  }
  int level = 0;
  ListItem item;
  BlockKind kind = kind_of(cv, paragraph_properties(cv), level, item);
  st.has_marker = false;
  if (kind == BlockKind::paragraph) write_empty_paragraph(cv, paragraph_properties(cv));
  return kind == BlockKind::plain;
}

void block_close(Conversion& cv) {
  auto& st = S(cv);
  st.layout_started = false;
  if (!st.vocabulary.active) return;
  Destination& d = destination(cv);
  if (d.open == BlockKind::none) return;
  close_block(cv, d.block_mark);
  suspend_attributes(cv);
  if (d.open == BlockKind::paragraph) {
    write_tag(cv.output, d.in_cell ? tag_cell_block_end : tag_paragraph_block_end);
  } else if (d.open == BlockKind::heading) {
    write_tag(cv.output, tag_heading_end, {std::to_string(d.heading_level).c_str()});
  }
  d.open = BlockKind::none;
  d.between = true;
}

void structure_close(Conversion& cv) {
  if (!S(cv).vocabulary.active) return;
  block_close(cv);
  close_open_lists(cv, destination(cv));
}

bool blocks_carry_alignment(Conversion& cv) { return S(cv).vocabulary.paragraphs; }

bool paragraph_drops_spaces(Conversion& cv, const char* text) {
  if (!S(cv).vocabulary.paragraphs || destination(cv).open != BlockKind::none) return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p != ' ') return false;
  return true;
}

bool structure_note_may_begin(Conversion& cv) { return !S(cv).frames.empty() && !S(cv).frames.back().note; }

namespace {

void begin_own_destination(Conversion& cv, bool furniture) {
  auto& st = S(cv);
  st.frames.back().note_destination = true;
  Destination note;
  note.furniture = furniture;
  note.between = st.vocabulary.paragraphs;
  note.attr_base = attr_set_visible_base(cv, attr_current_stack_start(cv));
  st.destinations.push_back(note);
}

}  // namespace

bool structure_furniture_begins(Conversion& cv) {
  auto& st = S(cv);
  if (st.frames.empty() || st.frames.back().note || st.frames.back().furniture) return false;
  st.frames.back().furniture = true;
  begin_own_destination(cv, true);
  paragraph_reset(cv);
  return true;
}

bool structure_shape_begins(Conversion& cv) {
  auto& st = S(cv);
  if (st.frames.empty() || st.frames.back().shape) return false;
  st.frames.back().shape = true;
  return true;
}

bool structure_note_begins(Conversion& cv, bool own_destination) {
  if (!structure_note_may_begin(cv)) return false;
  S(cv).frames.back().note = true;
  if (!own_destination) return true;
  begin_own_destination(cv, false);
  return true;
}

// ---------------------------------------------------------------- control words

MIVRA_HANDLER(handle_style) {
  if (has_param) paragraph_properties(cv).style = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_outlinelevel) {
  if (has_param) paragraph_properties(cv).outline_level = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_list_override) {
  if (has_param) paragraph_properties(cv).list_override = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_list_level) {
  if (has_param) paragraph_properties(cv).list_level = param;
  return HandlerResult::go_on;
}

// {\pn ...} describes the numbering of the paragraph that holds the group.
MIVRA_HANDLER(handle_pn) {
  if (S(cv).frames.size() >= 2) read_old_numbering(cv, w->next, S(cv).frames[S(cv).frames.size() - 2].properties.numbering);
  return HandlerResult::skip_rest;
}

// The number or bullet the document writes before a list item: left out when the list
// tags number the items themselves, and kept for an item whose list the tables lack.
MIVRA_HANDLER(handle_list_marker_text) {
  if (!S(cv).vocabulary.lists) return HandlerResult::go_on;
  S(cv).marker = read_marker_text(cv, w->next);
  S(cv).has_marker = true;
  return HandlerResult::skip_rest;
}

bool structure_in_note(Conversion& cv) { return S(cv).destinations.size() > 1; }

bool structure_follows_tables(Conversion& cv) {
  const auto& d = S(cv).destinations;
  return d.size() == 1 || d.back().furniture;
}

FileState* make_state_block() { return new BlockState(); }
