#pragma once

// What passes between an instance's run and its editor's side (the LV2 UI), neither waiting for
// the other:
// - reports: the parameter changes the instance made itself (the editor's drags, RESET, the
//   sequencer's pattern changes) with their gesture begin and end, from run to the UI, which
//   writes them to the host's ports and marks the gestures with ui:touch;
// - echoes: the port values the UI wrote to the host, from the UI to run, so that run knows
//   them when the host hands them back on the ports and does not apply an old value over a
//   newer one while a drag is still going on;
// - the value run last saw on each control port, which the UI compares against so that it
//   never writes a host's own change back to it.
//
// Threads: run is the audio thread; the UI side is the host's UI thread.

#include <array>
#include <atomic>
#include <cstdint>

#include "lv2/spsc_ring.h"
#include "params/param_ids.h"

namespace mirzobaltek {

struct ParamReport {
    enum class Kind : std::uint8_t { Begin, Value, End };
    Kind kind = Kind::Value;
    std::uint32_t id = 0;
    double plain = 0.0; // Value only
};

struct PortEcho {
    std::uint32_t port = 0;
    float value = 0.0f;
};

class UiLink {
public:
    UiLink() {
        for (auto& v : seen_)
            v.store(0.0f, std::memory_order_relaxed);
    }

    // ---- run ----

    // Queued only while a UI listens; a report that finds the ring full is lost, and the UI is
    // told so it can catch up from the values themselves.
    void report(const ParamReport& r) {
        if (!attached_.load(std::memory_order_relaxed)) return;
        if (!reports_.push(r)) overflow_.store(true, std::memory_order_relaxed);
    }
    bool nextEcho(PortEcho& e) { return echoes_.pop(e); }
    void seePort(std::uint32_t port, float value) {
        seen_[port].store(value, std::memory_order_relaxed);
    }

    // ---- the UI ----

    void attach() {
        ParamReport stale;
        while (reports_.pop(stale)) {}
        overflow_.store(false, std::memory_order_relaxed);
        attached_.store(true, std::memory_order_relaxed);
    }
    void detach() { attached_.store(false, std::memory_order_relaxed); }
    bool nextReport(ParamReport& r) { return reports_.pop(r); }
    bool takeOverflow() { return overflow_.exchange(false, std::memory_order_relaxed); }
    // Before the value goes to the host.
    void wrote(std::uint32_t port, float value) { echoes_.push({port, value}); }
    float seenPort(std::uint32_t port) const { return seen_[port].load(std::memory_order_relaxed); }

private:
    static constexpr std::uint32_t kRingSize = 1024;

    SpscRing<ParamReport, kRingSize> reports_;
    SpscRing<PortEcho, kRingSize> echoes_;
    std::atomic<bool> attached_{false};
    std::atomic<bool> overflow_{false};
    std::array<std::atomic<float>, kParamCount> seen_;
};

} // namespace mirzobaltek
