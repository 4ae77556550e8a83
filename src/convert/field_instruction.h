// Field instructions: their text, their parts, and what a hyperlink points to.
#pragma once

struct Conversion;

#include <string>
#include <vector>

struct Word;

// The text of a field instruction group: the text words of the group and of its nested
// groups (but for destinations, {\* ...}), joined in order. Control words are left out; the escaped characters \\, \{
// and \}, hexadecimal escapes and \uN give their characters (in UTF-8).
std::string instruction_text(Conversion& cv, const Word* first);

// One part of an instruction: a word, a quoted text (without its quotation marks), or a
// switch such as \l (is_switch set, text without the backslash).
struct FieldToken {
  std::string text;
  bool is_switch = false;
};

std::vector<FieldToken> split_instruction(const std::string& instruction);
// The field's kind: its first part in capitals ("HYPERLINK", "PAGE"; empty for none).
std::string field_kind(const std::vector<FieldToken>& tokens);
// Where a HYPERLINK instruction points: its address, with "#" and the \l location when
// one is given; empty when it names neither.
std::string hyperlink_target(const std::vector<FieldToken>& tokens);
