// Paragraphs as blocks. The paragraph properties follow the groups of the walk; a block
// opens at the first content of a paragraph, with the kind that its properties give, and
// closes at \par, at a cell, row, section or table boundary, at the end of the note that
// holds it, or at the end of the document. The end of an ordinary group closes nothing.
#include "convert/block.h"

#include <string>
#include <vector>

#include "convert/attr.h"
#include "convert/blocks.h"
#include "convert/convert.h"
#include "convert/footnote.h"
#include "convert/page_furniture.h"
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
};

struct GroupFrame {
  ParagraphProperties properties;
  bool note = false;              // the group holds a note's text
  bool note_destination = false;  // ... in a destination of its own
  bool furniture = false;         // the group holds a page header or footer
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

Destination& destination() { return destinations.back(); }

const char* alignment_name(Alignment alignment) {
  switch (alignment) {
    case align_right: return "right";
    case align_center: return "center";
    case align_justify: return "justify";
    default: return "left";
  }
}

int heading_level_of(const ParagraphProperties& p) {
  if (p.outline_level >= 0) return outline_heading_level(p.outline_level);
  return style_heading_level(p.style);
}

BlockKind kind_of(const ParagraphProperties& p, int& level, ListItem& item) {
  // A row of a held (pipe) table stands on one line: headings and list items in its cells,
  // whose tags begin and end lines, are written as the cells' plain paragraphs.
  if (pipe_table_cell_open())
    return vocabulary.paragraphs ? BlockKind::paragraph : BlockKind::plain;
  if (vocabulary.headings) {
    level = heading_level_of(p);
    if (level > 0) return BlockKind::heading;
  }
  if (vocabulary.lists && (p.list_override != no_list_override || p.numbering.active) &&
      resolve_list_item(p.list_override, p.list_level, p.numbering, has_marker ? &marker : nullptr,
                        item))
    return BlockKind::item;
  return vocabulary.paragraphs ? BlockKind::paragraph : BlockKind::plain;
}

void close_open_lists(Destination& d) {
  if (d.lists.empty()) return;
  close_block(d.lists_mark);
  suspend_attributes();
  close_lists(d.lists);
}

// A paragraph outside lists that stands indented under the list item before it (at its
// indent or deeper) continues that item, when the personality writes such paragraphs
// inside their items.
bool continues_item(const Destination& d, const ParagraphProperties& p, BlockKind kind) {
  return kind == BlockKind::paragraph && vocabulary.continuations && !d.lists.empty() &&
         block_is_open(d.lists_mark) && p.layout.left > 0 && p.layout.left >= d.item_indent &&
         !table_cell_open();
}

// A paragraph without content is a blank line in a word processor: written as one when
// the personality sets empty_paragraph, but not between list items (the list goes on),
// in a table row that stands on one line, nor in a page header or footer (whose blank
// lines are the page's margin).
void write_empty_paragraph(const ParagraphProperties& p) {
  if (!tag_is_set(tag_empty_paragraph) || page_furniture_open()) return;
  Destination& d = destination();
  if (!d.lists.empty() && block_is_open(d.lists_mark)) return;
  settle_table_structure();
  if (table_is_held() && table_cell_open()) return;
  suspend_attributes();
  write_tag(tag_empty_paragraph, {alignment_name(p.alignment)});
  d.between = true;
}

}  // namespace

void structure_begin_document() {
  vocabulary.paragraphs = tag_is_set(tag_paragraph_block_begin) || tag_is_set(tag_paragraph_block_end);
  layout_started = false;
  vocabulary.headings = tag_is_set(tag_heading_begin) || tag_is_set(tag_heading_end);
  vocabulary.lists = list_tags_set();
  vocabulary.cell_blocks = tag_is_set(tag_cell_block_begin) || tag_is_set(tag_cell_block_end);
  vocabulary.continuations = tag_is_set(tag_list_item_paragraphs);
  vocabulary.active = vocabulary.paragraphs || vocabulary.headings || vocabulary.lists;
  frames.clear();
  destinations.assign(1, Destination{});
  destination().between = vocabulary.paragraphs;
  outside_groups = ParagraphProperties{};
  has_marker = false;
  last_heading_level = 0;
  stylesheet_reset();
  lists_reset();
  notes_reset();
  markdown_reset();
}

void structure_end_document() {
  while (destinations.size() > 1) {
    structure_close();
    destinations.pop_back();
  }
  structure_close();
}

void structure_group_entered() {
  GroupFrame frame;
  frame.properties = frames.empty() ? outside_groups : frames.back().properties;
  frames.push_back(frame);
}

void structure_group_leaving() {
  if (frames.empty()) return;
  if (frames.back().note_destination && destinations.size() > 1) {
    structure_close();
    suspend_attributes();  // the note's formatting ends inside the note's tags
    if (frames.back().furniture) page_furniture_ends();
    attr_set_visible_base(destination().attr_base);
    destinations.pop_back();
  }
  if (frames.back().note) note_ends();
  frames.pop_back();
}

ParagraphProperties& paragraph_properties() {
  return frames.empty() ? outside_groups : frames.back().properties;
}

void paragraph_reset() { paragraph_properties() = ParagraphProperties{}; }

void paragraph_layout_reset() { layout_started = false; }

void paragraph_layout_start() {
  if (layout_started || vocabulary.paragraphs || !tag_is_set(tag_paragraph_layout_start)) return;
  layout_started = true;
  std::string layout = layout_text(paragraph_properties().layout);
  if (!layout.empty()) write_tag(tag_paragraph_layout_start, {layout.c_str()});
}

void paragraph_set_alignment(Alignment alignment) { paragraph_properties().alignment = alignment; }

