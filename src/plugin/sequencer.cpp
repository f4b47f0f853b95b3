#include "plugin/sequencer.h"

#include <algorithm>
#include <cmath>

#include "plugin/plugin.h"

namespace mirzobaltek {

namespace {

constexpr double kStepsPerBeat[5] = {8.0, 6.0, 4.0, 3.0, 2.0};
constexpr double kDelayDivisionBeats[9] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5,
                                           0.75,  2.0 / 3.0, 1.0,  2.0};
// The key at which held keys leave a pattern as written (C2).
constexpr int32_t kTransposeRoot = 36;

} // namespace

SequencerState::SequencerState() {
    for (auto& mode : chainMode)
        mode.store(kChainStay, std::memory_order_relaxed);
    for (auto& repeat : chainRepeat)
        repeat.store(1, std::memory_order_relaxed);
    for (auto& entry : noteMap)
        entry.store(kMapUnmapped, std::memory_order_relaxed);
}

double stepsPerBeat(int index) {
    return index >= 0 && index < 5 ? kStepsPerBeat[index] : 4.0;
}

double delayDivisionBeats(int index) {
    return index >= 0 && index < 9 ? kDelayDivisionBeats[index] : 0.5;
}

bool MirzoBaltekPlugin::sequencerModeSelected() const {
    const double mode = realValue(kParamMode);
    return mode == 1.0 || mode == 2.0;
}

bool MirzoBaltekPlugin::liveModeSelected() const {
    return realValue(kParamMode) == 2.0;
}

// The note source changed: nothing played by the old source may keep sounding.
void MirzoBaltekPlugin::checkMode() {
    const bool active = sequencerModeSelected();
    if (active == seqModeActive) return;
    seqModeActive = active;
    clearHeldKeys();
    seqStopAll();
    seq.running = false;
    seq.lastOnset = kNoOnset;
    if (engine.heldCount > 0) engine.releaseAll();
}

// Read in every mode: the synced delay needs the host tempo in MIDI mode too.
void MirzoBaltekPlugin::readHostTempo(const clap_event_transport_t* transport) {
    if (transport && (transport->flags & CLAP_TRANSPORT_HAS_TEMPO) && transport->tempo > 1.0 &&
        std::isfinite(transport->tempo))
        seq.tempo = transport->tempo;
}

void MirzoBaltekPlugin::seqBlockStart(const clap_event_transport_t* transport) {
    if (seq.clearHeldRequest.exchange(false)) clearHeldKeys();
    readHostTempo(transport);
    seq.exportTempo.store(seq.tempo, std::memory_order_relaxed);
    if (!sequencerModeSelected()) {
        if (seq.running) {
            seqStopAll();
            seq.running = false;
        }
        return;
    }
    // Pattern playback (clock, swing, step length) arrives with the sequencer; until then the
    // sequencer never starts.
}

void MirzoBaltekPlugin::seqKeyRestart(uint32_t pos) {
    (void)pos;
    // Restarting the free-running clock at the key's sample belongs to pattern playback.
    seq.keyRestart = false;
}

uint32_t MirzoBaltekPlugin::seqSubBlock(uint32_t pos, uint32_t end, uint32_t frames) {
    (void)pos;
    (void)frames;
    return end;
}

void MirzoBaltekPlugin::seqAdvance(uint32_t rendered) {
    (void)rendered;
}

void MirzoBaltekPlugin::seqStopAll() {
    const bool sounding = seq.curNote >= 0 || seq.prevNote >= 0;
    if (sounding) {
        if (seq.prevNote >= 0) emitNote(false, seq.prevNote, false);
        if (seq.curNote >= 0) emitNote(false, seq.curNote, false);
    }
    seq.curNote = -1;
    seq.prevNote = -1;
    seq.playhead.store(-1, std::memory_order_relaxed);
    seq.playingPattern.store(-1, std::memory_order_relaxed);
    seq.anchorPattern.store(-1, std::memory_order_relaxed);
    seq.anchorStep = 0;
    if (sounding) engine.releaseAll();
}

void MirzoBaltekPlugin::emitNote(bool on, int32_t key, bool accent) {
    if (!outEvents || !outEvents->try_push) return;
    clap_event_note_t ev{};
    ev.header = {sizeof(ev), emitTime, CLAP_CORE_EVENT_SPACE_ID,
                 static_cast<uint16_t>(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
    ev.note_id = -1;
    ev.port_index = 0;
    ev.channel = 0;
    ev.key = static_cast<int16_t>(key);
    if (!on)
        ev.velocity = 0.0;
    else if (accent)
        ev.velocity = 1.0;
    else // below the accent threshold, so a recorded line keeps its accents when played back
        ev.velocity = std::clamp(realValue(kParamAccentThreshold) - 10.0, 1.0, 80.0) / 127.0;
    outEvents->try_push(outEvents, &ev.header);
}

void MirzoBaltekPlugin::clearHeldKeys() {
    seq.heldCount = 0;
    seq.transposeOffset = 0;
}

namespace {

// The most recent key still held sets the transposition; Live mode never transposes.
int32_t transposeFor(const SequencerState& s, bool live) {
    if (live || s.heldCount == 0) return 0;
    return s.heldKeys[s.heldCount - 1] - kTransposeRoot;
}

} // namespace

void MirzoBaltekPlugin::pushTranspose(int32_t key) {
    if (seq.heldCount < kMaxHeldKeys) seq.heldKeys[seq.heldCount++] = key;
    seq.transposeOffset = transposeFor(seq, liveModeSelected());
}

void MirzoBaltekPlugin::popTranspose(int32_t key) {
    auto* begin = seq.heldKeys.begin();
    auto* end = begin + seq.heldCount;
    auto* found = std::find(begin, end, key);
    if (found != end) {
        std::copy(found + 1, end, found);
        --seq.heldCount;
    }
    seq.transposeOffset = transposeFor(seq, liveModeSelected());
}

bool MirzoBaltekPlugin::liveNoteConsumed(int32_t key, uint32_t time) {
    (void)key;
    (void)time;
    // The key-to-pattern map is applied by pattern playback; until then no key is consumed.
    return false;
}

} // namespace mirzobaltek
