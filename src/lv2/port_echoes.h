#pragma once

// Values the UI wrote to the host's ports that the host has not yet handed back, per control
// port, oldest first. A host hands back what the UI wrote in the order it was written, though it
// may skip some: when a port shows one of these values, that value and every older one have
// come back. A port value that is none of them is the host's own change, which also ends the
// wait for the older values (the host has moved on).
//
// Threads: the audio thread only.

#include <array>
#include <cstdint>

#include "lv2/port_layout.h"

namespace mirzobaltek {

class PortEchoes {
public:
    void add(std::uint32_t port, std::uint32_t valueBits) {
        if (port >= kLv2ControlPortCount) return;
        Waiting& w = waiting_[port];
        if (w.count == kDepth) {
            for (std::uint32_t i = 1; i < kDepth; ++i)
                w.bits[i - 1] = w.bits[i];
            --w.count;
        }
        w.bits[w.count++] = valueBits;
    }

    // True when valueBits is a value the UI wrote (it and the older ones are forgotten).
    bool comeBack(std::uint32_t port, std::uint32_t valueBits) {
        Waiting& w = waiting_[port];
        for (std::uint32_t i = 0; i < w.count; ++i) {
            if (w.bits[i] != valueBits) continue;
            const std::uint32_t keep = w.count - (i + 1);
            for (std::uint32_t j = 0; j < keep; ++j)
                w.bits[j] = w.bits[i + 1 + j];
            w.count = keep;
            return true;
        }
        w.count = 0;
        return false;
    }

    void clear() { waiting_ = {}; }

private:
    static constexpr std::uint32_t kDepth = 8;
    struct Waiting {
        std::array<std::uint32_t, kDepth> bits{};
        std::uint32_t count = 0;
    };
    std::array<Waiting, kLv2ControlPortCount> waiting_{};
};

} // namespace mirzobaltek