void paragraph_content() {
  if (!vocabulary.active) return;
  Destination& d = destination();
  if (d.open != BlockKind::none) return;
  int level = 0;
  ListItem item;
  const ParagraphProperties& p = paragraph_properties();
  BlockKind kind = kind_of(p, level, item);
  has_marker = false;
  const bool continues = continues_item(d, p, kind);
  if (kind != BlockKind::item && !continues) close_open_lists(d);
  if (kind == BlockKind::plain) {
    d.between = false;
    return;
  }
  suspend_attributes();
  switch (kind) {
    case BlockKind::item:
      if (d.lists.empty() || !block_is_open(d.lists_mark))
        d.lists_mark = open_block(tag_count, tag_count);  // writes nothing: a mark
      begin_list_item(d.lists, item);
      d.item_indent = p.layout.left;
      break;
    case BlockKind::heading: {
      if (last_heading_level > 0 && level > last_heading_level + 1) level = last_heading_level + 1;
      last_heading_level = level;
      for (int i = 0; i < level; ++i) write_tag(tag_heading_level_mark);
      std::string number = std::to_string(level);
      if (tag_is_set(tag_heading_layout_begin)) {
        std::string style = std::to_string(p.style);
        write_tag(tag_heading_layout_begin, {number.c_str(), style.c_str(),
                                             alignment_name(p.alignment),
                                             layout_text(p.layout).c_str()});
      } else {
        write_tag(tag_heading_begin, {number.c_str(), alignment_name(p.alignment)});
      }
      break;
    }
    default: {
      d.in_cell = table_cell_open() && vocabulary.cell_blocks;
      // Paragraphs in table cells with their own tags take their layout through their own.
      const Tag with_layout = d.in_cell ? tag_cell_layout_begin : tag_paragraph_layout_begin;
      // A paragraph that continues a list item is placed by its list, as the item is.
      std::string layout;
      if (tag_is_set(with_layout))
        layout = continues ? layout_text_without_indents(p.layout) : layout_text(p.layout);
      if (!layout.empty())
        write_tag(with_layout, {alignment_name(p.alignment), layout.c_str()});
      else
        write_tag(d.in_cell ? tag_cell_block_begin : tag_paragraph_block_begin,
                  {alignment_name(p.alignment)});
      break;
    }
  }
  d.block_mark = open_block(tag_count, tag_count);  // writes nothing: a mark
  d.open = kind;
  d.heading_level = level;
  d.between = false;
}

bool paragraph_end() {
  if (!vocabulary.active) return true;
  if (destination().open != BlockKind::none) {
    has_marker = false;
    block_close();
    return false;
  }
  int level = 0;
  ListItem item;
  BlockKind kind = kind_of(paragraph_properties(), level, item);
  has_marker = false;
  if (kind == BlockKind::paragraph) write_empty_paragraph(paragraph_properties());
  return kind == BlockKind::plain;
}

void block_close() {
  layout_started = false;
  if (!vocabulary.active) return;
  Destination& d = destination();
  if (d.open == BlockKind::none) return;
  close_block(d.block_mark);
  suspend_attributes();
  if (d.open == BlockKind::paragraph) {
    write_tag(d.in_cell ? tag_cell_block_end : tag_paragraph_block_end);
  } else if (d.open == BlockKind::heading) {
    write_tag(tag_heading_end, {std::to_string(d.heading_level).c_str()});
  }
  d.open = BlockKind::none;
  d.between = true;
}

void structure_close() {
  if (!vocabulary.active) return;
  block_close();
  close_open_lists(destination());
}

bool blocks_carry_alignment() { return vocabulary.paragraphs; }

bool paragraph_drops_spaces(const char* text) {
  if (!vocabulary.paragraphs || destination().open != BlockKind::none) return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p != ' ') return false;
  return true;
}

bool structure_note_may_begin() { return !frames.empty() && !frames.back().note; }

namespace {

void begin_own_destination() {
  frames.back().note_destination = true;
  Destination note;
  note.between = vocabulary.paragraphs;
  note.attr_base = attr_set_visible_base(attr_current_stack_start());
  destinations.push_back(note);
}

}  // namespace

bool structure_furniture_begins() {
  if (frames.empty() || frames.back().note || frames.back().furniture) return false;
  frames.back().furniture = true;
  begin_own_destination();
  paragraph_reset();
  return true;
}

bool structure_note_begins(bool own_destination) {
  if (!structure_note_may_begin()) return false;
  frames.back().note = true;
  if (!own_destination) return true;
  begin_own_destination();
  return true;
}

// ---------------------------------------------------------------- control words

MIVRA_HANDLER(handle_style) {
  if (has_param) paragraph_properties().style = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_outlinelevel) {
  if (has_param) paragraph_properties().outline_level = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_list_override) {
  if (has_param) paragraph_properties().list_override = param;
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_list_level) {
  if (has_param) paragraph_properties().list_level = param;
  return HandlerResult::go_on;
}

// {\pn ...} describes the numbering of the paragraph that holds the group.
MIVRA_HANDLER(handle_pn) {
  if (frames.size() >= 2) read_old_numbering(w->next, frames[frames.size() - 2].properties.numbering);
  return HandlerResult::skip_rest;
}

// The number or bullet the document writes before a list item: left out when the list
// tags number the items themselves, and kept for an item whose list the tables lack.
MIVRA_HANDLER(handle_list_marker_text) {
  if (!vocabulary.lists) return HandlerResult::go_on;
  marker = read_marker_text(w->next);
  has_marker = true;
  return HandlerResult::skip_rest;
}

bool structure_in_note() { return destinations.size() > 1; }
