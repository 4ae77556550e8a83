/*
 * Finds which writing systems the UTF-8 letters of a text belong to, and writes preamble tags from
 * that. scripts_hold_output diverts the output into a held string. scripts_release_output restores
 * the earlier destination and scans the held text. It then writes the script, page-furniture,
 * table-layout and page-geometry tags, followed by the held text. A release without a hold does
 * nothing.
 */
#include "convert/scripts.h"

#include "convert/conversion.h"

#include <cstdint>

#include "convert/page_furniture.h"
#include "convert/page_geometry.h"
#include "convert/table_write.h"
#include "personality/output.h"
#include "personality/tag_args.h"

namespace {

struct ScriptRange {
  std::uint32_t first, last;
  ScriptSet script;
};

constexpr ScriptRange script_ranges[] = {
    {0x0370, 0x03FF, script_set_greek},    {0x0400, 0x052F, script_set_cyrillic},
    {0x1100, 0x11FF, script_set_cjk},      {0x1C80, 0x1C8F, script_set_cyrillic},
    {0x1F00, 0x1FFF, script_set_greek},    {0x2DE0, 0x2DFF, script_set_cyrillic},
    {0x2E80, 0x9FFF, script_set_cjk},      {0xA640, 0xA69F, script_set_cyrillic},
    {0xA960, 0xA97F, script_set_cjk},      {0xAC00, 0xD7FF, script_set_cjk},
    {0xF900, 0xFAFF, script_set_cjk},      {0xFE30, 0xFE4F, script_set_cjk},
    {0xFF00, 0xFFEF, script_set_cjk},      {0x20000, 0x3FFFF, script_set_cjk},
};

// Returns the ScriptSet bit of the first range holding the code point, or 0 outside all ranges, as
// for ASCII.
unsigned script_of(std::uint32_t code) {
  for (const ScriptRange& r : script_ranges)
    if (code >= r.first && code <= r.last) return r.script;
  return 0;
}

struct ScriptsState : FileState {
  static constexpr StateSlot slot = StateSlot::scripts;
  std::string held;
  std::string* held_previous = nullptr;
  bool holding = false;
};

ScriptsState& S(Conversion& cv) { return state_of<ScriptsState>(cv); }

}  // namespace

unsigned scripts_in(const std::string& text) {
  unsigned found = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Only lead bytes from 0xC0 up start a sequence; ASCII and continuation bytes are skipped.
    // Length follows the lead byte: 0xD0 gives 2, 0xE4 gives 3.
    if (b[i] < 0xC0) continue;
    std::size_t length = b[i] < 0xE0 ? 2 : b[i] < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text ends the scan.
    if (n - i < length) break;
    // Keeps the lead byte's payload bits, 0x7F >> 3 = 0x0F for length 3. So E4 B8 80 gives 0x4E00,
    // which is CJK.
    std::uint32_t code = b[i] & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (b[i + k] & 0x3Fu);
    found |= script_of(code);
    i += length - 1;
  }
  return found;
}

void scripts_hold_output(Conversion& cv) {
  auto& st = S(cv);
  if (st.holding || !(tag_is_set(cv.output, tag_script_cyrillic) || tag_is_set(cv.output, tag_script_greek) ||
                   tag_is_set(cv.output, tag_script_cjk) || tag_is_set(cv.output, tag_page_furniture_preamble) ||
                   tag_is_set(cv.output, tag_table_layout_preamble) || tag_is_set(cv.output, tag_page_geometry)))
    return;
  st.held.clear();
  // The previous destination is kept for release. The holding flag stops a second hold from
  // overwriting it.
  st.held_previous = out_divert(cv.output, &st.held);
  st.holding = true;
}

void scripts_release_output(Conversion& cv) {
  auto& st = S(cv);
  if (!st.holding) return;
  out_divert(cv.output, st.held_previous);
  st.holding = false;
  unsigned used = scripts_in(st.held);
  if (used & script_set_cyrillic) write_tag(cv.output, tag_script_cyrillic);
  if (used & script_set_greek) write_tag(cv.output, tag_script_greek);
  if (used & script_set_cjk) write_tag(cv.output, tag_script_cjk);
  if (page_furniture_written(cv)) write_tag(cv.output, tag_page_furniture_preamble);
  if (grid_tables_written(cv)) write_tag(cv.output, tag_table_layout_preamble);
  std::vector<std::string> page = page_geometry_arguments(cv);
  if (!page.empty()) write_tag_numbered(cv.output, tag_page_geometry, page);
  out_write_markup(cv.output, st.held.data(), st.held.size());
  // Swapping with an empty string frees the held buffer, not only its contents.
  std::string().swap(st.held);
}

FileState* make_state_scripts() { return new ScriptsState(); }
