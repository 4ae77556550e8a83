// Hidden text (\v): what a group under it leaves out of the output.
#pragma once

struct Conversion;

// How a control word reached under hidden text is treated.
enum class HiddenWord : int {
  kept,        // converted as usual: formatting, paragraph and table structure
  dropped,     // a character or mark of the text: nothing is written
  group_gone,  // content of its own (picture, note): the rest of its group is left out
};

// Whether the control word n (without its backslash) switches hidden text: \v turns it
// on, \v0 off. Sets `on` for such a word.
bool hidden_switch_word(const char* n, bool& on);

// The treatment of control word n in hidden text.
HiddenWord hidden_word_kind(const char* n);
