// Notes ({\footnote ...}). The mark \chftn is written as the note's number. With
// notes_begin set, each note's text is collected and written in a notes section at the end
// of the document; otherwise it stays where it stands, between note_begin and note_end.
#include "convert/footnote.h"

#include "convert/conversion.h"
#include "convert/walk.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "convert/attr.h"
#include "convert/block.h"
#include "convert/handlers.h"
#include "convert/link.h"
#include "convert/list_label.h"
#include "convert/number_format.h"
#include "convert/words.h"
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


bool is_endnote_group(const Word* footnote);

// How the document numbers one kind of note (\ftnnar ..., \ftnstartN), and the notes
// of that kind begun so far.
struct NoteNumbering {
  NumberStyle style = NumberStyle::decimal;
  std::int32_t start = 1;
  std::int32_t count = 0;
};

struct FootnoteState : FileState {
  static constexpr StateSlot slot = StateSlot::footnote;
  NoteState notes;
  NoteNumbering footnote_numbers;
  NoteNumbering endnote_numbers;
  std::vector<std::string> open_labels;  // the labels of the notes being written
};

FootnoteState& S(Conversion& cv) { return state_of<FootnoteState>(cv); }

// The label of the next note of the kind, or of the last one begun.
std::string note_label(const NoteNumbering& numbers, bool next) {
  std::int64_t n = std::int64_t{numbers.start} + numbers.count - (next ? 0 : 1);
  if (n > INT32_MAX) n = INT32_MAX;
  return format_number(n, numbers.style);
}

// The note group that follows a mark among the words after it, if any: whether it
// holds an endnote.
// The mark's note is looked for among the next few words of the mark's group and of the
// two groups around it ({\super\chftn}{\footnote ...}).
bool next_note_is_endnote(Conversion& cv) {
  for (std::size_t up = 0; up < 3; ++up) {
    int looked = 0;
    for (const Word* v = next_word_of_group(cv, up); v != nullptr && looked < 16; v = v->next, ++looked) {
      if (word_text(v) != nullptr || v->child == nullptr) continue;
      const Word* first = v->child;
      const char* s = word_text(first);
      if (s != nullptr && std::strcmp(s, "\\*") == 0) first = first->next;
      s = first != nullptr ? word_text(first) : nullptr;
      if (s != nullptr && std::strcmp(s, "\\footnote") == 0) return is_endnote_group(first);
    }
  }
  return false;
}

bool notes_at_end(Conversion& cv) { return tag_is_set(cv.output, tag_notes_begin); }

bool note_tags_set(Conversion& cv) {
  return notes_at_end(cv) || tag_is_set(cv.output, tag_note_begin) || tag_is_set(cv.output, tag_note_end) ||
         tag_is_set(cv.output, tag_note_reference) || tag_is_set(cv.output, tag_endnote_begin);
}

// An endnote: \ftnalt among the words of the note's group (after \footnote).
bool is_endnote_group(const Word* footnote) {
  for (const Word* v = footnote != nullptr ? static_cast<const Word*>(footnote->next) : nullptr; v != nullptr; v = v->next) {
    const char* s = word_text(v);
    if (s != nullptr && std::strcmp(s, "\\ftnalt") == 0) return true;
  }
  return false;
}

void write_label_tag(Conversion& cv, Tag tag, const std::string& label) {
  if (tag_is_set(cv.output, tag)) write_tag(cv.output, tag, {label_output_text(cv, label).c_str()});
}

void write_note_tag(Conversion& cv, Tag tag, std::int32_t number) {
  std::string text = std::to_string(number);
  const char* n = text.c_str();
  write_tag(cv.output, tag, {n, n, n, n});
}

}  // namespace

void notes_reset(Conversion& cv) {
  auto& st = S(cv);
  st.notes.started = 0;
  st.notes.open = 0;
  st.notes.endnotes.clear();
  st.notes.collected.clear();
  st.notes.diverted_from = nullptr;
  st.notes.inner.clear();
  st.notes.inner_diverted_from.clear();
  st.footnote_numbers = NoteNumbering{};
  st.endnote_numbers = NoteNumbering{};
  st.open_labels.clear();
}

void note_ends(Conversion& cv) {
  auto& st = S(cv);
  if (st.notes.open == 0) return;
  bool endnote = false;
  if (!st.notes.endnotes.empty() && static_cast<int>(st.notes.endnotes.size()) == st.notes.open) {
    endnote = st.notes.endnotes.back();
    st.notes.endnotes.pop_back();
  }
  write_tag(cv.output, endnote ? tag_endnote_end : tag_note_end);
  --st.notes.open;
  if (!notes_at_end(cv)) return;
  if (st.notes.open > 0 && !st.notes.inner_diverted_from.empty()) {
    out_divert(cv.output, st.notes.inner_diverted_from.back());
    st.notes.inner_diverted_from.pop_back();
  } else if (st.notes.open == 0) {
    out_divert(cv.output, st.notes.diverted_from);
    for (const std::string& text : st.notes.inner) st.notes.collected += text;
    st.notes.inner.clear();
  }
}

