#include "plugin/sequencer.h"

#include <algorithm>
#include <cmath>

#include "plugin/plugin.h"

namespace mirzobaltek {

namespace {

constexpr double kStepsPerBeat[5] = {8.0, 6.0, 4.0, 3.0, 2.0};
constexpr double kDelayDivisionBeats[9] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5,
                                           0.75,  2.0 / 3.0, 1.0,  2.0};
// The key at which held keys leave a pattern as written (C2), and at which a step at C with no
// octave mark plays.
constexpr int32_t kTransposeRoot = 36;
// Positions are doubles summed from sample counts; these keep a step that lies exactly on a
// block or sub-block boundary from being missed or played twice.
constexpr double kOnsetTolerance = 1e-9;
constexpr double kOnsetNudge = 1e-6;
// Within a block the position is a sum of sample counts over samples-per-step, and at a block
// start it is the host's beat position, which CLAP quantises to 2^-31 beat (up to 1.9e-9 step at
// 1/32). An onset or gate end within a thousandth of a sample of a sample boundary is due at
// that sample; otherwise the rounding noise would start it one sample late, depending on the
// host's block size.
constexpr double kSampleTolerance = 1e-3;
// More step starts than this in one sub-block means the position ran far ahead of the last
// onset; the rest of the backlog is dropped at the next block start.
constexpr int kMaxStepsPerSubBlock = 129;
// A slid note overlaps the next step by this much, so the voice glides instead of retriggering.
constexpr double kSlideOverlap = 0.02;
// A host position that moves by more than this between blocks is a jump, not clock drift.
constexpr double kJumpThreshold = 0.5;

constexpr int kTriggerAtEnd = 0;
constexpr int kTriggerRestart = 2;

bool oddStep(int64_t step) {
    return step % 2 != 0;
}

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

bool mapTargetValid(int target) {
    return (target >= 0 && target < kPatternCount) || target == kMapTargetPrevious ||
           target == kMapTargetNext;
}

// ---- the step grid ----

double stepOnset(double swing, int64_t step) {
    return static_cast<double>(step) + (oddStep(step) ? swing : 0.0);
}

double firstOnsetFrom(double swing, double pos) {
    const auto k = static_cast<int64_t>(std::floor(pos));
    for (int64_t j = k - 2; j <= k + 3; ++j) {
        const double onset = stepOnset(swing, j);
        if (onset >= pos - kOnsetTolerance) return onset;
    }
    return stepOnset(swing, k + 4);
}

double nextOnsetAfter(double swing, double onset) {
    const double next = firstOnsetFrom(swing, onset + kOnsetNudge);
    if (next > onset) return next;
    // Far into a song the nudge is below the position's resolution; step on by index instead.
    const auto step = static_cast<int64_t>(std::floor(onset));
    const double following = stepOnset(swing, step + 1);
    return following > onset ? following : stepOnset(swing, step + 2);
}

double latestOnsetUpTo(double swing, double pos) {
    const auto k = static_cast<int64_t>(std::floor(pos));
    for (int64_t j = k + 2; j >= k - 3; --j) {
        const double onset = stepOnset(swing, j);
        if (onset <= pos + kOnsetTolerance) return onset;
    }
    return stepOnset(swing, k - 4);
}

// ---- chains ----

uint32_t chainHash(int64_t pass) {
    uint32_t x = 0x3C6EF36Au + static_cast<uint32_t>(pass) * 0x9E3779B1u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return x;
}

int chainPatternAt(ChainWalk& walk, const ChainColumn& modes, const ChainColumn& repeats, int start,
                   int length, int64_t passes) {
    start = std::clamp(start, 0, kPatternCount - 1);
    length = std::clamp(length, 1, kPatternCount);
    if (start != walk.start || walk.pass > passes) {
        walk = ChainWalk{start, 0, start, 1};
    } else if (walk.pass == passes) {
        return walk.current;
    }
    if (passes < 1) return start;
    const int64_t target = std::min(passes, walk.pass + kMaxChainPassesPerCall);
    for (int64_t i = walk.pass; i < target; ++i) {
        const int32_t mode = modes[walk.current].load(std::memory_order_relaxed);
        if (mode == kChainStay) {
            walk.pass = passes;
            return walk.current;
        }
        walk.pass = i + 1;
        const int32_t repeat = repeats[walk.current].load(std::memory_order_relaxed);
        if (walk.repeatCount < std::max(repeat, 1)) {
            ++walk.repeatCount;
            continue;
        }
        walk.repeatCount = 1;
        if (mode == kChainFirst)
            walk.current = 0;
        else if (mode == kChainRandom)
            walk.current = static_cast<int32_t>(chainHash(i) % static_cast<uint32_t>(length));
        else
            walk.current = walk.current + 1 >= length ? 0 : walk.current + 1;
    }
    return walk.current;
}

// ---- mode ----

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
    if (engine.status().heldCount > 0) engine.releaseAll();
}

