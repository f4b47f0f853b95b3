/*
 * Publishes the audio thread's output meter and hands it the editor's audition requests. hold
 * decays each channel's peak hold, takes the block's peak and stores the result in the meter
 * atomics. takeShots drains the shot count the editor raised, and peaks reads the meters back on
 * the editor's thread.
 */
#include "plugin/editor/editor_feed.h"

#include <algorithm>
#include <cmath>

#include "sequencer/sample_rate.h"

namespace mirzobaltek {

namespace {

constexpr double kMeterFallSeconds = 0.35;

static_assert(std::atomic<float>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a word shared with the audio thread needs a lock on this machine");

} // namespace

void EditorFeed::hold(float peakLeft, float peakRight, std::uint32_t frames, double sampleRate) {
    const double rate = sampleRate > 0.0 ? sampleRate : kFallbackSampleRate;
    // The fall factor is exp(-t / 0.35) for a block lasting t seconds: 512 frames at 48000 Hz last
    // about 0.0107 s, which gives a factor of about 0.970 per block.
    const float fall =
        static_cast<float>(std::exp(-(static_cast<double>(frames) / rate) / kMeterFallSeconds));
    holdLeft_ = std::max(holdLeft_ * fall, peakLeft);
    holdRight_ = std::max(holdRight_ * fall, peakRight);
    meterLeft_.store(holdLeft_, std::memory_order_relaxed);
    meterRight_.store(holdRight_, std::memory_order_relaxed);
}

std::uint32_t EditorFeed::takeShots() {
    // Relaxed: the count carries nothing but itself. The plain load keeps the usual block
    // (no shot asked for) free of a locked instruction.
    if (shotRequests_.load(std::memory_order_relaxed) == 0) return 0;
    // Requests past kMaxShotsPerBlock are cleared by the exchange and not carried to the next
    // block: 6 pending requests play 4.
    return std::min(shotRequests_.exchange(0, std::memory_order_relaxed), kMaxShotsPerBlock);
}

void EditorFeed::peaks(float& left, float& right) const {
    left = meterLeft_.load(std::memory_order_relaxed);
    right = meterRight_.load(std::memory_order_relaxed);
}

} // namespace mirzobaltek
