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

// The state of one part of the engine, kept by the conversion and made when the part is
// first used. Each part's record lives in its own source file.
struct FileState {
  virtual ~FileState() = default;
};

enum class StateSlot : int {
  attr, blocks, block, codepage, decoder, fonts, color, walks, document_defaults, footnote,
  list, page_furniture, page_geometry, paragraph, scripts, section, stylesheet, table,
  table_def, table_hold, table_write, picture_show,
  count
};

struct Conversion {
  Conversion(const Options& options, OutputPersonality* personality, Charmaps& charmaps,
             const Messages& messages, const OutputSink& sink);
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

// The record of a part (T derives from FileState and names its slot), made on first use.
template <class T>
T& state_of(Conversion& cv) {
  std::unique_ptr<FileState>& slot = cv.slots[static_cast<int>(T::slot)];
  if (!slot) slot.reset(new T());  // zeroed first, as file-scope records were
  return static_cast<T&>(*slot);
}