// ---- the clock ----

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

    seq.swing = std::clamp((realValue(kParamSwing) * 0.01 - 0.5) * 2.0, 0.0, 0.5);
    const double steps = stepsPerBeat(static_cast<int>(realValue(kParamSeqRate)));

    const bool playing = transport && (transport->flags & CLAP_TRANSPORT_IS_PLAYING);
    seq.hostPlaying = playing;
    const bool locked = playing && (transport->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE);
    const bool freeRunning = !locked && (playing || seq.heldCount > 0);
    if (locked) {
        const double hostPos = static_cast<double>(transport->song_pos_beats) /
                               static_cast<double>(CLAP_BEATTIME_FACTOR) * steps;
        if (seq.running) {
            const double jump = hostPos - seq.stepPos;
            if (std::fabs(jump) > kJumpThreshold) {
                // A loop or a scrub: sounding notes keep their length, and the chain is counted
                // again from the song start.
                seq.anchorStep = 0;
                seq.lastOnset += jump;
                seq.curGateEnd += jump;
                seq.prevGateEnd += jump;
            }
        } else {
            seq.lastOnset = kNoOnset;
        }
        seq.stepPos = hostPos;
    } else if (freeRunning && !seq.running) {
        seq.stepPos = 0.0;
        seq.lastOnset = kNoOnset;
    }

    if (locked || freeRunning) {
        seq.running = true;
        seq.transportLocked = locked;
        if (seq.curNote < 0 && seq.prevNote < 0 && engine.status().heldCount > 0)
            engine.releaseAll();

        seq.nextOnset = firstOnsetFrom(seq.swing, seq.stepPos);
        if (seq.nextOnset <= seq.lastOnset + kOnsetTolerance)
            seq.nextOnset = firstOnsetFrom(seq.swing, seq.lastOnset + kOnsetNudge);
        // A step that began less than half a step ago and was not played yet (the transport
        // started or jumped just past it) is played now rather than skipped.
        const double latest = latestOnsetUpTo(seq.swing, seq.stepPos);
        if (latest > seq.lastOnset + kOnsetTolerance && seq.stepPos - latest < 0.5)
            seq.nextOnset = latest;
    } else {
        if (seq.running) {
            seqStopAll();
            seq.running = false;
        }
        seq.transportLocked = false;
    }

    const double beatSeconds = seq.tempo > 1.0 ? 60.0 / seq.tempo : 0.5;
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    seq.samplesPerStep = std::max(beatSeconds / steps * rate, 8.0);
}

// A key pressed while the clock runs free starts the pattern from its first step at that key's
// sample, so playing along with a stopped host feels like pressing play.
void MirzoBaltekPlugin::seqKeyRestart(uint32_t pos) {
    if (!seq.keyRestart) return;
    seq.keyRestart = false;
    if (!sequencerModeSelected() || seq.transportLocked || seq.heldCount == 0) return;
    emitTime = pos;
    seqStopAll();
    seq.stepPos = 0.0;
    seq.lastOnset = kNoOnset;
    seq.nextOnset = 0.0;
    seq.running = true;
}

// A clock that runs only because keys are held stops at the sample the last key comes up.
void MirzoBaltekPlugin::seqKeyRelease(uint32_t pos) {
    if (!seq.running || seq.transportLocked || seq.hostPlaying || seq.heldCount > 0) return;
    emitTime = pos;
    seqStopAll();
    seq.running = false;
}

