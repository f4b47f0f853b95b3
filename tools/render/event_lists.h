#pragma once

// The CLAP event queues the render hands to the plug-in: an input list it fills per block with
// note and parameter events, and an output queue that takes whatever the plug-in sends.

#include <cstdint>
#include <vector>

#include <clap/clap.h>

namespace mirzobaltek::render {

class InputEvents {
public:
    InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    void clear();
    // Events must be added in time order.
    void addNote(uint32_t time, bool on, int key, double velocity);
    void addParamValue(uint32_t time, uint32_t id, double value);
    uint32_t size() const { return static_cast<uint32_t>(events_.size()); }

    // Valid until the next add or clear.
    const clap_input_events* list() const { return &list_; }

private:
    union AnyEvent {
        clap_event_header header;
        clap_event_note note;
        clap_event_param_value param;
    };

    static uint32_t listSize(const clap_input_events* list);
    static const clap_event_header* listGet(const clap_input_events* list, uint32_t index);

    std::vector<AnyEvent> events_;
    clap_input_events list_{};
};

// Accepts and drops every event: the notes the sequencer echoes and parameter gestures have
// nowhere to go in an offline render.
class OutputEvents {
public:
    OutputEvents();
    const clap_output_events* queue() const { return &queue_; }

private:
    static bool tryPush(const clap_output_events* queue, const clap_event_header* event);

    clap_output_events queue_{};
};

} // namespace mirzobaltek::render
