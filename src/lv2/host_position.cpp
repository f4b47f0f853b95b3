/*
 * Reads a time:Position object into range-checked fields, merges them into the kept transport with
 * beats converted to quarter notes, moves it forward per block at the current tempo and speed, and
 * builds a CLAP transport event with fixed-point positions. Until apply takes a position the
 * values are the defaults: 120 quarters per minute, 4/4, stopped at zero.
 */
#include "lv2/host_position.h"

#include <cmath>
#include <optional>

#include "lv2/atom_reader.h"

namespace mirzobaltek {

namespace {

constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 1000.0;
constexpr double kMaxBeatUnit = 256.0;
constexpr double kMaxBeatsPerBar = 1024.0;
// About thirty years at 120 BPM, and still exact in CLAP's fixed-point beat time.
constexpr double kMaxBeats = 1e9;
constexpr double kMaxSeconds = 1e9;

// NaN and infinities fail isfinite, so they are dropped like out-of-range values.
std::optional<double> within(double v, double lo, double hi) {
    if (std::isfinite(v) && v >= lo && v <= hi) return v;
    return std::nullopt;
}

// Clamps to ±limit before scaling so the product fits in 64 bits, then rounds to the nearest step.
std::int64_t fixedPoint(double v, double limit, std::int64_t factor) {
    const double clamped = std::fmax(-limit, std::fmin(limit, v));
    return static_cast<std::int64_t>(std::llround(clamped * static_cast<double>(factor)));
}

// What one time:Position object says, each field only when it is usable.
struct PositionFields {
    std::optional<double> speed, tempo, beatUnit, beatsPerBar, bar, barBeat, beat, frame;
};

PositionFields readFields(const LV2_Atom_Object* obj, const Lv2Uris& uris) {
    PositionFields f;
    forEachProperty(obj, [&](std::uint32_t key, const LV2_Atom& value) {
        double v = 0.0;
        // Key 0 is a URI the host could not map; values that atomNumber does not read as a number
        // are skipped.
        if (key == 0 || !atomNumber(&value, uris, v)) return;
        if (key == uris.timeSpeed)
            f.speed = within(v, -kMaxTempo, kMaxTempo);
        else if (key == uris.timeBeatsPerMinute)
            f.tempo = within(v, kMinTempo, kMaxTempo);
        else if (key == uris.timeBeatUnit)
            f.beatUnit = within(std::round(v), 1.0, kMaxBeatUnit);
        else if (key == uris.timeBeatsPerBar)
            f.beatsPerBar = within(v, 1e-3, kMaxBeatsPerBar);
        else if (key == uris.timeBar)
            f.bar = within(v, -kMaxBeats, kMaxBeats);
        else if (key == uris.timeBarBeat)
            f.barBeat = within(v, 0.0, kMaxBeatsPerBar);
        else if (key == uris.timeBeat)
            f.beat = within(v, -kMaxBeats, kMaxBeats);
        else if (key == uris.timeFrame)
            f.frame = within(v, 0.0, 9.0e15);
    });
    return f;
}

} // namespace

bool HostPosition::apply(const LV2_Atom_Object* position, const Lv2Uris& uris) {
    // With timePosition unmapped (0) an object of type 0 would otherwise match.
    if (position == nullptr || position->body.otype != uris.timePosition || uris.timePosition == 0)
        return false;
    const PositionFields f = readFields(position, uris);
    // Set even when no field was usable.
    known_ = true;
    if (f.speed) speed_ = *f.speed;
    if (f.beatUnit) beatUnit_ = *f.beatUnit;
    if (f.beatsPerBar) beatsPerBar_ = *f.beatsPerBar;
    // Uses the beat unit just taken from this object, if it had one. With unit 8, toQuarters is
    // 0.5 and 120 eighths per minute become 60 quarters per minute.
    const double toQuarters = 4.0 / beatUnit_;
    if (f.tempo) {
        tempo_ = *f.tempo * toQuarters;
        hasTempo_ = true;
    }
    // An absolute beat wins; bar and barBeat are used only together. Bar 2 and barBeat 1.5 in 4/4
    // give (8 + 1.5) × 1 = 9.5 quarters.
    if (f.beat) {
        beats_ = *f.beat * toQuarters;
        hasBeats_ = true;
    } else if (f.bar && f.barBeat) {
        beats_ = (*f.bar * beatsPerBar_ + *f.barBeat) * toQuarters;
        hasBeats_ = true;
    }
    if (f.frame) {
        frame_ = *f.frame;
        hasFrame_ = true;
    }
    return true;
}

void HostPosition::advance(std::uint32_t frames, double sampleRate) {
    // A stopped transport or an unusable rate leaves the position as it is; a negative speed moves
    // it back.
    if (speed_ == 0.0 || !(sampleRate > 0.0)) return;
    const double seconds = static_cast<double>(frames) / sampleRate * speed_;
    // At 48000 Hz, 480 frames at speed 1 are 0.01 s, which at tempo 120 adds 0.02 quarters.
    beats_ = std::fmax(-kMaxBeats, std::fmin(kMaxBeats, beats_ + seconds * tempo_ / 60.0));
    frame_ += static_cast<double>(frames) * speed_;
}

clap_event_transport_t HostPosition::clapTransport(double sampleRate) const {
    clap_event_transport_t t{};
    t.header = {sizeof(t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    // Always set, because beatsPerBar_ and beatUnit_ always hold a value (4/4 by default).
    t.flags = CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    if (hasTempo_) t.flags |= CLAP_TRANSPORT_HAS_TEMPO;
    if (hasBeats_) t.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    if (hasFrame_ && sampleRate > 0.0) t.flags |= CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
    if (playing()) t.flags |= CLAP_TRANSPORT_IS_PLAYING;
    t.tempo = tempo_;
    t.song_pos_beats = fixedPoint(beats_, kMaxBeats, CLAP_BEATTIME_FACTOR);
    if (sampleRate > 0.0)
        t.song_pos_seconds = fixedPoint(frame_ / sampleRate, kMaxSeconds, CLAP_SECTIME_FACTOR);
    // A bar's length in quarters: 6/8 gives 3, so beats_ 7 is bar 2, starting at quarter 6.
    const double barQuarters = beatsPerBar_ * 4.0 / beatUnit_;
    const double bar = std::floor(beats_ / barQuarters);
    t.bar_number = static_cast<std::int32_t>(std::fmax(-2e9, std::fmin(2e9, bar)));
    t.bar_start = fixedPoint(bar * barQuarters, kMaxBeats, CLAP_BEATTIME_FACTOR);
    // beatsPerBar_ may be fractional; it is rounded, with at least 1. beatUnit_ is a whole number
    // from 1 to 256, so it fits.
    t.tsig_num = static_cast<std::uint16_t>(std::fmax(1.0, std::round(beatsPerBar_)));
    t.tsig_denom = static_cast<std::uint16_t>(beatUnit_);
    return t;
}

} // namespace mirzobaltek
