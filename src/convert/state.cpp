/*
 * Holds the process-wide conversion state; a reset restores its defaults.
 */
#include "convert/state.h"

#include "convert/picture_show.h"

ConversionState conversion_state;

void reset_conversion_state() {
  conversion_state = ConversionState{};
  reset_picture_conversions();
}
