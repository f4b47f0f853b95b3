#pragma once

// The same line played by both editions: the LV2 binary through the LV2 test host and the CLAP
// module through the CLAP test host, block by block with the same block sizes. The LV2 side
// gets MIDI on its event input and the transport as time:Position objects; the CLAP side gets
// the same notes as MIDI events and the same transport, with its process call cut where a
// position arrives, as a CLAP host moving its transport would. Control port changes reach the
// CLAP side as parameter events at the start of the block.

#include <cstdint>
#include <optional>
#include <vector>

#include "host/test_host.h"
#include "lv2/host/lv2_host.h"

namespace lv2test {

struct MidiAt {
    std::uint32_t frame;
    std::vector<std::uint8_t> bytes;
};

// The transport from frame on: playing at bpm from beat (quarter notes, 4/4).
struct PositionAt {
    std::uint32_t frame;
    double beat;
    double bpm = 120.0;
    bool playing = true;
};

class TwinRig {
public:
    explicit TwinRig(Features::Offer offer = {});

    // Sets a control port on the LV2 side and the parameter on the CLAP side.
    void setPort(std::uint32_t id, float value);
    // Renders the blocks one after the other; events carry frames counted from the start of
    // this call.
    void render(const std::vector<std::uint32_t>& blocks, const std::vector<MidiAt>& midi,
                const std::vector<PositionAt>& positions = {});

    // The largest difference between the two editions' output so far.
    float largestDifference() const;

    Binary binary;
    Features features;
    Plugin lv2;
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance clap;

    std::vector<float> lv2Left, lv2Right, clapLeft, clapRight;
    // Note Out of the LV2 side with frames counted from the first render, and the CLAP side's
    // note events the same way (frame, on, key).
    std::vector<NoteOut> lv2Notes;
    struct ClapNote {
        std::uint32_t frame;
        bool on;
        std::int16_t key;
    };
    std::vector<ClapNote> clapNotes;

private:
    void renderClap(std::uint32_t blockStart, std::uint32_t frames, const std::vector<MidiAt>& midi,
                    const std::vector<PositionAt>& positions);

    std::uint32_t rendered_ = 0;
    std::optional<mbtest::Transport> transport_;
    mbtest::EventList pendingParams_;
};

// The sizes of blocks that together make total frames, each 1..largest, from a seeded generator,
// with the sizes 1 and largest among them.
std::vector<std::uint32_t> mixedBlocks(std::uint32_t total, std::uint32_t largest,
                                       std::uint32_t seed);

} // namespace lv2test
