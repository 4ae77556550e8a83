// Notes: the mark of a note gets its number, and the note's text is written as a note.
#pragma once

struct Conversion;

void notes_reset(Conversion& cv);
// The group that holds a note's text has ended.
void note_ends(Conversion& cv);
// Writes the notes section, when the personality collects the notes at the end.
void write_notes(Conversion& cv);
