#pragma once

// The URIDs the LV2 edition reads and writes, mapped once through the host's urid:map when an
// instance (or its editor) is made, so that the audio thread never asks the host for one.

#include <cstdint>

#include <lv2/urid/urid.h>

namespace mirzobaltek {

struct Lv2Uris {
    LV2_URID atomSequence = 0;
    LV2_URID atomObject = 0;
    LV2_URID atomBlank = 0;
    LV2_URID atomChunk = 0;
    LV2_URID atomInt = 0;
    LV2_URID atomLong = 0;
    LV2_URID atomFloat = 0;
    LV2_URID atomDouble = 0;
    LV2_URID atomFrameTime = 0;
    LV2_URID atomBeatTime = 0;
    LV2_URID midiEvent = 0;
    LV2_URID timePosition = 0;
    LV2_URID timeFrame = 0;
    LV2_URID timeSpeed = 0;
    LV2_URID timeBar = 0;
    LV2_URID timeBarBeat = 0;
    LV2_URID timeBeat = 0;
    LV2_URID timeBeatUnit = 0;
    LV2_URID timeBeatsPerBar = 0;
    LV2_URID timeBeatsPerMinute = 0;
    LV2_URID maxBlockLength = 0;
    LV2_URID nominalBlockLength = 0;
    LV2_URID stateKey = 0;

    // Maps every URI above; all stay 0 without a map.
    static Lv2Uris map(const LV2_URID_Map* map);
};

} // namespace mirzobaltek