void write_notes(Conversion& cv) {
  auto& st = S(cv);
  if (st.notes.collected.empty()) return;
  write_tag(cv.output, tag_notes_begin);
  out_write_markup(cv.output, st.notes.collected.data(), st.notes.collected.size());
  write_tag(cv.output, tag_notes_end);
  st.notes.collected.clear();
}

MIVRA_HANDLER(handle_footnote) {
  bool as_note = note_tags_set(cv);
  if (!structure_note_may_begin(cv)) return HandlerResult::go_on;  // one note to a group
  // The note's tags stand outside the formatting of the sentence that holds the note
  // (often the superscript of its mark); that formatting begins again after the note.
  if (as_note) suspend_attributes(cv);
  structure_note_begins(cv, as_note);
  if (S(cv).notes.started < INT32_MAX) ++S(cv).notes.started;
  NoteNumbering& numbers = is_endnote_group(w) ? S(cv).endnote_numbers : S(cv).footnote_numbers;
  if (numbers.count < INT32_MAX) ++numbers.count;
  S(cv).open_labels.resize(static_cast<std::size_t>(S(cv).notes.open));
  S(cv).open_labels.push_back(note_label(numbers, false));
  if (S(cv).notes.open == 0 && notes_at_end(cv)) {
    start_body(cv);
    S(cv).notes.diverted_from = out_divert(cv.output, &S(cv).notes.collected);
  } else if (as_note && notes_at_end(cv)) {
    S(cv).notes.inner.emplace_back();
    S(cv).notes.inner_diverted_from.push_back(out_divert(cv.output, &S(cv).notes.inner.back()));
  }
  ++S(cv).notes.open;
  if (!as_note) return HandlerResult::go_on;
  paragraph_reset(cv);
  bool endnote = tag_is_set(cv.output, tag_endnote_begin) && is_endnote_group(w);
  S(cv).notes.endnotes.resize(static_cast<std::size_t>(S(cv).notes.open - 1), false);
  S(cv).notes.endnotes.push_back(endnote);
  write_note_tag(cv, endnote ? tag_endnote_begin : tag_note_begin, S(cv).notes.started);
  write_label_tag(cv, tag_note_label, S(cv).open_labels.back());
  return HandlerResult::go_on;
}

// The mark of a note: in the text, the number of the note that follows it; in the note,
// the note's own number, which the note tags show already when they are set.
MIVRA_HANDLER(handle_chftn) {
  bool in_note = S(cv).notes.open > 0;
  if (in_note && (tag_is_set(cv.output, tag_note_begin) || notes_at_end(cv))) return HandlerResult::go_on;
  std::int32_t number = in_note ? S(cv).notes.started : S(cv).notes.started + 1;
  std::string label;
  if (in_note && !S(cv).open_labels.empty())
    label = S(cv).open_labels.back();
  else
    label = note_label(next_note_is_endnote(cv) ? S(cv).endnote_numbers : S(cv).footnote_numbers, true);
  if (!in_note && tag_is_set(cv.output, tag_note_reference)) {
    settle_paragraph(cv);
    interrupt_links(cv);  // a reference is a link of its own in many formats
    // The reference tag makes the mark: not inside the superscript the document sets
    // its mark in.
    suspend_attributes(cv);
    write_note_tag(cv, tag_note_reference, number);
    write_label_tag(cv, tag_note_reference_label, label);
  } else {
    begin_content(cv);
    write_text(cv, label.c_str());
  }
  return HandlerResult::go_on;
}

// The numbering of footnotes and endnotes: \ftnnar, \ftnnalc, \ftnnauc, \ftnnrlc,
// \ftnnruc, \ftnnchi and the endnotes' \aftnn... (also as section words, \sftnn...),
// \ftnstartN and \aftnstartN.
MIVRA_HANDLER(handle_note_numbering) {
  ControlWordParts word;
  if (!split_control_word(word_text(w), word)) return HandlerResult::go_on;
  std::string name(word.name, word.name_length);
  if (name.rfind("s", 0) == 0) name.erase(0, 1);
  bool endnote = name.rfind("a", 0) == 0;
  if (endnote) name.erase(0, 1);
  NoteNumbering& numbers = endnote ? S(cv).endnote_numbers : S(cv).footnote_numbers;
  if (name == "ftnstart") {
    if (has_param) numbers.start = param;
  } else if (name == "ftnnar") {
    numbers.style = NumberStyle::decimal;
  } else if (name == "ftnnalc") {
    numbers.style = NumberStyle::lower_letter;
  } else if (name == "ftnnauc") {
    numbers.style = NumberStyle::upper_letter;
  } else if (name == "ftnnrlc") {
    numbers.style = NumberStyle::lower_roman;
  } else if (name == "ftnnruc") {
    numbers.style = NumberStyle::upper_roman;
  } else if (name == "ftnnchi") {
    numbers.style = NumberStyle::symbols;
  }
  return HandlerResult::go_on;
}

FileState* make_state_footnote() { return new FootnoteState(); }
