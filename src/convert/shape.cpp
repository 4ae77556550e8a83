// Shapes: the pictures a shape holds, and its result for readers without shapes.
#include "convert/shape.h"

#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/block.h"
#include "convert/handlers.h"

#include "convert/conversion.h"
#include "personality/output.h"
#include "reader/word.h"

namespace {

struct ShapeState : FileState {
  static constexpr StateSlot slot = StateSlot::shape;
  // The \shprslt words of shapes that hold neither a picture nor text of their own: their
  // result is the only form of the shape, and it is read.
  std::unordered_set<const Word*> results_to_read;
  // For each open shape, innermost last: the pictures it showed (digest, length).
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> shown;
};

ShapeState& S(Conversion& cv) { return state_of<ShapeState>(cv); }

bool text_is(const Word* w, const char* text) {
  const char* s = word_text(w);
  return s != nullptr && std::strcmp(s, text) == 0;
}

bool is_blank(const char* s) {
  for (; *s != '\0'; ++s)
    if (*s != ' ' && *s != '\t') return false;
  return true;
}

// The first word of a group after an optional \*.
const Word* group_head(const Word* group) {
  const Word* first = group->child;
  if (first != nullptr && text_is(first, "\\*")) first = first->next;
  return first;
}

// The words of a property's value group {\sv ...} among the groups after \sp; nullptr
// when there is none.
const Word* property_value(const Word* sp) {
  for (const Word* v = sp->next; v != nullptr; v = v->next)
    if (v->child != nullptr && text_is(v->child, "\\sv")) return v->child->next;
  return nullptr;
}

// A value that is a picture: its first group, after blanks only, begins with \pict.
bool value_is_picture(const Word* first) {
  for (const Word* v = first; v != nullptr; v = v->next) {
    if (v->child != nullptr) return text_is(v->child, "\\pict");
    const char* s = word_text(v);
    if (s == nullptr || !is_blank(s)) return false;
  }
  return false;
}

// The shape's instance holds content of its own: a picture property, a text (\shptxt) or
// shapes of a group. Only the instance's own groups are looked at.
bool instance_has_content(const Word* instance) {
  for (const Word* v = instance; v != nullptr; v = v->next) {
    if (v->child == nullptr) continue;
    const Word* head = group_head(v);
    if (head == nullptr) continue;
    if (text_is(head, "\\shptxt") || text_is(head, "\\shp") || text_is(head, "\\shpgrp"))
      return true;
    if (text_is(head, "\\sp") && value_is_picture(property_value(head))) return true;
  }
  return false;
}

// Looks at the groups after \shp or \shpgrp: the result of a shape whose instance holds
// nothing of its own is to be read.
void note_shape(Conversion& cv, const Word* w) {
  const Word* instance = nullptr;
  const Word* result = nullptr;
  for (const Word* v = w != nullptr ? static_cast<const Word*>(w->next) : nullptr; v != nullptr; v = v->next) {
    if (v->child == nullptr) continue;
    const Word* head = group_head(v);
    if (head == nullptr) continue;
    if (text_is(head, "\\shpinst"))
      instance = head->next;
    else if (text_is(v->child, "\\shprslt"))
      result = v->child;
  }
  if (result != nullptr && !instance_has_content(instance)) S(cv).results_to_read.insert(result);
}

// The group being walked holds a shape: its end is the shape's.
void shape_begins(Conversion& cv, const Word* w) {
  note_shape(cv, w);
  if (!structure_shape_begins(cv)) return;
  S(cv).shown.emplace_back();
}

}  // namespace

void shape_ends(Conversion& cv) {
  auto& st = S(cv);
  if (!st.shown.empty()) st.shown.pop_back();
}

bool shape_picture_shown_before(Conversion& cv, std::uint64_t digest, std::uint64_t length) {
  auto& st = S(cv);
  if (st.shown.empty()) return false;
  auto& shown = st.shown.back();
  const std::pair<std::uint64_t, std::uint64_t> picture{digest, length};
  for (const auto& p : shown)
    if (p == picture) return true;
  if (shown.size() < 64) shown.push_back(picture);
  return false;
}

void shape_reset(Conversion& cv) {
  auto& st = S(cv);
  st.results_to_read.clear();
  st.shown.clear();
}

MIVRA_HANDLER(handle_shape) {
  shape_begins(cv, w);
  write_comment(cv.output, "Drawn Shape (ignored--not implemented yet)");
  return HandlerResult::go_on;
}

MIVRA_HANDLER(handle_shape_group) {
  shape_begins(cv, w);
  return HandlerResult::go_on;
}

// \shprslt repeats the shape for readers without shapes (its picture, its text box): it
// is skipped, but for a shape that holds nothing of its own.
MIVRA_HANDLER(handle_shape_result) {
  auto& results = S(cv).results_to_read;
  auto found = results.find(w);
  if (found == results.end()) return HandlerResult::skip_rest;
  results.erase(found);
  return HandlerResult::go_on;
}

// A shape property, {\sp{\sn name}{\sv value}}: a value that is a picture (the picture of
// a picture shape, pib; a picture fill, fillBlip; and the like) is content, written like
// any picture; the other values are settings, not text.
MIVRA_HANDLER(handle_shape_property) {
  return value_is_picture(property_value(w)) ? HandlerResult::go_on : HandlerResult::skip_rest;
}

FileState* make_state_shape() { return new ShapeState(); }