uint32_t MirzoBaltekPlugin::seqSubBlock(uint32_t pos, uint32_t end, uint32_t frames) {
    emitTime = pos;
    const double due =
        seq.stepPos + std::max(kOnsetTolerance, kSampleTolerance / seq.samplesPerStep);
    for (int started = 0; started < kMaxStepsPerSubBlock && due >= seq.nextOnset; ++started) {
        seqStartStep(seq.nextOnset);
        seq.nextOnset = nextOnsetAfter(seq.swing, seq.nextOnset);
    }
    if (seq.prevNote >= 0 && due >= seq.prevGateEnd) {
        endSequencerNote(seq.prevNote);
        seq.prevNote = -1;
    }
    if (seq.curNote >= 0 && due >= seq.curGateEnd) {
        endSequencerNote(seq.curNote);
        seq.curNote = -1;
    }

    // Cut the sub-block at the earliest pending onset or gate end, rounded up to a sample.
    double upcoming = seq.nextOnset;
    if (seq.prevNote >= 0) upcoming = std::min(upcoming, seq.prevGateEnd);
    if (seq.curNote >= 0) upcoming = std::min(upcoming, seq.curGateEnd);
    const double k = (upcoming - seq.stepPos) * seq.samplesPerStep;
    if (k >= 0.0 && k < static_cast<double>(frames)) {
        const auto cut = pos + static_cast<uint32_t>(std::ceil(k - kSampleTolerance));
        if (cut > pos && cut < end) end = cut;
    }
    return end;
}

void MirzoBaltekPlugin::seqAdvance(uint32_t rendered) {
    seq.stepPos += static_cast<double>(rendered) / seq.samplesPerStep;
}

// ---- steps ----

void MirzoBaltekPlugin::seqStartStep(double onset) {
    const int sel = seqPattern();
    const auto trigger = static_cast<int>(realValue(kParamPatternTrigger));
    int32_t anchor = seq.anchorPattern.load(std::memory_order_relaxed);
    const auto step = static_cast<int64_t>(std::floor(onset + kOnsetNudge));
    int64_t passes = 0;
    int64_t h = 0;
    const auto takeOver = [&](int64_t offset) {
        seq.passOffset = offset;
        anchor = sel;
        seq.anchorPattern.store(sel, std::memory_order_relaxed);
        seq.chainWalk = ChainWalk{};
    };
    if (trigger == kTriggerRestart && anchor >= 0 && sel != anchor) {
        seq.anchorStep = step;
        takeOver(0);
    } else {
        const int64_t n = stepCountFromValue(realValue(kParamSeqSteps));
        const int64_t rel = step - seq.anchorStep;
        passes = rel >= 0 ? rel / n : -((-rel + n - 1) / n);
        h = rel - passes * n;
        // At End waits for the first step of a pass; Instant switches at once and keeps the
        // position within the pattern.
        const bool mayChange = trigger != kTriggerAtEnd || anchor < 0 || h == 0;
        if (mayChange && (anchor < 0 || sel != anchor)) takeOver(anchor >= 0 ? passes : 0);
    }

    const int p =
        chainPatternAt(seq.chainWalk, seq.chainMode, seq.chainRepeat, anchor,
                       static_cast<int>(realValue(kParamChainLength)), passes - seq.passOffset);
    seq.lastOnset = onset;
    seq.playhead.store(static_cast<int32_t>(h), std::memory_order_relaxed);
    seq.playingPattern.store(p, std::memory_order_relaxed);

    const Step s = Step::unpack(loadStep(bank, p * kStepCount + static_cast<int>(h)));
    if (s.note < 0) return; // a rest lets the sounding note run to its own gate end

    const int32_t octaveShift = 12 * static_cast<int32_t>(realValue(kParamPatternOctave));
    const int32_t key = std::clamp(
        s.note + 12 * s.octave + kTransposeRoot + seq.transposeOffset + octaveShift, 0, 127);
    const double next = nextOnsetAfter(seq.swing, onset);
    const double gate = std::clamp(realValue(kParamGate), 0.05, 1.0);
    const double gateEnd = s.slide ? next + kSlideOverlap : onset + (next - onset) * gate;

    if (seq.curNote >= 0) {
        // The note before the sounding one is cut now: at most two are ever held, the second
        // only for a slide's overlap.
        if (seq.prevNote >= 0) endSequencerNote(seq.prevNote);
        seq.prevNote = seq.curNote;
        seq.prevGateEnd = seq.curGateEnd;
    }
    seq.curNote = key;
    seq.curGateEnd = gateEnd;
    engine.noteOnStep(static_cast<int16_t>(key), s.accent, s.vibrato);
    emitNote(true, key, s.accent);
}

