// Shape properties: the pictures a shape holds.
#include <cstring>

#include "convert/handlers.h"
#include "reader/word.h"

namespace {

bool text_is(const Word* w, const char* text) {
  const char* s = word_text(w);
  return s != nullptr && std::strcmp(s, text) == 0;
}

bool is_blank(const char* s) {
  for (; *s != '\0'; ++s)
    if (*s != ' ' && *s != '\t') return false;
  return true;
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

}  // namespace

// A shape property, {\sp{\sn name}{\sv value}}: a value that is a picture (the picture of
// a picture shape, pib; a picture fill, fillBlip; and the like) is content, written like
// any picture; the other values are settings, not text. The shape's result, \shprslt,
// which repeats the picture for readers without shapes, is skipped.
MIVRA_HANDLER(handle_shape_property) {
  return value_is_picture(property_value(w)) ? HandlerResult::go_on : HandlerResult::skip_rest;
}
