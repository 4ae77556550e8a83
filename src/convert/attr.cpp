// The group-scoped attribute stacks: one stack per group being walked, each
// recording the character formatting switched on in that group, and the writing of
// their tags so that begins and ends nest with each other and with the blocks.
#include "convert/attr.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "convert/fonts.h"
#include "convert/convert.h"
#include "support/diag.h"
#include "support/malloc.h"
#include "convert/options.h"
#include "convert/blocks.h"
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

// The most attributes begun at once, or 0 for no limit.
std::size_t depth_limit() {
  const char* text = current_personality->tags[tag_attributes_depth_limit];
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
  if (kind == attr_font) {
    // A font without a name has nothing to say: no tags at all. The generic family
    // follows the name when the personality takes it.
    const char* text = param != nullptr ? param : "";
    const char* separator = std::strchr(text, font_family_separator);
    std::string name = printable_font_name(
        separator != nullptr ? std::string(text, separator).c_str() : text);
    if (name.empty()) return;
    if (!begin)
      write_tag(tags.end);
    else if (separator != nullptr)  // a font name comes from the document: escape it
      write_tag(tag_font_family_begin, {mapped_text(name.c_str()).c_str(), separator + 1});
    else
      write_tag(tags.begin, {mapped_text(name.c_str()).c_str()});
    return;
  }
  if (!begin) {
    write_tag(tags.end);
  } else if (tags.takes_param) {
    write_tag(tags.begin, {param != nullptr ? param : ""});
  } else {
    write_tag(tags.begin);
  }
}


void write_entry(AttrEntry& e, bool begin) {
  if (begin)
    write_attribute_begin(e.kind, e.param);
  else
    write_attribute_end(e.kind, e.param);
  if (e.written != begin) written_count = begin ? written_count + 1 : written_count - 1;
  e.written = begin;
}

// Ends every begun entry from position on, innermost first. With attributes_reset set
// in the personality, one reset ends them all and the begun entries below are begun again.
void end_written_from(std::size_t position) {
  if (position < visible_base) position = visible_base;
  if (visible_base != 0 || position < first_unwritten) {
    if (tag_is_set(tag_attributes_reset)) {
      bool any = false;
      for (std::size_t i = position; i < entries.size(); ++i) {
        any = any || entries[i].written;
        if (entries[i].written) --written_count;
        entries[i].written = false;
      }
      if (any) {
        write_tag(tag_attributes_reset);
        for (std::size_t i = visible_base; i < position; ++i)
          if (entries[i].written) write_entry(entries[i], true);
      }
    } else {
      for (std::size_t i = entries.size(); i-- > position;)
        if (entries[i].written) write_entry(entries[i], false);
    }
    if (visible_base == 0) first_unwritten = position;
  }
}

std::size_t current_start() { return stack_starts.empty() ? 0 : stack_starts.back(); }

void count_visible(const AttrEntry& e, int change) {
  if (is_visible(e)) visible_count[e.kind & 31] += static_cast<std::uint32_t>(change);
}

// Drops the entries from position on (already ended in the output).
void drop_from(std::size_t position) {
  for (std::size_t i = position; i < entries.size(); ++i) {
    count_visible(entries[i], -1);
    if (entries[i].written) --written_count;
    mem_free(entries[i].param);
  }
  entries.resize(position);
  while (!font_positions.empty() && font_positions.back() >= position) font_positions.pop_back();
  if (first_unwritten > position) first_unwritten = position;
}

// Drops the dead entries of the current stack. Only that stack holds dead entries, and
// no hidden entry lies in it (entries are hidden by inner groups, all closed by now).
void compact_current_stack() {
  std::size_t start = current_start();
  std::size_t kept = start;
  std::size_t new_first_unwritten = first_unwritten;
  for (std::size_t i = start; i < entries.size(); ++i) {
    if (entries[i].dead) {
      if (entries[i].written) --written_count;
      if (i < first_unwritten) --new_first_unwritten;
      continue;
    }
    entries[kept++] = entries[i];
  }
  entries.resize(kept);
  first_unwritten = new_first_unwritten;
  while (!font_positions.empty() && font_positions.back() >= start) font_positions.pop_back();
  for (std::size_t i = start; i < kept; ++i)
    if (entries[i].kind == attr_font) font_positions.push_back(static_cast<std::uint32_t>(i));
}

}  // namespace

void open_attr_stack() {
  stack_starts.push_back(static_cast<std::uint32_t>(entries.size()));
  stack_has_dead = false;
}

