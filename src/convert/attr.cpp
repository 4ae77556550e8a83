// The group-scoped attribute stacks: one stack per group being walked, each
// recording the character formatting switched on in that group, and the writing of
// their tags so that begins and ends nest with each other and with the blocks.
#include "convert/attr.h"

#include "convert/conversion.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/diag.h"
#include "support/malloc.h"
#include "convert/options.h"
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
  bool written;  // its begin tag is in the output and its end tag is not
  bool dead;     // ended for good; dropped when the entries above it are gone
  std::uint32_t hidden_by;  // 0, or the group level that ended it until that group ends
};

template <class T>
using CountedVector = std::vector<T, CountedAllocator<T>>;

struct HiddenEntry {
  std::uint32_t position;
  std::uint32_t level;
};

struct AttrState : FileState {
  static constexpr StateSlot slot = StateSlot::attr;
  ~AttrState() override {
    for (AttrEntry& e : entries) mem_free(e.param);
  }
  // All stacks lie in one vector, outermost group first; each open group's stack starts at
  // its entry of stack_starts. The entries begun in the output are exactly the visible
  // entries below first_unwritten (visible: neither dead nor hidden).
  CountedVector<AttrEntry> entries;
  CountedVector<std::uint32_t> stack_starts;
  CountedVector<std::uint32_t> font_positions;  // the font entries, oldest first
  CountedVector<HiddenEntry> hidden_entries;    // in the order they were hidden
  std::size_t first_unwritten = 0;
  // Entries below the visible base belong to the text around a note: while the note is
  // written they are neither begun, ended nor switched off. first_unwritten holds only
  // while the base is 0.
  std::size_t visible_base = 0;
  // An entry has been switched off in the current stack since it was last compacted: a full
  // stack may have room again.
  bool stack_has_dead = false;
  std::uint32_t visible_count[32];  // visible entries of each kind
  // Entries begun in the output and not ended: held to attributes_depth_limit when the
  // personality sets it (an output whose formats are groups of a limited depth).
  std::size_t written_count = 0;
};

AttrState& S(Conversion& cv) { return state_of<AttrState>(cv); }

// The most attributes begun at once, or 0 for no limit.
std::size_t depth_limit(Conversion& cv) {
  const char* text = cv.personality->tags[tag_attributes_depth_limit];
  if (text == nullptr) return 0;
  long value = std::strtol(text, nullptr, 10);
  return value > 0 ? static_cast<std::size_t>(value) : 0;
}

bool is_visible(const AttrEntry& e) { return !e.dead && e.hidden_by == 0; }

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


void write_attribute(Conversion& cv, int kind, const char* param, bool begin) {
  if (kind == attr_font_size) {
    int size = parse_decimal_prefix(param);
    if (begin)
      write_fontsize_begin(cv.output, cv.personality, size);
    else
      write_fontsize_end(cv.output, cv.personality, size);
    return;
  }
  TagPair tags{};
  if (kind == attr_background) {
    if (cv.opt.simple) return;
    tags = {tag_background_begin, tag_background_end, true};
  } else if (!plain_tags_of(kind, &tags)) {
    return;
  }
  if (kind == attr_font) {
    // A font without a name has nothing to say: no tags at all. The generic family
    // follows the name when the personality takes it.
    const char* text = param != nullptr ? param : "";
    const char* separator = std::strchr(text, font_family_separator);
    std::string name = printable_font_name(
        separator != nullptr ? std::string(text, separator).c_str() : text);
    if (name.empty()) return;
    if (!begin)
      write_tag(cv.output, tags.end);
    else if (separator != nullptr)  // a font name comes from the document: escape it
      write_tag(cv.output, tag_font_family_begin, {mapped_text(cv.output, name.c_str()).c_str(), separator + 1});
    else
      write_tag(cv.output, tags.begin, {mapped_text(cv.output, name.c_str()).c_str()});
    return;
  }
  if (!begin) {
    write_tag(cv.output, tags.end);
  } else if (tags.takes_param) {
    write_tag(cv.output, tags.begin, {param != nullptr ? param : ""});
  } else {
    write_tag(cv.output, tags.begin);
  }
}


void write_entry(Conversion& cv, AttrEntry& e, bool begin) {
  auto& st = S(cv);
  if (begin)
    write_attribute_begin(cv, e.kind, e.param);
  else
    write_attribute_end(cv, e.kind, e.param);
  if (e.written != begin) st.written_count = begin ? st.written_count + 1 : st.written_count - 1;
  e.written = begin;
}

