#include "params/param_store.h"

namespace mirzobaltek {

namespace {

// An atomic that is not lock-free hides a lock, and the audio thread must never wait for the
// editor or the main thread over a word they share.
static_assert(std::atomic<double>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "a parameter word shared with the audio thread needs a lock on this machine");

} // namespace

ParamStore::ParamStore(std::uint32_t editCounter)
    : editWrite_(editCounter), editRead_(editCounter) {
    for (std::uint32_t id = 0; id < kParamCount; ++id) {
        values_[id].store(kParams[id].defaultValue, std::memory_order_relaxed);
        mods_[id].store(0.0, std::memory_order_relaxed);
        for (Pending& p : pending_) {
            p.value[id].store(0.0, std::memory_order_relaxed);
            p.stamp[id].store(0, std::memory_order_relaxed);
            p.applied[id].store(0, std::memory_order_relaxed);
        }
    }
}

// ---- the audio side ----

void ParamStore::takeHandover() {
    // Acquire: pairs with the writers' release of the flag, so the stamps they wrote before it
    // are seen below.
    if (!handover_.exchange(false, std::memory_order_acquire)) return;
    dirty_ = true;
    for (std::uint32_t id = 0; id < kParamCount; ++id) {
        std::array<std::uint64_t, kWriters> fresh{}; // 0: nothing new from that writer
        std::uint64_t latest = 0;
        double value = 0.0;
        for (int w = 0; w < kWriters; ++w) {
            Pending& p = pending_[w];
            // Acquire: pairs with the writer's release of the stamp, so the value written before
            // it is seen.
            const std::uint64_t stamp = p.stamp[id].load(std::memory_order_acquire);
            if (stamp == p.applied[id].load(std::memory_order_relaxed)) continue;
            fresh[w] = stamp;
            if (stamp < latest) continue;
            latest = stamp;
            value = p.value[id].load(std::memory_order_relaxed);
        }
        if (latest == 0) continue;
        values_[id].store(value, std::memory_order_relaxed);
        // Release: a reader that sees the stamp applied also sees the value stored above.
        for (int w = 0; w < kWriters; ++w)
            if (fresh[w] != 0) pending_[w].applied[id].store(fresh[w], std::memory_order_release);
    }
}

// ---- the editor's thread and the host's main thread ----

void ParamStore::submit(ControlThread from, std::uint32_t id, double value) {
    const plugincore::ParamDesc* desc = paramById(id);
    if (!desc) return;
    Pending& p = pending_[static_cast<int>(from)];
    p.value[id].store(plugincore::paramClamp(*desc, value), std::memory_order_relaxed);
    const std::uint64_t stamp = nextStamp_.fetch_add(1, std::memory_order_relaxed) + 1;
    // Release: whoever sees this stamp sees the value stored above.
    p.stamp[id].store(stamp, std::memory_order_release);
    requestSync();
}

void ParamStore::requestSync() {
    // Release: pairs with the audio side's acquire, which then sees the stamps written before.
    handover_.store(true, std::memory_order_release);
}

bool ParamStore::pushEdit(std::uint32_t id, double value, EditKind kind) {
    const std::uint32_t write = editWrite_.load(std::memory_order_relaxed);
    // Acquire: the drainer has finished reading the slots it freed before this is overwritten.
    if (write - editRead_.load(std::memory_order_acquire) > kEditQueueSize - 1) return false;
    ring_[write % kEditQueueSize] = GuiEdit{id, value, kind};
    // Release: the entry is complete before the drainer can see it.
    editWrite_.store(write + 1, std::memory_order_release);
    return true;
}

// ---- any thread ----

double ParamStore::shownPlain(std::uint32_t id) const {
    if (id >= kParamCount) return 0.0;
    std::uint64_t latest = 0;
    double value = 0.0;
    for (const Pending& p : pending_) {
        // Acquire on both: an applied stamp brings the applied value with it, a written stamp its
        // pending value.
        const std::uint64_t applied = p.applied[id].load(std::memory_order_acquire);
        const std::uint64_t stamp = p.stamp[id].load(std::memory_order_acquire);
        if (stamp == applied || stamp <= latest) continue;
        latest = stamp;
        value = p.value[id].load(std::memory_order_relaxed);
    }
    return latest != 0 ? value : values_[id].load(std::memory_order_relaxed);
}

double ParamStore::shownReal(std::uint32_t id) const {
    if (id >= kParamCount) return 0.0;
    return realOf(id, shownPlain(id), mods_[id].load(std::memory_order_relaxed));
}

} // namespace mirzobaltek
