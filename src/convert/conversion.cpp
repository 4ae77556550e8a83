/*
 * Builds and tears down a conversion. A borrowed word store is only cleared at the end, while one
 * made here is destroyed. Each part's record is made when the conversion is made. Destruction
 * closes those records before the two converters and the plain personality.
 */
#include "convert/conversion.h"

namespace {

// The deleter for a borrowed store: it empties the store without destroying it.
void clear_borrowed(WordStore* store) { word_store_clear(*store); }

}  // namespace

Conversion::Conversion(const Options& options, OutputPersonality* p, Charmaps& maps,
                       const Messages& m, const OutputSink& sink, WordStore* borrowed)
    : opt(options),
      messages(m),
      charmaps(maps),
      personality(p),
      words(borrowed != nullptr ? borrowed : word_store_create(m),
            borrowed != nullptr ? clear_borrowed : word_store_destroy),
      output(p, sink, m),
      reader(*words) {
// Makes one record for each name in MIVRA_STATE_SLOTS, at the index of its StateSlot, which is
// where state_of looks.
#define MIVRA_SLOT_MAKE(name) slots[static_cast<int>(StateSlot::name)].reset(make_state_##name());
  MIVRA_STATE_SLOTS(MIVRA_SLOT_MAKE)
#undef MIVRA_SLOT_MAKE
}

Conversion::~Conversion() {
  // The parts' records first: they may hold converters and texts of their own.
  for (auto& slot : slots) slot.reset();
  if (converter_is_valid(current_converter)) converter_close(charmaps, current_converter);
  if (converter_is_valid(saved_converter)) converter_close(charmaps, saved_converter);
  personality_destroy(plain_personality);
}
