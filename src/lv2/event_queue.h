#pragma once

// The CLAP input events of one run, waiting for the process call that covers their frame. They
// arrive in frame order (control ports at frame 0, then the event input's MIDI), so the events
// of the next call are always the oldest ones: batch hands out those before a call's end, timed
// from the call's first frame, and consumeBatch drops them once the call has taken them.
//
// Threads: the audio thread only. Fixed storage; nothing allocates.

#include <array>
#include <cstdint>

#include <clap/clap.h>

namespace mirzobaltek {

class EventQueue {
public:
    EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // False when the queue is full (the event is not taken).
    bool pushMidi(std::uint32_t frame, const clap_event_midi_t& midi);
    bool pushParam(std::uint32_t frame, clap_id id, double value);

    // The waiting events before end, timed from start, as a process call's input list.
    const clap_input_events_t* batch(std::uint32_t start, std::uint32_t end);
    void consumeBatch();
    // Forgets everything waiting.
    void clear();

    static constexpr std::uint32_t kCapacity = 512;

private:
    union Event {
        clap_event_header_t header;
        clap_event_midi_t midi;
        clap_event_param_value_t param;
    };
    struct Pending {
        std::uint32_t frame = 0;
        Event event{};
    };

    Pending* slot();
    static std::uint32_t listSize(const clap_input_events_t* list);
    static const clap_event_header_t* listGet(const clap_input_events_t* list, std::uint32_t index);

    std::array<Pending, kCapacity> items_{};
    std::uint32_t head_ = 0;     // the oldest waiting event
    std::uint32_t tail_ = 0;     // one past the newest
    std::uint32_t batchEnd_ = 0; // one past the current batch
    clap_input_events_t list_{};
};

} // namespace mirzobaltek
