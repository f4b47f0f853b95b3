// A state blob that loads, played: the bank, chains and parameters it brings, in Sequencer or
// Live mode (MIDI mode plays as Sequencer), from a transport position the input chooses. Inputs
// that do not load cost one refused load and nothing more, so this target's corpus is worth
// keeping to the blobs that load (fuzz/corpus/plugin_state_play/); parsing itself is
// fuzz_plugin_state's.
//
// Input: see support/state_instance.h; the blob's last byte also picks the transport position.
//
// Invariant: the instance plays finite output within [-1, 1].

#include <cstdint>

#include "support/state_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mbfuzz::StateInstance instance;
    mbfuzz::StateInput in;
    if (!mbfuzz::splitStateInput(data, size, in) || in.size == 0) return 0;
    if (!instance.load(in)) return 0;
    instance.play(in.blob[in.size - 1] * 0.25);
    return 0;
}
