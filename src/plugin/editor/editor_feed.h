#pragma once

// The few words the audio thread and the editor exchange besides parameters and patterns: the
// output meter, whether a note sounds, the count of note starts (the header's ornament follows
// it), and the audition shots the editor asks for.
//
// Threads: afterBlock and takeShots on the audio thread; the rest on the editor's thread. Each
// word stands alone, so all are relaxed: the editor reads them again on every tick.

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "dsp/block_peak.h"

namespace mirzobaltek {

// At most this many audition shots are played per block; further ones of the same block drop.
inline constexpr std::uint32_t kMaxShotsPerBlock = 4;

class EditorFeed {
public:
    // ---- the audio thread ----

    // After each block: the output's peak hold falls with a time constant of 0.35 s and takes
    // the block's peaks (a block of 0 frames changes nothing). Returns the block's peak.
    float afterBlock(const float* left, const float* right, std::uint32_t frames, double sampleRate,
                     bool noteSounds, std::uint32_t noteStarts) {
        voiceCount_.store(noteSounds ? 1u : 0u, std::memory_order_relaxed);
        noteStarts_.store(noteStarts, std::memory_order_relaxed);
        if (frames == 0) return 0.0f;
        const float peakLeft = blockPeak(left, frames);
        const float peakRight = blockPeak(right, frames);
        hold(peakLeft, peakRight, frames, sampleRate);
        return std::max(peakLeft, peakRight);
    }
    // The shots asked for since the last block, at most kMaxShotsPerBlock.
    std::uint32_t takeShots();

    // ---- the editor's thread ----

    void peaks(float& left, float& right) const;
    std::uint32_t voiceCount() const { return voiceCount_.load(std::memory_order_relaxed); }
    std::uint32_t noteStarts() const { return noteStarts_.load(std::memory_order_relaxed); }
    void askShot() { shotRequests_.fetch_add(1, std::memory_order_relaxed); }

private:
    void hold(float peakLeft, float peakRight, std::uint32_t frames, double sampleRate);

    std::atomic<float> meterLeft_{0.0f};
    std::atomic<float> meterRight_{0.0f};
    std::atomic<std::uint32_t> voiceCount_{0};
    std::atomic<std::uint32_t> noteStarts_{0};
    std::atomic<std::uint32_t> shotRequests_{0};
    float holdLeft_ = 0.0f; // audio thread only
    float holdRight_ = 0.0f;
};

} // namespace mirzobaltek
