#include "convert/state.h"

ConversionState conversion_state;

void reset_conversion_state() { conversion_state = ConversionState{}; }