void close_attr_stack() {
  if (stack_starts.empty()) {
    report_warning("no attr-stack to drop");
    return;
  }
  end_all_attributes();
  const auto level = static_cast<std::uint32_t>(stack_starts.size());
  stack_starts.pop_back();
  stack_has_dead = true;  // the enclosing stack may hold switched-off entries
  // What this group ended in enclosing groups is in effect again, from the next text on.
  while (!hidden_entries.empty() && hidden_entries.back().level == level) {
    std::uint32_t position = hidden_entries.back().position;
    hidden_entries.pop_back();
    end_written_from(position);
    entries[position].hidden_by = 0;
    count_visible(entries[position], +1);
  }
}

bool attr_stack_exists() { return !stack_starts.empty(); }

void push_attribute(AttrKind kind, const char* param) {
  if (stack_starts.empty()) {
    report_warning("No stack to push attribute onto");
    return;
  }
  if (entries.size() - current_start() >= static_cast<std::size_t>(ATTR_STACK_CAPACITY)) {
    if (stack_has_dead) compact_current_stack();
    stack_has_dead = false;
    if (entries.size() - current_start() >= static_cast<std::size_t>(ATTR_STACK_CAPACITY)) {
      std::fputs("Too many attributes!\n", stderr);
      return;
    }
  }
  if (kind == attr_font) font_positions.push_back(static_cast<std::uint32_t>(entries.size()));
  entries.push_back({param != nullptr ? mem_strdup(param) : nullptr, kind, false, false, 0});
  count_visible(entries.back(), +1);
}

int pop_attribute(AttrKind kind) {
  if (stack_starts.empty()) {
    report_warning("no stack to pop attribute from");
    return 0;
  }
  if (visible_count[kind & 31] == 0) return 0;
  for (std::size_t i = entries.size(); i-- > visible_base;) {
    AttrEntry& e = entries[i];
    if (e.kind != kind || !is_visible(e)) continue;
    end_written_from(i);
    count_visible(e, -1);
    if (i >= current_start()) {
      e.dead = true;
      stack_has_dead = true;
      mem_free(e.param);
      e.param = nullptr;
      std::size_t top = entries.size();
      while (top > current_start() && entries[top - 1].dead) --top;
      if (top < entries.size()) drop_from(top);
    } else {
      e.hidden_by = static_cast<std::uint32_t>(stack_starts.size());
      hidden_entries.push_back({static_cast<std::uint32_t>(i), e.hidden_by});
    }
    return 1;
  }
  return 0;
}

void end_all_attributes() {
  if (stack_starts.empty()) {
    report_warning("no stack to pop from");
    return;
  }
  end_written_from(current_start());
  drop_from(current_start());
}

AttrKind top_attribute_kind() {
  if (stack_starts.empty()) {
    report_warning("no stack to read attribute from");
    return attr_none;
  }
  for (std::size_t i = entries.size(); i-- > current_start();)
    if (is_visible(entries[i])) return entries[i].kind;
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

const char* find_attribute(AttrKind kind) {
  if (stack_starts.empty()) {
    report_warning("No stack to get attribute from");
    return nullptr;
  }
  for (std::size_t i = entries.size(); i-- > current_start();)
    if (entries[i].kind == kind && is_visible(entries[i])) return entries[i].param;
  return nullptr;
}

bool attribute_in_effect(AttrKind kind) { return visible_count[kind & 31] > 0; }

const char* find_font_in_effect() {
  for (std::size_t i = font_positions.size(); i-- > 0;) {
    const AttrEntry& e = entries[font_positions[i]];
    if (!e.dead) return e.param;
  }
  return nullptr;
}

void suspend_attributes() { end_written_from(0); }

void resume_attributes() {
  // Past the depth limit an attribute is not begun (nor ended): its text stays plain.
  std::size_t limit = depth_limit();
  for (std::size_t i = visible_base != 0 ? visible_base : first_unwritten; i < entries.size(); ++i)
    if (is_visible(entries[i]) && !entries[i].written && (limit == 0 || written_count < limit))
      write_entry(entries[i], true);
  if (visible_base == 0) first_unwritten = entries.size();
}

std::size_t attr_current_stack_start() { return current_start(); }

std::size_t attr_set_visible_base(std::size_t base) {
  std::size_t previous = visible_base;
  visible_base = base;
  if (base == 0 && previous != 0) {
    // Back in the text around the note: what the note began is ended by now.
    first_unwritten = entries.size();
    while (first_unwritten > 0 && !entries[first_unwritten - 1].written) --first_unwritten;
  }
  return previous;
}

void write_attribute_begin(int kind, const char* param) { write_attribute(kind, param, true); }

void write_attribute_end(int kind, const char* param) { write_attribute(kind, param, false); }

void reset_attr_stacks() {
  for (AttrEntry& e : entries) mem_free(e.param);
  entries = {};
  stack_starts = {};
  font_positions = {};
  hidden_entries = {};
  first_unwritten = 0;
  written_count = 0;
  visible_base = 0;
  stack_has_dead = false;
  for (std::uint32_t& n : visible_count) n = 0;
  reset_blocks();
}
