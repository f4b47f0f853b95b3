#pragma once

// The instance's 65 parameters: plain values, modulation, the dirty flag that wakes the engine
// sync, and the editor's edit queue with the gestures it reports to the host.
//
// Threads. Every word has one writer:
// - the audio side, which is process or params.flush (the host never runs the two at once),
//   writes the applied values, the modulation and the dirty flag, and drains the edit ring;
// - the editor's thread (the host's main thread, or the editor's clock thread) writes its pending
//   values and the edit ring;
// - the host's main thread writes its own pending values (state and preset loads).
// A pending value travels to the audio side, which applies it at its next block or sub-block
// start. Until then it is what everyone else is shown: the editor, the host's get_value, a state
// or preset save. Of two pending values of one parameter the later one wins.
// The applied values are what the sound is made of: the engine, the sequencer and the delay read
// them, and host events write them.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "params/param_table.h"

namespace mirzobaltek {

enum class EditKind : std::uint8_t { BeginGesture = 0, SetValue = 1, EndGesture = 2 };

// One editor edit on its way to the host.
struct GuiEdit {
    std::uint32_t id = 0;
    double value = 0.0; // plain value; meaningful for SetValue only
    EditKind kind = EditKind::SetValue;
};

inline constexpr std::uint32_t kEditQueueSize = 512;

// The thread a pending value comes from; each has its own slots.
enum class ControlThread : std::uint8_t { Editor = 0, Main = 1 };

class ParamStore {
public:
    // The edit ring's counters start at editCounter (tests reach their wrap-around with it).
    explicit ParamStore(std::uint32_t editCounter = 0);
    ParamStore(const ParamStore&) = delete;
    ParamStore& operator=(const ParamStore&) = delete;

    // ---- the audio side ----

    // The applied plain value; 0 for an unknown id.
    double plain(std::uint32_t id) const {
        return id < kParamCount ? values_[id].load(std::memory_order_relaxed) : 0.0;
    }
    // Applied value plus modulation, clamped to the range and mapped (paramToReal); 0 for an
    // unknown id.
    double real(std::uint32_t id) const {
        if (id >= kParamCount) return 0.0;
        return realOf(id, values_[id].load(std::memory_order_relaxed),
                      mods_[id].load(std::memory_order_relaxed));
    }
    // Applies a host value (clamped) to a known id; true when that changed the value.
    bool apply(std::uint32_t id, double value) {
        const double clamped = plugincore::paramClamp(kParams[id], value);
        const bool changed = clamped != values_[id].load(std::memory_order_relaxed);
        values_[id].store(clamped, std::memory_order_relaxed);
        dirty_ = true;
        return changed;
    }
    // Replaces a known id's modulation offset; a NaN offset is none (an infinite one ends up at
    // a range end).
    void modulate(std::uint32_t id, double amount) {
        mods_[id].store(std::isnan(amount) ? 0.0 : amount, std::memory_order_relaxed);
        dirty_ = true;
    }
    // Applies the values the other threads have handed over, if they have. The plain load keeps
    // the common case (nothing handed over) free of a locked instruction.
    void acceptHandover() {
        if (handover_.load(std::memory_order_relaxed)) takeHandover();
    }
    // Whether the engine must be synced again (then cleared); accepts the handover first.
    bool takeDirty() {
        acceptHandover();
        const bool was = dirty_;
        dirty_ = false;
        return was;
    }
    // Hands each queued edit to report, oldest first, and frees the ring.
    template <typename Report> void drainEdits(Report&& report);

    // ---- the editor's thread and the host's main thread ----

    // Hands a value (clamped) to the audio side; ignored for an unknown id.
    void submit(ControlThread from, std::uint32_t id, double value);
    // Editor's thread only: queues one edit for the host; false (and nothing queued) when the
    // ring is full.
    bool pushEdit(std::uint32_t id, double value, EditKind kind);
    // Asks the audio side to sync the engine at its next chance, with nothing handed over.
    void requestSync();

    // ---- any thread ----

    // The value as shown: the latest pending value until it is applied, else the applied one.
    double shownPlain(std::uint32_t id) const;
    // shownPlain plus modulation, clamped and mapped.
    double shownReal(std::uint32_t id) const;

private:
    static double realOf(std::uint32_t id, double plainValue, double mod) {
        const plugincore::ParamDesc& desc = kParams[id];
        return plugincore::paramToReal(desc,
                                       std::clamp(plainValue + mod, desc.minValue, desc.maxValue));
    }
    void takeHandover();

    struct Pending {
        std::array<std::atomic<double>, kParamCount> value;
        // The stamp of the last value written; 0 before the first.
        std::array<std::atomic<std::uint64_t>, kParamCount> stamp;
        // The stamp the audio side applied last; written by the audio side.
        std::array<std::atomic<std::uint64_t>, kParamCount> applied;
    };
    static constexpr int kWriters = 2;

    std::array<std::atomic<double>, kParamCount> values_;
    std::array<std::atomic<double>, kParamCount> mods_;
    bool dirty_ = true; // audio side only

    std::array<Pending, kWriters> pending_;
    std::atomic<std::uint64_t> nextStamp_{0};
    // Release by the writer after its stamp, acquire by the audio side: seeing the flag means
    // seeing every stamp written before it.
    std::atomic<bool> handover_{false};

    // Single producer (the editor's thread), single consumer (the audio side). The producer
    // publishes an entry by a release store of editWrite_, the consumer frees slots by a release
    // store of editRead_; each acquires the other's counter before touching a slot. Only the
    // counters' difference is used, so they wrap harmlessly.
    std::array<GuiEdit, kEditQueueSize> ring_{};
    std::atomic<std::uint32_t> editWrite_;
    std::atomic<std::uint32_t> editRead_;
};

template <typename Report> void ParamStore::drainEdits(Report&& report) {
    const std::uint32_t end = editWrite_.load(std::memory_order_acquire);
    for (std::uint32_t read = editRead_.load(std::memory_order_relaxed); read != end; ++read)
        report(ring_[read % kEditQueueSize]);
    editRead_.store(end, std::memory_order_release);
}

} // namespace mirzobaltek