// Ends every begun entry from position on, innermost first. With attributes_reset set
// in the personality, one reset ends them all and the begun entries below are begun again.
void end_written_from(Conversion& cv, std::size_t position) {
  auto& st = S(cv);
  if (position < st.visible_base) position = st.visible_base;
  if (st.visible_base != 0 || position < st.first_unwritten) {
    if (tag_is_set(cv.output, tag_attributes_reset)) {
      bool any = false;
      for (std::size_t i = position; i < st.entries.size(); ++i) {
        any = any || st.entries[i].written;
        if (st.entries[i].written) --st.written_count;
        st.entries[i].written = false;
      }
      if (any) {
        write_tag(cv.output, tag_attributes_reset);
        for (std::size_t i = st.visible_base; i < position; ++i)
          if (st.entries[i].written) write_entry(cv, st.entries[i], true);
      }
    } else {
      for (std::size_t i = st.entries.size(); i-- > position;)
        if (st.entries[i].written) write_entry(cv, st.entries[i], false);
    }
    if (st.visible_base == 0) st.first_unwritten = position;
  }
}

std::size_t current_start(Conversion& cv) { return S(cv).stack_starts.empty() ? 0 : S(cv).stack_starts.back(); }

void count_visible(Conversion& cv, const AttrEntry& e, int change) {
  if (is_visible(e)) S(cv).visible_count[e.kind & 31] += static_cast<std::uint32_t>(change);
}

// Drops the entries from position on (already ended in the output).
void drop_from(Conversion& cv, std::size_t position) {
  auto& st = S(cv);
  for (std::size_t i = position; i < st.entries.size(); ++i) {
    count_visible(cv, st.entries[i], -1);
    if (st.entries[i].written) --st.written_count;
    mem_free(st.entries[i].param);
  }
  st.entries.resize(position);
  while (!st.font_positions.empty() && st.font_positions.back() >= position) st.font_positions.pop_back();
  if (st.first_unwritten > position) st.first_unwritten = position;
}

// Drops the dead entries of the current stack. Only that stack holds dead entries, and
// no hidden entry lies in it (entries are hidden by inner groups, all closed by now).
void compact_current_stack(Conversion& cv) {
  auto& st = S(cv);
  std::size_t start = current_start(cv);
  std::size_t kept = start;
  std::size_t new_first_unwritten = st.first_unwritten;
  for (std::size_t i = start; i < st.entries.size(); ++i) {
    if (st.entries[i].dead) {
      if (st.entries[i].written) --st.written_count;
      if (i < st.first_unwritten) --new_first_unwritten;
      continue;
    }
    st.entries[kept++] = st.entries[i];
  }
  st.entries.resize(kept);
  st.first_unwritten = new_first_unwritten;
  while (!st.font_positions.empty() && st.font_positions.back() >= start) st.font_positions.pop_back();
  for (std::size_t i = start; i < kept; ++i)
    if (st.entries[i].kind == attr_font) st.font_positions.push_back(static_cast<std::uint32_t>(i));
}

}  // namespace

void open_attr_stack(Conversion& cv) {
  auto& st = S(cv);
  st.stack_starts.push_back(static_cast<std::uint32_t>(st.entries.size()));
  st.stack_has_dead = false;
}

void close_attr_stack(Conversion& cv) {
  auto& st = S(cv);
  if (st.stack_starts.empty()) {
    report_warning(cv.messages, "no attr-stack to drop");
    return;
  }
  end_all_attributes(cv);
  const auto level = static_cast<std::uint32_t>(st.stack_starts.size());
  st.stack_starts.pop_back();
  st.stack_has_dead = true;  // the enclosing stack may hold switched-off entries
  // What this group ended in enclosing groups is in effect again, from the next text on.
  while (!st.hidden_entries.empty() && st.hidden_entries.back().level == level) {
    std::uint32_t position = st.hidden_entries.back().position;
    st.hidden_entries.pop_back();
    end_written_from(cv, position);
    st.entries[position].hidden_by = 0;
    count_visible(cv, st.entries[position], +1);
  }
}

bool attr_stack_exists(Conversion& cv) { return !S(cv).stack_starts.empty(); }

void push_attribute(Conversion& cv, AttrKind kind, const char* param) {
  auto& st = S(cv);
  if (st.stack_starts.empty()) {
    report_warning(cv.messages, "No stack to push attribute onto");
    return;
  }
  if (st.entries.size() - current_start(cv) >= static_cast<std::size_t>(ATTR_STACK_CAPACITY)) {
    if (st.stack_has_dead) compact_current_stack(cv);
    st.stack_has_dead = false;
    if (st.entries.size() - current_start(cv) >= static_cast<std::size_t>(ATTR_STACK_CAPACITY)) {
      report_note(cv.messages, "Too many attributes!");
      return;
    }
  }
  if (kind == attr_font) st.font_positions.push_back(static_cast<std::uint32_t>(st.entries.size()));
  st.entries.push_back({param != nullptr ? mem_strdup(param) : nullptr, kind, false, false, 0});
  count_visible(cv, st.entries.back(), +1);
}

