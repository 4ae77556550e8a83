// The record players of the two formats, over one playback whose maps are set up.
#pragma once

#include "metafile/bytes.h"
#include "metafile/playback.h"

// Plays the records of a WMF from its first record (after the headers); false when the
// records stop making sense before the end (what was drawn stays).
bool play_wmf(Playback& pb, Bytes file, std::size_t first_record);
// Plays an EMF's records after its header.
bool play_emf(Playback& pb, Bytes file);
