// The calling convention of control-word handlers.
#pragma once

#include <cstdint>

struct Word;
struct Conversion;

enum Alignment : int { align_left = 0, align_right = 1, align_center = 2, align_justify = 3 };

// What the walk does after a handler.
enum class HandlerResult : int {
  go_on = 0,      // the word after the control word
  skip_rest = 1,  // no further word of the group
  skip_next = 2,  // skip one word (the replacement text after \u)
};

using ControlWordHandler = HandlerResult (*)(Conversion& cv, Word* w, Alignment alignment, bool has_param,
                                             std::int32_t param);

#define MIVRA_HANDLER(name)                                                         \
  HandlerResult name([[maybe_unused]] Conversion& cv, [[maybe_unused]] Word* w, [[maybe_unused]] Alignment alignment, \
                     [[maybe_unused]] bool has_param, [[maybe_unused]] std::int32_t param)
