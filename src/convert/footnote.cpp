// Notes ({\footnote ...}). The mark \chftn is written as the note's number. With
// notes_begin set, each note's text is collected and written in a notes section at the end
// of the document; otherwise it stays where it stands, between note_begin and note_end.
#include "convert/footnote.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "attr/attr.h"
#include "convert/block.h"
#include "convert/convert.h"
#include "convert/handlers.h"
#include "convert/link.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

struct NoteState {
  std::int32_t started = 0;   // notes begun so far; the last one is the current note
  int open = 0;               // notes being written (a note inside a note is hostile, not lost)
  std::vector<bool> endnotes;  // for each note being written whose tags were written: an endnote
  std::string collected;      // the notes section's text
  std::string* diverted_from = nullptr;
  // Notes inside notes, in the notes section: each is written after the outermost note
  // that holds it, so that no note's tags stand inside another's.
  std::deque<std::string> inner;
  std::vector<std::string*> inner_diverted_from;
};

NoteState notes;

bool notes_at_end() { return tag_is_set(tag_notes_begin); }

bool note_tags_set() {
  return notes_at_end() || tag_is_set(tag_note_begin) || tag_is_set(tag_note_end) ||
         tag_is_set(tag_note_reference) || tag_is_set(tag_endnote_begin);
}

// An endnote: \ftnalt among the words of the note's group (after \footnote).
bool is_endnote(const Word* footnote) {
  for (const Word* v = footnote != nullptr ? footnote->next : nullptr; v != nullptr; v = v->next) {
    const char* s = word_text(v);
    if (s != nullptr && std::strcmp(s, "\\ftnalt") == 0) return true;
  }
  return false;
}

void write_note_tag(Tag tag, std::int32_t number) {
  std::string text = std::to_string(number);
  const char* n = text.c_str();
  write_tag(tag, {n, n, n, n});
}

}  // namespace

void notes_reset() {
  notes.started = 0;
  notes.open = 0;
  notes.endnotes.clear();
  notes.collected.clear();
  notes.diverted_from = nullptr;
  notes.inner.clear();
  notes.inner_diverted_from.clear();
}

void note_ends() {
  if (notes.open == 0) return;
  bool endnote = false;
  if (!notes.endnotes.empty() && static_cast<int>(notes.endnotes.size()) == notes.open) {
    endnote = notes.endnotes.back();
    notes.endnotes.pop_back();
  }
  write_tag(endnote ? tag_endnote_end : tag_note_end);
  --notes.open;
  if (!notes_at_end()) return;
  if (notes.open > 0 && !notes.inner_diverted_from.empty()) {
    out_divert(notes.inner_diverted_from.back());
    notes.inner_diverted_from.pop_back();
  } else if (notes.open == 0) {
    out_divert(notes.diverted_from);
    for (const std::string& text : notes.inner) notes.collected += text;
    notes.inner.clear();
  }
}

void write_notes() {
  if (notes.collected.empty()) return;
  write_tag(tag_notes_begin);
  out_write_markup(notes.collected.data(), notes.collected.size());
  write_tag(tag_notes_end);
  notes.collected.clear();
}

MIVRA_HANDLER(handle_footnote) {
  bool as_note = note_tags_set();
  if (!structure_note_may_begin()) return HandlerResult::go_on;  // one note to a group
  // The note's tags stand outside the formatting of the sentence that holds the note
  // (often the superscript of its mark); that formatting begins again after the note.
  if (as_note) suspend_attributes();
  structure_note_begins(as_note);
  if (notes.started < INT32_MAX) ++notes.started;
  if (notes.open == 0 && notes_at_end()) {
    start_body();
    notes.diverted_from = out_divert(&notes.collected);
  } else if (as_note && notes_at_end()) {
    notes.inner.emplace_back();
    notes.inner_diverted_from.push_back(out_divert(&notes.inner.back()));
  }
  ++notes.open;
  if (!as_note) return HandlerResult::go_on;
  paragraph_reset();
  bool endnote = tag_is_set(tag_endnote_begin) && is_endnote(w);
  notes.endnotes.resize(static_cast<std::size_t>(notes.open - 1), false);
  notes.endnotes.push_back(endnote);
  write_note_tag(endnote ? tag_endnote_begin : tag_note_begin, notes.started);
  return HandlerResult::go_on;
}

// The mark of a note: in the text, the number of the note that follows it; in the note,
// the note's own number, which the note tags show already when they are set.
MIVRA_HANDLER(handle_chftn) {
  bool in_note = notes.open > 0;
  if (in_note && (tag_is_set(tag_note_begin) || notes_at_end())) return HandlerResult::go_on;
  std::int32_t number = in_note ? notes.started : notes.started + 1;
  if (!in_note && tag_is_set(tag_note_reference)) {
    settle_paragraph();
    interrupt_links();  // a reference is a link of its own in many formats
    // The reference tag makes the mark: not inside the superscript the document sets
    // its mark in.
    suspend_attributes();
    write_note_tag(tag_note_reference, number);
  } else {
    begin_content();
    write_text(std::to_string(number).c_str());
  }
  return HandlerResult::go_on;
}
