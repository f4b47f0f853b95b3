#pragma once

// A fixed ring of plain records between exactly one producing and one consuming thread. The
// producer publishes a record by a release store of its counter after writing the slot; the
// consumer frees the slot by a release store of its own counter after reading it; each acquires
// the other's counter first. Only the counters' difference is used, so they wrap harmlessly.
// Neither side ever waits: a full ring refuses the record.

#include <array>
#include <atomic>
#include <cstdint>

namespace mirzobaltek {

template <typename T, std::uint32_t N> class SpscRing {
    static_assert(N > 0 && (N & (N - 1)) == 0, "the size is a power of two");

public:
    // Producer only: false when the ring is full.
    bool push(const T& item) {
        const std::uint32_t write = write_.load(std::memory_order_relaxed);
        if (write - read_.load(std::memory_order_acquire) >= N) return false;
        slots_[write % N] = item;
        write_.store(write + 1, std::memory_order_release);
        return true;
    }

    // Consumer only: false when the ring is empty.
    bool pop(T& item) {
        const std::uint32_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire)) return false;
        item = slots_[read % N];
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> slots_{};
    std::atomic<std::uint32_t> write_{0};
    std::atomic<std::uint32_t> read_{0};
};

} // namespace mirzobaltek
