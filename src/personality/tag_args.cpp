/*
 * Writes a tag's text with its arguments picked by number. write_tag_numbered copies the literal
 * runs between placeholders and writes the chosen argument in place of each placeholder, all
 * between one out_tag_markup_begin and out_tag_markup_end pair. The counter next holds the
 * argument that a bare % takes, and a digit after % moves it. tag_takes_numbered_arguments lists
 * the tags whose text follows this scheme.
 */
#include "personality/tag_args.h"

#include <cstddef>
#include <cstring>


namespace {

void write_argument(Output& output, const std::vector<std::string>& args, std::size_t index) {
  if (index < args.size()) out_write(output, args[index].data(), args[index].size());
}

}  // namespace

void write_tag_numbered(Output& output, Tag tag, const std::vector<std::string>& args) {
  if (!tag_is_set(output, tag)) return;
  out_tag_markup_begin(output);
  const char* text = output.personality->tags[tag];
  const char* run = text;
  std::size_t next = 0;
  const char* p = text;
  for (; *p != '\0'; ++p) {
    if (*p != '%') continue;
    // A \% drops the backslash and starts the next literal run at the %, so the percent sign is
    // written as text.
    if (p != text && p[-1] == '\\') {
      out_write(output, run, static_cast<std::size_t>(p - 1 - run));
      run = p;
      continue;
    }
    out_write(output, run, static_cast<std::size_t>(p - run));
    if (p[1] >= '1' && p[1] <= '9') {
      // For example, "%2 %" writes args[1] and then args[2], because next becomes 1 and the ++
      // after the write moves it on.
      next = static_cast<std::size_t>(p[1] - '1');
      ++p;
    }
    write_argument(output, args, next);
    ++next;
    run = p + 1;
  }
  out_write(output, run, static_cast<std::size_t>(p - run));
  out_tag_markup_end(output, tag);
}

bool tag_takes_numbered_arguments(Tag tag) {
  switch (tag) {
    case tag_table_layout_begin:
    case tag_table_layout_end:
    case tag_table_layout_nested_begin:
    case tag_table_layout_nested_end:
    case tag_table_layout_columns_begin:
    case tag_table_layout_column:
    case tag_table_layout_columns_end:
    case tag_table_layout_row_begin:
    case tag_table_layout_row_end:
    case tag_table_layout_cell_begin:
    case tag_table_layout_cell_end:
    case tag_table_layout_rowspan_cell_end:
    case tag_table_layout_covered_cell:
    case tag_table_layout_span_column:
    case tag_table_layout_cell_separator:
    case tag_table_layout_rule:
    case tag_table_layout_vrule:
    case tag_table_layout_colspan:
    case tag_table_layout_rowspan:
    case tag_table_layout_cell_style:
    case tag_table_layout_cell_content:
    case tag_table_layout_preamble:
    case tag_page_geometry:
    case tag_page_style:
      return true;
    default:
      return false;
  }
}
