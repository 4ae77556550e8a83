// The stack of open blocks and the writing of their tags.
#include "convert/blocks.h"

#include <vector>

#include "convert/attr.h"

namespace {

struct OpenBlock {
  BlockId id;
  Tag end;
  bool has_end_argument;
  std::string end_argument;
  BlockClosed closed = nullptr;
};

std::vector<OpenBlock> open_blocks;
BlockId last_id = 0;

// The position of the block in the stack, or the stack size when it is not open.
std::size_t position_of(BlockId id) {
  for (std::size_t i = open_blocks.size(); i-- > 0;)
    if (open_blocks[i].id == id) return i;
  return open_blocks.size();
}

void close_from(std::size_t position) {
  if (position >= open_blocks.size()) return;
  suspend_attributes();
  while (open_blocks.size() > position) {
    OpenBlock block = std::move(open_blocks.back());
    open_blocks.pop_back();
    if (block.closed != nullptr)
      block.closed(block.id);
    else if (block.has_end_argument)
      write_tag(block.end, {block.end_argument.c_str()});
    else
      write_tag(block.end);
  }
}

}  // namespace

BlockId open_block(Tag begin, Tag end, std::initializer_list<const char*> args,
                   const char* end_argument) {
  suspend_attributes();
  write_tag(begin, args);
  open_blocks.push_back({++last_id, end, end_argument != nullptr,
                         end_argument != nullptr ? end_argument : "", nullptr});
  return last_id;
}

BlockId open_silent_block(BlockClosed closed) {
  suspend_attributes();
  open_blocks.push_back({++last_id, tag_count, false, std::string(), closed});
  return last_id;
}

void close_block(BlockId id) {
  if (id != 0) close_from(position_of(id));
}

void close_blocks_inside(BlockId id) {
  if (id == 0) {
    close_from(0);
    return;
  }
  std::size_t position = position_of(id);
  if (position < open_blocks.size()) close_from(position + 1);
}

bool block_is_open(BlockId id) { return id != 0 && position_of(id) < open_blocks.size(); }

BlockId innermost_block() { return open_blocks.empty() ? 0 : open_blocks.back().id; }

void write_block_tag(Tag tag) {
  suspend_attributes();
  write_tag(tag);
}

void reset_blocks() {
  open_blocks.clear();
  open_blocks.shrink_to_fit();
}
