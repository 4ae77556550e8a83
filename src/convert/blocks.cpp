// The stack of open blocks and the writing of their tags.
#include "convert/blocks.h"

#include "convert/conversion.h"

#include <vector>

#include "convert/attr.h"

namespace {

// One entry of the stack. At its end, closed is called if set; otherwise end is written, with
// end_argument only when has_end_argument is true, so an empty argument still differs from none.
struct OpenBlock {
  BlockId id;
  Tag end;
  bool has_end_argument;
  std::string end_argument;
  BlockClosed closed = nullptr;
};

// last_id is incremented before each use, so the first id is 1 and 0 is never handed out.
struct BlocksState : FileState {
  static constexpr StateSlot slot = StateSlot::blocks;
  std::vector<OpenBlock> open_blocks;
  BlockId last_id = 0;
};

BlocksState& S(Conversion& cv) { return state_of<BlocksState>(cv); }

// The position of the block in the stack, or the stack size when it is not open.
std::size_t position_of(Conversion& cv, BlockId id) {
  auto& st = S(cv);
  // Searches from the top, where recently opened blocks sit, and falls through to the stack size
  // when the id is absent.
  for (std::size_t i = st.open_blocks.size(); i-- > 0;)
    if (st.open_blocks[i].id == id) return i;
  return st.open_blocks.size();
}

void close_from(Conversion& cv, std::size_t position) {
  auto& st = S(cv);
  if (position >= st.open_blocks.size()) return;
  suspend_attributes(cv);
  // Pops innermost first, so a silent block's callback runs after everything inside it has ended,
  // and after its own entry has left the stack.
  while (st.open_blocks.size() > position) {
    OpenBlock block = std::move(st.open_blocks.back());
    st.open_blocks.pop_back();
    if (block.closed != nullptr)
      block.closed(cv, block.id);
    else if (block.has_end_argument)
      write_tag(cv.output, block.end, {block.end_argument.c_str()});
    else
      write_tag(cv.output, block.end);
  }
}

}  // namespace

BlockId open_block(Conversion& cv, Tag begin, Tag end, std::initializer_list<const char*> args,
                   const char* end_argument) {
  suspend_attributes(cv);
  write_tag(cv.output, begin, args);
  // A null end_argument is stored as an empty string with the flag false.
  S(cv).open_blocks.push_back({++S(cv).last_id, end, end_argument != nullptr,
                         end_argument != nullptr ? end_argument : "", nullptr});
  return S(cv).last_id;
}

BlockId open_silent_block(Conversion& cv, BlockClosed closed) {
  auto& st = S(cv);
  suspend_attributes(cv);
  st.open_blocks.push_back({++st.last_id, tag_count, false, std::string(), closed});
  return st.last_id;
}

void close_block(Conversion& cv, BlockId id) {
  if (id != 0) close_from(cv, position_of(cv, id));
}

void close_blocks_inside(Conversion& cv, BlockId id) {
  // Id 0 means every open block.
  if (id == 0) {
    close_from(cv, 0);
    return;
  }
  std::size_t position = position_of(cv, id);
  // Starts one above the block, so the block itself stays open; an id that is not open closes
  // nothing.
  if (position < S(cv).open_blocks.size()) close_from(cv, position + 1);
}

bool block_is_open(Conversion& cv, BlockId id) { return id != 0 && position_of(cv, id) < S(cv).open_blocks.size(); }

BlockId innermost_block(Conversion& cv) { return S(cv).open_blocks.empty() ? 0 : S(cv).open_blocks.back().id; }

void write_block_tag(Conversion& cv, Tag tag) {
  suspend_attributes(cv);
  write_tag(cv.output, tag);
}

void reset_blocks(Conversion& cv) {
  auto& st = S(cv);
  st.open_blocks.clear();
  st.open_blocks.shrink_to_fit();
}

FileState* make_state_blocks() { return new BlocksState(); }