void MirzoBaltekPlugin::endSequencerNote(int32_t key) {
    engine.noteOff(0, 0, static_cast<int16_t>(key), -1);
    emitNote(false, key, false);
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

// The port carries each key at most once: a note-on for a key still open there closes the open
// note first, and that note's own note-off is dropped when it comes. The engine still hears the
// two overlap, which is what makes it glide. A note-off with no queue to go on is owed.
void MirzoBaltekPlugin::emitNote(bool on, int32_t key, bool accent) {
    const auto k = static_cast<size_t>(std::clamp(key, 0, 127));
    const bool queue = outEvents && outEvents->try_push;
    if (!on) {
        if (seq.portSwallow[k] > 0) {
            --seq.portSwallow[k];
        } else if (seq.portOpen[k] && !queue) {
            seq.portOwed[k] = 1;
            seq.portOwes = true;
        } else if (seq.portOpen[k]) {
            seq.portOpen[k] = 0;
            pushNote(false, key, 0.0);
        }
        return;
    }
    if (!queue) return;
    if (seq.portOpen[k]) {
        pushNote(false, key, 0.0);
        ++seq.portSwallow[k];
    }
    seq.portOpen[k] = 1;
    // Below the accent threshold unless accented, so a recorded line keeps its accents when it
    // is played back.
    pushNote(true, key,
             accent ? 1.0 : std::clamp(realValue(kParamAccentThreshold) - 10.0, 1.0, 80.0) / 127.0);
}

void MirzoBaltekPlugin::pushNote(bool on, int32_t key, double velocity) {
    clap_event_note_t ev{};
    ev.header = {sizeof(ev), emitTime, CLAP_CORE_EVENT_SPACE_ID,
                 static_cast<uint16_t>(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
    ev.note_id = -1;
    ev.port_index = 0;
    ev.channel = 0;
    ev.key = static_cast<int16_t>(key);
    ev.velocity = velocity;
    outEvents->try_push(outEvents, &ev.header);
}

void MirzoBaltekPlugin::sendOwedNoteOffs() {
    if (!seq.portOwes || !outEvents || !outEvents->try_push) return;
    seq.portOwes = false;
    for (int32_t key = 0; key < 128; ++key) {
        if (!seq.portOwed[key]) continue;
        seq.portOwed[key] = 0;
        seq.portOpen[key] = 0;
        pushNote(false, key, 0.0);
    }
}

// ---- held keys ----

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

// ---- Live mode ----

bool MirzoBaltekPlugin::liveNoteConsumed(int32_t key, uint32_t time) {
    if (!liveModeSelected() || key < 0 || key > 127) return false;

    const int32_t learn = seq.learnTarget.exchange(-1);
    if (learn != -1) {
        if (mapTargetValid(learn))
            seq.noteMap[key].store(static_cast<uint8_t>(learn), std::memory_order_relaxed);
        return true;
    }

    const uint8_t mapped = seq.noteMap[key].load(std::memory_order_relaxed);
    if (mapped == kMapUnmapped) return false;
    const int cur = seqPattern();
    int target = -1;
    if (mapped == kMapPreviousPattern)
        target = steppedPattern(cur, -1, kPatternCount);
    else if (mapped == kMapNextPattern)
        target = steppedPattern(cur, 1, kPatternCount);
    else if (mapped < kPatternCount)
        target = mapped;
    if (target < 0 || target == cur) return true;

    const double value = std::clamp(target + 1.0, 1.0, static_cast<double>(kPatternCount));
    paramValues[kParamPattern].store(value);
    paramsDirty.store(true);
    if (outEvents && outEvents->try_push) {
        // The host records the switch like a move of the pattern control.
        clap_event_param_gesture_t gesture{};
        gesture.header = {sizeof(gesture), time, CLAP_CORE_EVENT_SPACE_ID,
                          CLAP_EVENT_PARAM_GESTURE_BEGIN, 0};
        gesture.param_id = kParamPattern;
        outEvents->try_push(outEvents, &gesture.header);
        clap_event_param_value_t ev{};
        ev.header = {sizeof(ev), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        ev.param_id = kParamPattern;
        ev.note_id = -1;
        ev.port_index = -1;
        ev.channel = -1;
        ev.key = -1;
        ev.value = value;
        outEvents->try_push(outEvents, &ev.header);
        gesture.header.type = CLAP_EVENT_PARAM_GESTURE_END;
        outEvents->try_push(outEvents, &gesture.header);
    }
    return true;
}

} // namespace mirzobaltek
