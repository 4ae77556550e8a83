// Paragraphs as blocks: each paragraph is written as one paragraph, heading or list item,
// opened at its first content and closed at the paragraph's end.
#pragma once

struct Conversion;

#include <cstdint>

#include "convert/handler.h"
#include "convert/layout.h"
#include "convert/list.h"

// The paragraph properties in effect in a group: set by control words, reset by \pard,
// and restored at the end of the group.
struct ParagraphProperties {
  std::int32_t style = 0;
  std::int32_t outline_level = -1;  // none
  std::int32_t list_override = no_list_override;  // \lsN
  std::int32_t list_level = 0;      // \ilvlN
  OldNumbering numbering;
  Alignment alignment = align_left;
  ParagraphLayout layout;
};

// A conversion's start and end (the end closes what is open).
void structure_begin_document(Conversion& cv);
void structure_end_document(Conversion& cv);

// The walk enters and leaves groups. Leaving, before the group's attributes end: the
// structure of a note's or page header's own text closes (the walk then ends the header
// and the note, in that order, before structure_group_left).
struct GroupLeaving {
  bool destination = false;  // the group held the text of a note or header of its own
  bool furniture = false;    // ... of a page header or footer
  bool note = false;         // the group held a note
  bool shape = false;        // the group held a shape
};
void structure_group_entered(Conversion& cv);
GroupLeaving structure_group_leaving(Conversion& cv);
void structure_group_left(Conversion& cv, const GroupLeaving& leaving);

ParagraphProperties& paragraph_properties(Conversion& cv);
void paragraph_reset(Conversion& cv);  // \pard
void paragraph_set_alignment(Conversion& cv, Alignment alignment);

// Before anything of the paragraph is written: opens its block.
void paragraph_content(Conversion& cv);
// Before the first content of a paragraph, after its alignment, in personalities without
// paragraph blocks: writes paragraph_layout_start with the paragraph's layout, once.
void paragraph_layout_start(Conversion& cv);
// The paragraph has ended (after its end is written): the next one writes its layout.
void paragraph_layout_reset(Conversion& cv);
// At \par: closes the paragraph. True when the paragraph is written as before, ended
// by a line break.
bool paragraph_end(Conversion& cv);
// Ends the open block (a page break, a cell end).
void block_close(Conversion& cv);
// Ends the open block and the open lists (section and table boundaries).
void structure_close(Conversion& cv);
// The block tags carry the alignment: the alignment tags are not written.
bool blocks_carry_alignment(Conversion& cv);
// A text of spaces alone opens no block: true when it is to be dropped.
bool paragraph_drops_spaces(Conversion& cv, const char* text);

// The group being walked holds a note's text; with own_destination its blocks and lists
// are the note's own, apart from those of the text around it.
// False when the group holds a note already.
bool structure_note_begins(Conversion& cv, bool own_destination);
// False when the group being walked holds a note already.
bool structure_note_may_begin(Conversion& cv);
// The group being walked holds a page header or footer, written apart from the text
// around it (its own blocks and lists; page_furniture_ends when the group ends).
// False when the group holds a note or one already.
bool structure_furniture_begins(Conversion& cv);
// The group being walked holds a shape (shape_ends when the group ends). False when it
// holds one already.
bool structure_shape_begins(Conversion& cv);
// The walk is in a note, page header or footer written apart from the text around it
// (a note's tables are not followed: their cells stay text of the note).
bool structure_in_note(Conversion& cv);
// Table paragraphs, cells and rows make tables here: in the main text, or in a page
// header or footer (but not in a note, nor in a note in a header).
bool structure_follows_tables(Conversion& cv);
