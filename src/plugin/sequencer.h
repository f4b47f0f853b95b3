#pragma once

// The sequencer's share of the instance: playback position, chain progress, held keys and the
// Live-mode key map, plus the per-pattern chain settings. Playback fields belong to the audio
// thread; the fields the editor also reads or writes are atomics (relaxed: each is one whole
// word and nothing is ordered around it), noted where they are declared.

#include <array>
#include <atomic>
#include <cstdint>

#include "pattern/steps.h"

namespace mirzobaltek {

inline constexpr int kMaxHeldKeys = 16;
inline constexpr double kNoOnset = -1e18;

// Chain modes, per pattern.
inline constexpr std::int32_t kChainStay = 0;
inline constexpr std::int32_t kChainNext = 1;
inline constexpr std::int32_t kChainFirst = 2;
inline constexpr std::int32_t kChainRandom = 3;

// Live-mode map bytes besides a pattern index 0..63.
inline constexpr std::uint8_t kMapNextPattern = 253;
inline constexpr std::uint8_t kMapPreviousPattern = 254;
inline constexpr std::uint8_t kMapUnmapped = 255;
// The same two targets as the editor names them (the map bytes read as signed bytes).
inline constexpr int kMapTargetPrevious = -2;
inline constexpr int kMapTargetNext = -3;
// A pattern 0..63, kMapTargetPrevious or kMapTargetNext.
bool mapTargetValid(int target);

// One column of per-pattern chain settings (modes or repeat counts), shared with the editor.
using ChainColumn = std::array<std::atomic<std::int32_t>, kPatternCount>;

// Cached progress through a chain, so that playing on costs one pass per pattern end.
struct ChainWalk {
    std::int32_t start = -1;      // the pattern the walk started from
    std::int64_t pass = 0;        // passes walked so far
    std::int32_t current = 0;     // the pattern after those passes
    std::int64_t repeatCount = 1; // passes already played of current, the running one included
};

struct SequencerState {
    SequencerState();

    bool running = false;
    bool transportLocked = false;
    double stepPos = 0.0; // in steps from the song start or the free-running start
    double nextOnset = 0.0;
    double lastOnset = kNoOnset;
    double swing = 0.0; // delay of every odd step, in steps, 0..0.5
    double samplesPerStep = 1000.0;
    double tempo = 120.0;                   // the last host tempo above 1 BPM
    std::atomic<double> exportTempo{120.0}; // audio thread writes, editor's MIDI export reads

    std::int32_t curNote = -1;
    std::int32_t prevNote = -1; // still held for a slide
    double curGateEnd = 0.0;
    double prevGateEnd = 0.0;

    std::atomic<std::int32_t> anchorPattern{-1}; // audio thread writes, editor reads
    std::int64_t anchorStep = 0;
    std::int64_t passOffset = 0;
    ChainWalk chainWalk;

    // Per-pattern chain settings: editor, host events and state load write, the audio thread
    // reads at each step start.
    ChainColumn chainMode;
    ChainColumn chainRepeat; // 1..256

    std::atomic<std::int32_t> playhead{-1};       // audio thread writes, editor reads
    std::atomic<std::int32_t> playingPattern{-1}; // audio thread writes, editor reads

    bool hostPlaying = false; // the transport of the current block is playing

    // The Note Out port as the host has heard it. Only process and params.flush touch these,
    // and the host never runs the two at once.
    std::array<std::uint8_t, 128> portOpen{}; // keys with a note-on out and no note-off yet
    // Note-offs to drop: their notes were closed early for a new note of the same key.
    std::array<std::uint8_t, 128> portSwallow{};
    // Note-offs that fell due with no output queue, for the next queue there is.
    std::array<std::uint8_t, 128> portOwed{};
    bool portOwes = false;

    std::int32_t transposeOffset = 0;
    std::array<std::int32_t, kMaxHeldKeys> heldKeys{}; // oldest first
    std::int32_t heldCount = 0;
    bool keyRestart = false;
    std::atomic<bool> clearHeldRequest{false}; // editor sets, audio thread takes by exchange

    // Live-mode map by key: a pattern, kMapNextPattern, kMapPreviousPattern or kMapUnmapped.
    // Editor, audio thread (learning) and state load write single bytes.
    std::array<std::atomic<std::uint8_t>, 128> noteMap;
    std::atomic<std::int32_t> learnTarget{-1}; // editor stores, audio thread takes by exchange
};

// The bank's steps are shared with the editor and the main thread one whole 16-bit word at a
// time; relaxed is enough because nothing else is published with a step.
inline std::uint16_t loadStep(PatternBank& bank, int index) {
    return std::atomic_ref<std::uint16_t>(bank[index]).load(std::memory_order_relaxed);
}
inline void storeStep(PatternBank& bank, int index, std::uint16_t packed) {
    std::atomic_ref<std::uint16_t>(bank[index]).store(packed, std::memory_order_relaxed);
}

// The step grid: step j starts at j, or at j + swing when j is odd (swing 0..0.5, in steps).
double stepOnset(double swing, std::int64_t step);
// The first onset at or after pos (with a 1e-9 tolerance).
double firstOnsetFrom(double swing, double pos);
// The onset of the step after the one starting at onset; always later than onset.
double nextOnsetAfter(double swing, double onset);
// The latest onset at or before pos (with a 1e-9 tolerance).
double latestOnsetUpTo(double swing, double pos);

// The fixed choice of a Random chain at pass index i: the same pass always picks the same way.
std::uint32_t chainHash(std::int64_t pass);
// The pattern a chain starting at `start` plays after `passes` passes, walking on from the
// cached walk where possible. start is clamped to 0..63, length to 1..64.
int chainPatternAt(ChainWalk& walk, const ChainColumn& modes, const ChainColumn& repeats, int start,
                   int length, std::int64_t passes);
// At most this many passes are walked in one call, so that a host position absurdly far into
// the song costs a bounded amount of work per step; the walk catches up over the next steps.
inline constexpr std::int64_t kMaxChainPassesPerCall = 65536;

// Steps per beat of a seq_rate index (1/32, 1/16T, 1/16, 1/8T, 1/8); 4 outside 0..4.
double stepsPerBeat(int index);
// Beats of a delay_div index (1/32 ... 1/2); 0.5 outside 0..8.
double delayDivisionBeats(int index);

} // namespace mirzobaltek
