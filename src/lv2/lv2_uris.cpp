/*
 * Resolves every URI the LV2 side compares or writes into the host's URIDs, once, through
 * urid:map. Without a map, or with a map that lacks its function, the result is a
 * default-constructed Lv2Uris.
 */
#include "lv2/lv2_uris.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include "lv2/lv2_ids.h"

namespace mirzobaltek {

Lv2Uris Lv2Uris::map(const LV2_URID_Map* map) {
    Lv2Uris u;
    if (map == nullptr || map->map == nullptr) return u;
    // Binds the host's handle, so each lookup below is a single call.
    const auto m = [map](const char* uri) { return map->map(map->handle, uri); };
    u.atomSequence = m(LV2_ATOM__Sequence);
    u.atomObject = m(LV2_ATOM__Object);
    u.atomBlank = m(LV2_ATOM__Blank);
    u.atomChunk = m(LV2_ATOM__Chunk);
    u.atomInt = m(LV2_ATOM__Int);
    u.atomLong = m(LV2_ATOM__Long);
    u.atomFloat = m(LV2_ATOM__Float);
    u.atomDouble = m(LV2_ATOM__Double);
    u.atomFrameTime = m(LV2_ATOM__frameTime);
    u.atomBeatTime = m(LV2_ATOM__beatTime);
    u.midiEvent = m(LV2_MIDI__MidiEvent);
    u.timePosition = m(LV2_TIME__Position);
    u.timeFrame = m(LV2_TIME__frame);
    u.timeSpeed = m(LV2_TIME__speed);
    u.timeBar = m(LV2_TIME__bar);
    u.timeBarBeat = m(LV2_TIME__barBeat);
    u.timeBeat = m(LV2_TIME__beat);
    u.timeBeatUnit = m(LV2_TIME__beatUnit);
    u.timeBeatsPerBar = m(LV2_TIME__beatsPerBar);
    u.timeBeatsPerMinute = m(LV2_TIME__beatsPerMinute);
    u.maxBlockLength = m(LV2_BUF_SIZE__maxBlockLength);
    u.nominalBlockLength = m(LV2_BUF_SIZE__nominalBlockLength);
    // The state property's key is the plug-in's own URI rather than a standard LV2 one.
    u.stateKey = m(kLv2StateKey);
    return u;
}

} // namespace mirzobaltek