int pop_attribute(Conversion& cv, AttrKind kind) {
  auto& st = S(cv);
  if (st.stack_starts.empty()) {
    report_warning(cv.messages, "no stack to pop attribute from");
    return 0;
  }
  if (st.visible_count[kind & 31] == 0) return 0;
  for (std::size_t i = st.entries.size(); i-- > st.visible_base;) {
    AttrEntry& e = st.entries[i];
    if (e.kind != kind || !is_visible(e)) continue;
    end_written_from(cv, i);
    count_visible(cv, e, -1);
    if (i >= current_start(cv)) {
      e.dead = true;
      st.stack_has_dead = true;
      mem_free(e.param);
      e.param = nullptr;
      std::size_t top = st.entries.size();
      while (top > current_start(cv) && st.entries[top - 1].dead) --top;
      if (top < st.entries.size()) drop_from(cv, top);
    } else {
      e.hidden_by = static_cast<std::uint32_t>(st.stack_starts.size());
      st.hidden_entries.push_back({static_cast<std::uint32_t>(i), e.hidden_by});
    }
    return 1;
  }
  return 0;
}

void end_all_attributes(Conversion& cv) {
  if (S(cv).stack_starts.empty()) {
    report_warning(cv.messages, "no stack to pop from");
    return;
  }
  end_written_from(cv, current_start(cv));
  drop_from(cv, current_start(cv));
}

AttrKind top_attribute_kind(Conversion& cv) {
  auto& st = S(cv);
  if (st.stack_starts.empty()) {
    report_warning(cv.messages, "no stack to read attribute from");
    return attr_none;
  }
  for (std::size_t i = st.entries.size(); i-- > current_start(cv);)
    if (is_visible(st.entries[i])) return st.entries[i].kind;
  return attr_none;
}

// Font names go between quotes in some outputs: characters that could end the quoted
// text and control characters are left out.
std::string printable_font_name(const char* name) {
  std::string kept;
  for (const char* p = name; *p != '\0'; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f || c == '\'' || c == '"' || c == '\\') continue;
    kept += static_cast<char>(c);
  }
  std::size_t first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return kept.substr(first, kept.find_last_not_of(' ') - first + 1);
}

const char* find_attribute(Conversion& cv, AttrKind kind) {
  auto& st = S(cv);
  if (st.stack_starts.empty()) {
    report_warning(cv.messages, "No stack to get attribute from");
    return nullptr;
  }
  for (std::size_t i = st.entries.size(); i-- > current_start(cv);)
    if (st.entries[i].kind == kind && is_visible(st.entries[i])) return st.entries[i].param;
  return nullptr;
}

bool attribute_in_effect(Conversion& cv, AttrKind kind) { return S(cv).visible_count[kind & 31] > 0; }

const char* find_font_in_effect(Conversion& cv) {
  auto& st = S(cv);
  for (std::size_t i = st.font_positions.size(); i-- > 0;) {
    const AttrEntry& e = st.entries[st.font_positions[i]];
    if (!e.dead) return e.param;
  }
  return nullptr;
}

void suspend_attributes(Conversion& cv) { end_written_from(cv, 0); }

void resume_attributes(Conversion& cv) {
  auto& st = S(cv);
  // Past the depth limit an attribute is not begun (nor ended): its text stays plain.
  std::size_t limit = depth_limit(cv);
  for (std::size_t i = st.visible_base != 0 ? st.visible_base : st.first_unwritten; i < st.entries.size(); ++i)
    if (is_visible(st.entries[i]) && !st.entries[i].written && (limit == 0 || st.written_count < limit))
      write_entry(cv, st.entries[i], true);
  if (st.visible_base == 0) st.first_unwritten = st.entries.size();
}

std::size_t attr_current_stack_start(Conversion& cv) { return current_start(cv); }

std::size_t attr_set_visible_base(Conversion& cv, std::size_t base) {
  auto& st = S(cv);
  std::size_t previous = st.visible_base;
  st.visible_base = base;
  if (base == 0 && previous != 0) {
    // Back in the text around the note: what the note began is ended by now.
    st.first_unwritten = st.entries.size();
    while (st.first_unwritten > 0 && !st.entries[st.first_unwritten - 1].written) --st.first_unwritten;
  }
  return previous;
}

void write_attribute_begin(Conversion& cv, int kind, const char* param) { write_attribute(cv, kind, param, true); }

void write_attribute_end(Conversion& cv, int kind, const char* param) { write_attribute(cv, kind, param, false); }

void reset_attr_stacks(Conversion& cv) {
  auto& st = S(cv);
  for (AttrEntry& e : st.entries) mem_free(e.param);
  st.entries = {};
  st.stack_starts = {};
  st.font_positions = {};
  st.hidden_entries = {};
  st.first_unwritten = 0;
  st.written_count = 0;
  st.visible_base = 0;
  st.stack_has_dead = false;
  for (std::uint32_t& n : st.visible_count) n = 0;
}

FileState* make_state_attr() { return new AttrState(); }
