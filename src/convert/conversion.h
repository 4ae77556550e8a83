// One conversion: everything the engine keeps while it converts a document. A conversion
// is made for each document and used by one thread; nothing of it outlives it.
#pragma once

#include <memory>

#include "charset/converter.h"
#include "convert/options.h"
#include "convert/state.h"
#include "personality/output.h"
#include "reader/parse.h"
#include "reader/word.h"
#include "support/diag.h"

struct OutputPersonality;
struct Conversion;

// The services of the tree walk to the parts it calls (see convert/walk.h).
struct WalkServices {
  void (*begin_content)(Conversion& cv) = nullptr;
  void (*settle_paragraph)(Conversion& cv) = nullptr;
  void (*settle_page)(Conversion& cv) = nullptr;
  void (*settle_table_structure)(Conversion& cv) = nullptr;
  void (*start_body)(Conversion& cv) = nullptr;
  void (*write_text)(Conversion& cv, const char* text) = nullptr;
  std::int32_t (*current_unicode_skip_count)(Conversion& cv) = nullptr;
  const Word* (*next_word_of_group)(Conversion& cv, std::size_t up) = nullptr;
};

// The state of one part of the engine, kept by the conversion and made with it. Each
// part's record lives in its own source file.
struct FileState {
  virtual ~FileState() = default;
};

// The parts that keep a record, each made by its own source file (make_state_NAME).
#define MIVRA_STATE_SLOTS(X) \
  X(attr) X(blocks) X(block) X(codepage) X(decoder) X(fonts) \
  X(color) X(walks) X(footnote) X(list) X(page_furniture) X(page_geometry) \
  X(paragraph) X(scripts) X(section) X(stylesheet) X(table) X(table_def) \
  X(table_hold) X(table_write) X(picture_show) X(shape)

enum class StateSlot : int {
#define MIVRA_SLOT_NAME(name) name,
  MIVRA_STATE_SLOTS(MIVRA_SLOT_NAME)
#undef MIVRA_SLOT_NAME
  count
};

#define MIVRA_SLOT_MAKER(name) FileState* make_state_##name();
MIVRA_STATE_SLOTS(MIVRA_SLOT_MAKER)
#undef MIVRA_SLOT_MAKER

struct Conversion {
  // words: a store to build the document's tree in (cleared when the conversion ends), or
  // nullptr for one of the conversion's own.
  Conversion(const Options& options, OutputPersonality* personality, Charmaps& charmaps,
             const Messages& messages, const OutputSink& sink, WordStore* words = nullptr);
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  ~Conversion();

  Options opt;
  Messages messages;
  Charmaps& charmaps;
  OutputPersonality* personality;  // the personality the document is converted with
  std::unique_ptr<WordStore, void (*)(WordStore*)> words;  // the word tree's nodes and texts
  Output output;
  Reader reader;
  ConversionState state;
  WalkServices walk;
  CharsetConverter current_converter = invalid_converter;
  CharsetConverter saved_converter = invalid_converter;
  // A personality with no tags, for document bytes turned into plain text.
  OutputPersonality* plain_personality = nullptr;
  std::unique_ptr<FileState> slots[static_cast<int>(StateSlot::count)];
};

// The record of a part (T derives from FileState and names its slot): made with the
// conversion, so that asking for it is a load.
template <class T>
inline T& state_of(Conversion& cv) {
  return static_cast<T&>(*cv.slots[static_cast<int>(T::slot)]);
}
