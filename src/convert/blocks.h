// The open blocks: alignment blocks, tables, rows, cells (and whatever else encloses
// text as a unit). Blocks nest like the stack they are kept in; character attributes
// never enclose one: before a block's begin or end tag the attributes begun in the output
// are ended, and they are begun again when text follows.
#pragma once

struct Conversion;

#include <cstdint>
#include <initializer_list>
#include <string>

#include "personality/output.h"

using BlockId = std::uint64_t;  // 0 is no block

// Writes begin with args (after ending the begun attributes) and records the block, whose
// end is written with end (and end_argument, when given).
BlockId open_block(Conversion& cv, Tag begin, Tag end, std::initializer_list<const char*> args = {},
                   const char* end_argument = nullptr);
// A block that writes no tags and calls closed with its id when it ends (however it
// ends), after the blocks inside it have ended.
using BlockClosed = void (*)(Conversion& cv, BlockId id);
BlockId open_silent_block(Conversion& cv, BlockClosed closed);
// Ends the block and every block opened inside it, innermost first. Nothing when the
// block is not open.
void close_block(Conversion& cv, BlockId id);
// Ends every block opened inside this one (0: every open block).
void close_blocks_inside(Conversion& cv, BlockId id);
bool block_is_open(Conversion& cv, BlockId id);
// The innermost open block (0 when none is open).
BlockId innermost_block(Conversion& cv);
// A tag that stands between blocks (a page break, a paragraph mark): written after the
// begun attributes are ended.
void write_block_tag(Conversion& cv, Tag tag);
void reset_blocks(Conversion& cv);
