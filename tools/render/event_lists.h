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

// A note the plug-in sent on its note output, on the render's sample timeline.
struct SentNote {
    int64_t frame = 0;
    bool on = false;
    int channel = 0;
    int key = 0;
    double velocity = 0.0; // 0..1
};

// Accepts every event the plug-in sends. Notes are kept when a list is given to keep them in;
// parameter gestures have nowhere to go in an offline render.
class OutputEvents {
public:
    explicit OutputEvents(std::vector<SentNote>* notes = nullptr);
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    // Where the next process call's block starts, so event times become render frames.
    void setBlockStart(int64_t frame) { blockStart_ = frame; }
    const clap_output_events* queue() const { return &queue_; }

private:
    static bool tryPush(const clap_output_events* queue, const clap_event_header* event);

    clap_output_events queue_{};
    std::vector<SentNote>* notes_ = nullptr;
    int64_t blockStart_ = 0;
};

} // namespace mirzobaltek::render
