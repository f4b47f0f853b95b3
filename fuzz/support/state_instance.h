#pragma once

// An instance made by the plug-in factory, as the two state targets use it: its state extension
// loads and saves blobs through streams that hand over a chosen number of bytes at a time, and
// it plays the bank it holds under a running transport.
//
// State target input, shared by both targets so their corpora are interchangeable: one byte
// giving the size of the pieces the stream hands over (0: all at once), then the blob.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <clap/clap.h>

namespace mbfuzz {

struct StateInput {
    const std::uint8_t* blob = nullptr;
    std::size_t size = 0;
    std::uint64_t chunk = UINT64_MAX;
};

// Splits a state target's input; false when it is too short to hold one.
bool splitStateInput(const std::uint8_t* data, std::size_t size, StateInput& out);

// The targets keep theirs for the whole run.
class StateInstance {
public:
    // Created, activated and processing at 48 kHz; aborts when the plug-in refuses.
    StateInstance();

    std::vector<std::uint8_t> save() const;
    bool load(const StateInput& in) const;
    // Every parameter's plain value is in range and not NaN.
    void requireParamsInRange() const;
    // After a reset, plays the loaded bank for four blocks from beat position `beats` (MIDI mode
    // as Sequencer) and requires finite output within [-1, 1].
    void play(double beats) const;

private:
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
};

} // namespace mbfuzz
