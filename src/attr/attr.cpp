// The group-scoped attribute stacks: one stack per group being walked, each
// recording the character formatting switched on in that group, so that the
// end tags come out properly nested.
#include "attr/attr.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

#include "convert/convert.h"
#include "driver/diag.h"
#include "driver/malloc.h"
#include "driver/options.h"
#include "personality/output.h"

namespace {

// Routes a container's storage through the memory accounting operations.
template <class T>
struct CountedAllocator {
  using value_type = T;
  CountedAllocator() = default;
  template <class U>
  CountedAllocator(const CountedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    void* block = mem_alloc(n * sizeof(T));
    if (block == nullptr) report_error("Out of memory");
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { mem_free(block); }
  template <class U>
  bool operator==(const CountedAllocator<U>&) const {
    return true;
  }
};

struct AttrEntry {
  char* param;  // private copy (mem_strdup), or nullptr
  AttrKind kind;
  bool shown;  // its begin tag is in the output and its end tag is still owed
};

// A stack costs only what it holds: entries grow on demand up to the capacity.
// The list of stacks is doubly linked so that closing the innermost is O(1).
struct AttrStack {
  std::vector<AttrEntry, CountedAllocator<AttrEntry>> entries;
  AttrStack* next = nullptr;  // the next inner level
  AttrStack* prev = nullptr;  // the enclosing level
  // Positions of the font entries, oldest first, and the nearest enclosing stack that
  // holds a font entry. Only the current stack ever changes, so the link stays true
  // while this stack is open and the font in effect is found in constant time.
  std::vector<std::uint32_t> font_positions;
  AttrStack* font_outer = nullptr;
};

AttrStack* first_attr_stack = nullptr;
AttrStack* current_attr_stack = nullptr;
// While set, attributes switched on are recorded but their begin tags wait for
// attr_show_hidden (between two paragraph blocks, where no span may stand).
bool deferring = false;
// The outermost stack that showing and hiding reach: a note's text starts afresh,
// without the attributes of the sentence that holds the note.
AttrStack* visible_base = nullptr;

// Leading decimal number of text (optional sign, then digits), saturating at
// the int range; no digits gives 0.
int parse_decimal_prefix(const char* text) {
  if (text == nullptr) return 0;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  long long value = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value >= limit) {
      value = limit;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

struct TagPair {
  Tag begin;
  Tag end;
  bool takes_param;  // the begin tag gets the parameter as its one argument
};

// The tag pair of a kind that writes plain tags; false for kinds that write
// nothing or are handled apart (font size, background).
bool plain_tags_of(int kind, TagPair* out) {
  if (is_underline_kind(kind)) {
    *out = kind == attr_double_underline
               ? TagPair{tag_dbl_underline_begin, tag_dbl_underline_end, false}
               : TagPair{tag_underline_begin, tag_underline_end, false};
    return true;
  }
  switch (kind) {
    case attr_bold: *out = {tag_bold_begin, tag_bold_end, false}; return true;
    case attr_italic: *out = {tag_italic_begin, tag_italic_end, false}; return true;
    case attr_font: *out = {tag_font_begin, tag_font_end, true}; return true;
    case attr_foreground:
      *out = {tag_foreground_begin, tag_foreground_end, true};
      return true;
    case attr_small_caps:
      *out = {tag_small_caps_begin, tag_small_caps_end, false};
      return true;
    case attr_shadow: *out = {tag_shadow_begin, tag_shadow_end, false}; return true;
    case attr_outline: *out = {tag_outline_begin, tag_outline_end, false}; return true;
    case attr_emboss: *out = {tag_emboss_begin, tag_emboss_end, false}; return true;
    case attr_engrave: *out = {tag_engrave_begin, tag_engrave_end, false}; return true;
    case attr_superscript:
      *out = {tag_superscript_begin, tag_superscript_end, false};
      return true;
    case attr_subscript:
      *out = {tag_subscript_begin, tag_subscript_end, false};
      return true;
    case attr_strikethrough:
      *out = {tag_strikethru_begin, tag_strikethru_end, false};
      return true;
    case attr_double_strikethrough:
      *out = {tag_dbl_strikethru_begin, tag_dbl_strikethru_end, false};
      return true;
    case attr_expand: *out = {tag_expand_begin, tag_expand_end, true}; return true;
    default: return false;
  }
}

void write_attribute(int kind, const char* param, bool begin) {
  if (kind == attr_font_size) {
    int size = parse_decimal_prefix(param);
    if (begin)
      write_fontsize_begin(current_personality, size);
    else
      write_fontsize_end(current_personality, size);
    return;
  }
  TagPair tags{};
  if (kind == attr_background) {
    if (opt_simple) return;
    tags = {tag_background_begin, tag_background_end, true};
  } else if (!plain_tags_of(kind, &tags)) {
    return;
  }
  if (!begin) {
    write_tag(tags.end);
  } else if (kind == attr_font && param != nullptr) {
    // A font name comes from the document: escape it for the output.
    write_tag(tags.begin, {mapped_text(param).c_str()});
  } else if (tags.takes_param) {
    write_tag(tags.begin, {param != nullptr ? param : ""});
  } else {
    write_tag(tags.begin);
  }
}

void remove_top(AttrStack* stack, bool write_end) {
  AttrEntry& top = stack->entries.back();
  if (top.kind == attr_font) stack->font_positions.pop_back();
  if (write_end && top.shown) write_attribute_end(top.kind, top.param);
  mem_free(top.param);
  stack->entries.pop_back();
}

void free_stack(AttrStack* stack) {
  for (AttrEntry& entry : stack->entries) mem_free(entry.param);
  stack->~AttrStack();
  mem_free(stack);
}

}  // namespace

void open_attr_stack() {
  void* block = mem_alloc(sizeof(AttrStack));
  if (block == nullptr) report_error("Out of memory");
  AttrStack* stack = new (block) AttrStack;
  if (current_attr_stack == nullptr) {
    first_attr_stack = stack;
  } else {
    current_attr_stack->next = stack;
    stack->prev = current_attr_stack;
    stack->font_outer = current_attr_stack->font_positions.empty()
                            ? current_attr_stack->font_outer
                            : current_attr_stack;
  }
  current_attr_stack = stack;
}

void close_attr_stack() {
  if (current_attr_stack == nullptr) {
    report_warning("no attr-stack to drop");
    return;
  }
  end_all_attributes();
  AttrStack* closed = current_attr_stack;
  current_attr_stack = closed->prev;
  if (current_attr_stack == nullptr)
    first_attr_stack = nullptr;
  else
    current_attr_stack->next = nullptr;
  free_stack(closed);
}

bool attr_stack_exists() { return current_attr_stack != nullptr; }

void push_attribute(AttrKind kind, const char* param) {
  if (current_attr_stack == nullptr) {
    report_warning("No stack to push attribute onto");
    return;
  }
  if (current_attr_stack->entries.size() >= static_cast<std::size_t>(ATTR_STACK_CAPACITY)) {
    std::fputs("Too many attributes!\n", stderr);
    return;
  }
  start_body();
  start_table_cell();
  // start_table_cell may restate attributes but never changes the stacks;
  // re-read the current stack all the same rather than hold on to it.
  AttrStack* stack = current_attr_stack;
  auto& entries = stack->entries;
  if (entries.size() == entries.capacity()) {
    std::size_t grown = entries.capacity() < 4 ? 4 : entries.capacity() * 2;
    if (grown > static_cast<std::size_t>(ATTR_STACK_CAPACITY)) grown = ATTR_STACK_CAPACITY;
    entries.reserve(grown);
  }
  if (kind == attr_font) stack->font_positions.push_back(static_cast<std::uint32_t>(entries.size()));
  entries.push_back({param != nullptr ? mem_strdup(param) : nullptr, kind, !deferring});
  if (!deferring) write_attribute_begin(kind, param);
}

int pop_attribute(AttrKind kind) {
  if (current_attr_stack == nullptr) {
    report_warning("no stack to pop attribute from");
    return 0;
  }
  if (current_attr_stack->entries.empty() || current_attr_stack->entries.back().kind != kind)
    return 0;
  remove_top(current_attr_stack, true);
  return 1;
}

void end_all_attributes() {
  if (current_attr_stack == nullptr) {
    report_warning("no stack to pop from");
    return;
  }
  while (!current_attr_stack->entries.empty()) remove_top(current_attr_stack, true);
}

void end_all_attributes_quietly() {
  if (current_attr_stack == nullptr) return;
  while (!current_attr_stack->entries.empty())
    pop_attribute(current_attr_stack->entries.back().kind);
}

void discard_all_attributes() {
  if (current_attr_stack == nullptr) {
    report_warning("no stack to drop all attributes from");
    return;
  }
  while (!current_attr_stack->entries.empty()) remove_top(current_attr_stack, false);
}

AttrKind top_attribute_kind() {
  if (current_attr_stack == nullptr) {
    report_warning("no stack to read attribute from");
    return attr_none;
  }
  if (current_attr_stack->entries.empty()) return attr_none;
  return current_attr_stack->entries.back().kind;
}

const char* find_attribute(AttrKind kind) {
  if (current_attr_stack == nullptr) {
    report_warning("No stack to get attribute from");
    return nullptr;
  }
  const auto& entries = current_attr_stack->entries;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->kind == kind) return it->param;
  return nullptr;
}

const char* find_font_in_effect() {
  AttrStack* stack = current_attr_stack;
  if (stack == nullptr) return nullptr;
  if (stack->font_positions.empty()) stack = stack->font_outer;
  if (stack == nullptr) return nullptr;
  return stack->entries[stack->font_positions.back()].param;
}

void restate_attributes() {
  if (current_attr_stack == nullptr) {
    report_warning("no stack to pop from");
    return;
  }
  if (deferring) return;  // they are begun again with the next block
  for (const AttrEntry& entry : current_attr_stack->entries)
    write_attribute_begin(entry.kind, entry.param);
}

void write_attribute_begin(int kind, const char* param) { write_attribute(kind, param, true); }

void write_attribute_end(int kind, const char* param) { write_attribute(kind, param, false); }

void attr_set_deferring(bool on) { deferring = on; }

void* attr_set_visible_base(void* base) {
  void* previous = visible_base;
  visible_base = static_cast<AttrStack*>(base);
  return previous;
}

void* attr_current_stack() { return current_attr_stack; }

void attr_hide_shown() {
  for (AttrStack* stack = current_attr_stack; stack != nullptr; stack = stack->prev) {
    for (auto it = stack->entries.rbegin(); it != stack->entries.rend(); ++it) {
      if (!it->shown) continue;
      write_attribute_end(it->kind, it->param);
      it->shown = false;
    }
    if (stack == visible_base) break;
  }
}

void attr_show_hidden() {
  AttrStack* stack = current_attr_stack;
  while (stack != nullptr && stack != visible_base && stack->prev != nullptr) stack = stack->prev;
  for (; stack != nullptr; stack = stack->next) {
    for (AttrEntry& entry : stack->entries) {
      if (entry.shown) continue;
      write_attribute_begin(entry.kind, entry.param);
      entry.shown = true;
    }
  }
}

void reset_attr_stacks() {
  while (current_attr_stack != nullptr) {
    AttrStack* closed = current_attr_stack;
    current_attr_stack = closed->prev;
    free_stack(closed);
  }
  first_attr_stack = nullptr;
  deferring = false;
  visible_base = nullptr;
}
