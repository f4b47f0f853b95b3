#include "sequencer/sequencer_player.h"

#include <algorithm>
#include <cmath>

namespace mirzobaltek {

namespace {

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
// A step that began less than this long ago and was not played yet is played late, not skipped.
constexpr double kCatchUpSteps = 0.5;
constexpr double kMinGate = 0.05;
constexpr double kMaxGate = 1.0;
constexpr double kMinSamplesPerStep = 8.0;
constexpr int kHighestKey = kMidiKeyCount - 1;

} // namespace

SequencerPlayer::SequencerPlayer(ParamStore& params, SequenceData& data, PlayerVoice& voice)
    : params_(params), data_(data), voice_(voice) {}

// ---- mode ----

bool SequencerPlayer::active() const {
    const auto mode = choiceOf<PlayMode>(params_.real(kParamMode));
    return mode == PlayMode::Sequencer || mode == PlayMode::Live;
}

bool SequencerPlayer::liveSelected() const {
    return choiceOf<PlayMode>(params_.real(kParamMode)) == PlayMode::Live;
}

int SequencerPlayer::selectedPattern() const {
    return static_cast<int>(
        std::clamp(params_.real(kParamPattern) - 1.0, 0.0, static_cast<double>(kPatternCount - 1)));
}

// The note source changed: nothing played by the old source may keep sounding.
void SequencerPlayer::checkMode() {
    const bool nowActive = active();
    if (nowActive == modeActive_) return;
    modeActive_ = nowActive;
    clearHeldKeys();
    stopAll();
    running_ = false;
    lastOnset_ = kNoOnset;
    if (voice_.holdsNotes()) voice_.releaseAll();
}

void SequencerPlayer::panic() {
    clearHeldKeys();
    stopAll();
}

void SequencerPlayer::reset() {
    clearHeldKeys();
    stopAll();
    running_ = false;
    lastOnset_ = kNoOnset;
    if (voice_.holdsNotes()) voice_.releaseAll();
}

// ---- held keys ----

void SequencerPlayer::keyDown(std::int32_t key, std::uint32_t time) {
    if (key < 0 || key > kHighestKey) return;
    if (liveKeyConsumed(key, time)) return;
    if (heldCount_ < kMaxHeldKeys) heldKeys_[heldCount_++] = key;
    retranspose();
    keyRestart_ = true;
}

void SequencerPlayer::keyUp(std::int32_t key) {
    if (key < 0 || key > kHighestKey) return;
    auto* begin = heldKeys_.begin();
    auto* end = begin + heldCount_;
    auto* found = std::find(begin, end, key);
    if (found != end) {
        std::copy(found + 1, end, found);
        --heldCount_;
    }
    retranspose();
}

void SequencerPlayer::clearHeldKeys() {
    heldCount_ = 0;
    transposeOffset_ = 0;
}

// The most recent key still held sets the transposition; Live mode never transposes.
void SequencerPlayer::retranspose() {
    transposeOffset_ =
        liveSelected() || heldCount_ == 0 ? 0 : heldKeys_[heldCount_ - 1] - kTransposeRoot;
}

// ---- Live mode ----

void SequencerPlayer::setLearnTarget(int target) {
    learnTarget_.store(mapTargetValid(target) ? target : -1, std::memory_order_relaxed);
}

bool SequencerPlayer::liveKeyConsumed(std::int32_t key, std::uint32_t time) {
    if (!liveSelected()) return false;

    // The exchange hands the target to exactly one key.
    const std::int32_t learn = learnTarget_.exchange(-1, std::memory_order_relaxed);
    if (learn != -1) {
        if (mapTargetValid(learn)) data_.setMapByte(key, static_cast<std::uint8_t>(learn));
        return true;
    }

    const std::uint8_t mapped = data_.mapByte(key);
    if (mapped == kMapUnmapped) return false;
    const int cur = selectedPattern();
    int target = -1;
    if (mapped == kMapPreviousPattern)
        target = steppedPattern(cur, -1, kPatternCount);
    else if (mapped == kMapNextPattern)
        target = steppedPattern(cur, 1, kPatternCount);
    else if (mapped < kPatternCount)
        target = mapped;
    if (target < 0 || target == cur) return true;

    const double value = std::clamp(target + 1.0, 1.0, static_cast<double>(kPatternCount));
    params_.apply(kParamPattern, value);
    // The host records the switch like a move of the pattern control.
    if (out_) out_->paramGesture(time, kParamPattern, value);
    return true;
}

// ---- the clock ----

void SequencerPlayer::readTempo(const Transport& transport) {
    if (transport.present && transport.hasTempo && transport.tempo > 1.0 &&
        std::isfinite(transport.tempo))
        tempo_ = transport.tempo;
}

void SequencerPlayer::blockStart(const Transport& transport) {
    // The flag carries nothing but itself.
    if (clearHeldRequest_.exchange(false, std::memory_order_relaxed)) clearHeldKeys();
    readTempo(transport);
    blockTempo_.store(tempo_, std::memory_order_relaxed);
    if (!active()) {
        if (running_) {
            stopAll();
            running_ = false;
        }
        return;
    }

    swing_ = std::clamp((params_.real(kParamSwing) * 0.01 - 0.5) * 2.0, 0.0, 0.5);
    const double steps = stepsPerBeat(static_cast<int>(params_.real(kParamSeqRate)));

    const bool playing = transport.present && transport.playing;
    hostPlaying_ = playing;
    const bool locked = playing && transport.hasBeats;
    const bool freeRunning = !locked && (playing || heldCount_ > 0);
    bool relocated = false;
    if (locked) {
        const double hostPos = transport.beats * steps;
        if (running_ && transportLocked_) {
            // The last block ended on the loop end: the position goes on from the loop start
            // here, where the host says it is.
            const double span = loopEnd_ - loopStart_;
            if (looping_ && stepPos_ + sampleTolerance() >= loopEnd_ &&
                std::fabs(hostPos - (stepPos_ - span)) <= kJumpThreshold)
                foldAtLoopEnd();
            if (std::fabs(hostPos - stepPos_) > kJumpThreshold) {
                relocate();
                relocated = true;
            }
        } else if (running_) {
            // From the free clock to the host's: the position is simply taken from the host,
            // and the notes sounding keep their lengths.
            const double jump = hostPos - stepPos_;
            if (std::fabs(jump) > kJumpThreshold) {
                anchorStep_ = 0;
                lastOnset_ += jump;
                curGateEnd_ += jump;
                prevGateEnd_ += jump;
            }
        } else {
            lastOnset_ = kNoOnset;
        }
        stepPos_ = hostPos;
    } else if (freeRunning && !running_) {
        stepPos_ = 0.0;
        lastOnset_ = kNoOnset;
    }

    if (locked || freeRunning) {
        running_ = true;
        transportLocked_ = locked;
        if (curNote_ < 0 && prevNote_ < 0 && voice_.holdsNotes()) voice_.releaseAll();
        chooseNextOnset(relocated);
    } else {
        if (running_) {
            stopAll();
            running_ = false;
        }
        transportLocked_ = false;
    }

    const double beatSeconds = tempo_ > 1.0 ? 60.0 / tempo_ : 0.5;
    const double rate = sampleRate_ > 0.0 ? sampleRate_ : kFallbackSampleRate;
    samplesPerStep_ = std::max(beatSeconds / steps * rate, kMinSamplesPerStep);
    armLoop(transport, steps);
}

// The next step to start from stepPos_: the first onset ahead that has not been played. A step
// that began less than half a step ago and was not played yet is played at once (the transport
// started, or a loop went back, just past its onset); after a relocation the step under the new
// position is, however far into it.
void SequencerPlayer::chooseNextOnset(bool relocated) {
    nextOnset_ = firstOnsetFrom(swing_, stepPos_);
    if (nextOnset_ <= lastOnset_ + kOnsetTolerance)
        nextOnset_ = firstOnsetFrom(swing_, lastOnset_ + kOnsetNudge);
    const double latest = latestOnsetUpTo(swing_, stepPos_);
    if (latest > lastOnset_ + kOnsetTolerance && (relocated || stepPos_ - latest < kCatchUpSteps))
        nextOnset_ = latest;
}

void SequencerPlayer::armLoop(const Transport& transport, double steps) {
    const double start = transport.loopStart * steps;
    const double end = transport.loopEnd * steps;
    // A loop shorter than two samples could not move the position past its end.
    looping_ = transportLocked_ && transport.looping && std::isfinite(start) &&
               std::isfinite(end) && (end - start) * samplesPerStep_ >= 2.0 &&
               stepPos_ + sampleTolerance() < end;
    loopStart_ = start;
    loopEnd_ = end;
}

double SequencerPlayer::sampleTolerance() const {
    return std::max(kOnsetTolerance, kSampleTolerance / samplesPerStep_);
}

// The position reached the loop end: it goes on from the loop start on this very sample. The
// notes sounding were started on their own steps, so they keep their lengths, and the step at the
// loop start is played at once.
void SequencerPlayer::foldAtLoopEnd() {
    const double span = loopEnd_ - loopStart_;
    stepPos_ -= span;
    lastOnset_ -= span;
    curGateEnd_ -= span;
    prevGateEnd_ -= span;
    // Counted again from the song start, every pass plays the same patterns of a chain.
    anchorStep_ = 0;
    chooseNextOnset(false);
}

// The host moved the position without a loop range to go by: a loop reported only in the block
// after the one that crossed its end, a scrub, a relocation. A note started since belongs to the
// old timeline, and so does any note still sounding: they end now, and the step under the new
// position starts at once.
void SequencerPlayer::relocate() {
    if (prevNote_ >= 0) endNote(prevNote_);
    if (curNote_ >= 0) endNote(curNote_);
    prevNote_ = curNote_ = -1;
    anchorStep_ = 0;
    lastOnset_ = kNoOnset;
}

void SequencerPlayer::subBlockStart(std::uint32_t pos) {
    // A key pressed while the clock runs free starts the pattern from its first step at that
    // key's sample, so playing along with a stopped host feels like pressing play.
    if (keyRestart_) {
        keyRestart_ = false;
        if (active() && !transportLocked_ && heldCount_ > 0) {
            emitTime_ = pos;
            stopAll();
            stepPos_ = 0.0;
            lastOnset_ = kNoOnset;
            nextOnset_ = 0.0;
            running_ = true;
        }
    }
    // A clock that runs only because keys are held stops at the sample the last key comes up.
    if (running_ && !transportLocked_ && !hostPlaying_ && heldCount_ == 0) {
        emitTime_ = pos;
        stopAll();
        running_ = false;
    }
}

std::uint32_t SequencerPlayer::subBlock(std::uint32_t pos, std::uint32_t end,
                                        std::uint32_t frames) {
    emitTime_ = pos;
    double due = stepPos_ + sampleTolerance();
    if (looping_ && due >= loopEnd_) {
        foldAtLoopEnd();
        due = stepPos_ + sampleTolerance();
    }
    for (int started = 0; started < kMaxStepsPerSubBlock && due >= nextOnset_; ++started) {
        startStep(nextOnset_);
        nextOnset_ = nextOnsetAfter(swing_, nextOnset_);
    }
    if (prevNote_ >= 0 && due >= prevGateEnd_) {
        endNote(prevNote_);
        prevNote_ = -1;
    }
    if (curNote_ >= 0 && due >= curGateEnd_) {
        endNote(curNote_);
        curNote_ = -1;
    }

    // Cut the sub-block at the earliest pending onset or gate end, rounded up to a sample.
    double upcoming = nextOnset_;
    if (prevNote_ >= 0) upcoming = std::min(upcoming, prevGateEnd_);
    if (curNote_ >= 0) upcoming = std::min(upcoming, curGateEnd_);
    if (looping_) upcoming = std::min(upcoming, loopEnd_);
    const double k = (upcoming - stepPos_) * samplesPerStep_;
    if (k >= 0.0 && k < static_cast<double>(frames)) {
        const auto cut = pos + static_cast<std::uint32_t>(std::ceil(k - kSampleTolerance));
        if (cut > pos && cut < end) end = cut;
    }
    return end;
}

void SequencerPlayer::advance(std::uint32_t rendered) {
    stepPos_ += static_cast<double>(rendered) / samplesPerStep_;
}

// ---- steps ----

void SequencerPlayer::startStep(double onset) {
    const int sel = selectedPattern();
    const auto trigger = choiceOf<PatternTrigger>(params_.real(kParamPatternTrigger));
    std::int32_t anchor = anchorPattern_.load(std::memory_order_relaxed);
    const auto step = static_cast<std::int64_t>(std::floor(onset + kOnsetNudge));
    std::int64_t passes = 0;
    std::int64_t h = 0;
    const auto takeOver = [&](std::int64_t offset) {
        passOffset_ = offset;
        anchor = sel;
        anchorPattern_.store(sel, std::memory_order_relaxed);
        chainWalk_ = ChainWalk{};
    };
    if (trigger == PatternTrigger::Restart && anchor >= 0 && sel != anchor) {
        anchorStep_ = step;
        takeOver(0);
    } else {
        const std::int64_t n = stepCountFromValue(params_.real(kParamSeqSteps));
        const std::int64_t rel = step - anchorStep_;
        passes = rel >= 0 ? rel / n : -((-rel + n - 1) / n);
        h = rel - passes * n;
        // At End waits for the first step of a pass; Instant switches at once and keeps the
        // position within the pattern.
        const bool mayChange = trigger != PatternTrigger::AtEnd || anchor < 0 || h == 0;
        if (mayChange && (anchor < 0 || sel != anchor)) takeOver(anchor >= 0 ? passes : 0);
    }

    const int p =
        chainPatternAt(chainWalk_, data_.chainModes(), data_.chainRepeats(), anchor,
                       static_cast<int>(params_.real(kParamChainLength)), passes - passOffset_);
    lastOnset_ = onset;
    playhead_.store(static_cast<std::int32_t>(h), std::memory_order_relaxed);
    playingPattern_.store(p, std::memory_order_relaxed);

    const Step s = Step::unpack(data_.stepAt(p * kStepCount + static_cast<int>(h)));
    if (s.note < 0) return; // a rest lets the sounding note run to its own gate end

    const std::int32_t octaveShift =
        12 * static_cast<std::int32_t>(params_.real(kParamPatternOctave));
    const std::int32_t key = std::clamp(
        s.note + 12 * s.octave + kTransposeRoot + transposeOffset_ + octaveShift, 0, kHighestKey);
    const double next = nextOnsetAfter(swing_, onset);
    const double gate = std::clamp(params_.real(kParamGate), kMinGate, kMaxGate);
    double gateEnd = s.slide ? next + kSlideOverlap : onset + (next - onset) * gate;
    // A step started late (the transport started or jumped into it) keeps its gate's share of
    // what is left of it, so that it sounds rather than ending where it starts.
    if (!s.slide && (stepPos_ - onset) * samplesPerStep_ >= 1.0)
        gateEnd = std::max(gateEnd, stepPos_ + (next - stepPos_) * gate);

    if (curNote_ >= 0) {
        // The note before the sounding one is cut now: at most two are ever held, the second
        // only for a slide's overlap.
        if (prevNote_ >= 0) endNote(prevNote_);
        prevNote_ = curNote_;
        prevGateEnd_ = curGateEnd_;
    }
    curNote_ = key;
    curGateEnd_ = gateEnd;
    voice_.stepOn(static_cast<std::int16_t>(key), s.accent, s.vibrato);
    emitNote(true, key, s.accent);
}

void SequencerPlayer::endNote(std::int32_t key) {
    voice_.stepOff(static_cast<std::int16_t>(key));
    emitNote(false, key, false);
}

void SequencerPlayer::stopAll() {
    const bool sounding = curNote_ >= 0 || prevNote_ >= 0;
    if (sounding) {
        if (prevNote_ >= 0) emitNote(false, prevNote_, false);
        if (curNote_ >= 0) emitNote(false, curNote_, false);
    }
    curNote_ = -1;
    prevNote_ = -1;
    playhead_.store(-1, std::memory_order_relaxed);
    playingPattern_.store(-1, std::memory_order_relaxed);
    anchorPattern_.store(-1, std::memory_order_relaxed);
    anchorStep_ = 0;
    if (sounding) voice_.releaseAll();
}

// ---- the Note Out port ----

// The port carries each key at most once: a note-on for a key still open there closes the open
// note first, and that note's own note-off is dropped when it comes. The voice still hears the
// two overlap, which is what makes it glide. A note-off with no queue to go on is owed.
void SequencerPlayer::emitNote(bool on, std::int32_t key, bool accent) {
    const auto k = static_cast<std::size_t>(std::clamp(key, 0, kHighestKey));
    const auto key16 = static_cast<std::int16_t>(key);
    if (!on) {
        if (portSwallow_[k] > 0) {
            --portSwallow_[k];
        } else if (portOpen_[k] && !out_) {
            portOwed_[k] = 1;
            portOwes_ = true;
        } else if (portOpen_[k]) {
            portOpen_[k] = 0;
            out_->note(emitTime_, false, key16, 0.0);
        }
        return;
    }
    if (!out_) return;
    if (portOpen_[k]) {
        out_->note(emitTime_, false, key16, 0.0);
        ++portSwallow_[k];
    }
    portOpen_[k] = 1;
    // Below the accent threshold unless accented, so a recorded line keeps its accents when it
    // is played back.
    out_->note(emitTime_, true, key16,
               accent ? 1.0
                      : std::clamp(params_.real(kParamAccentThreshold) - 10.0, 1.0, 80.0) / 127.0);
}

void SequencerPlayer::sendOwedNoteOffs() {
    if (!portOwes_ || !out_) return;
    portOwes_ = false;
    for (int key = 0; key < kMidiKeyCount; ++key) {
        if (!portOwed_[key]) continue;
        portOwed_[key] = 0;
        portOpen_[key] = 0;
        out_->note(emitTime_, false, static_cast<std::int16_t>(key), 0.0);
    }
}

} // namespace mirzobaltek
