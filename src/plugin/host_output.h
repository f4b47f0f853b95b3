#pragma once

// One call's output queue to the host, as the sequencer and the editor's edit report fill it.
// A queue without a push function counts as none. The result of a push is ignored: a full
// queue drops events.
//
// Threads: the audio side (process, or params.flush), during the call that owns the queue.

#include <cstdint>

#include <clap/clap.h>

#include "params/param_store.h"
#include "sequencer/sequencer_player.h"

namespace mirzobaltek {

// A parameter value event for every note, port, channel and key (no cookie).
clap_event_param_value_t paramValueEvent(std::uint32_t time, clap_id id, double value);

class HostOutput final : public PlayerOutput {
public:
    explicit HostOutput(const clap_output_events_t* out)
        : out_(out && out->try_push ? out : nullptr) {}

    bool usable() const { return out_ != nullptr; }
    // The sequencer's output when the queue is usable, else none.
    PlayerOutput* forPlayer() { return out_ ? this : nullptr; }

    void note(std::uint32_t time, bool on, std::int16_t key, double velocity) override;
    void paramGesture(std::uint32_t time, std::uint32_t id, double value) override;
    // One edit of the editor's queue.
    void edit(std::uint32_t time, const GuiEdit& edit);

private:
    void paramValue(std::uint32_t time, std::uint32_t id, double value);
    void gesture(std::uint32_t time, std::uint32_t id, bool begin);

    const clap_output_events_t* out_;
};

} // namespace mirzobaltek
