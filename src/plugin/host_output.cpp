/*
 * Turns sequencer notes, one-shot parameter changes and editor edits into CLAP events on one
 * output queue. Each event is built on the stack with unused fields zeroed, then handed to
 * try_push. note, paramGesture and edit return early without a queue. paramValue and gesture push
 * without testing it, so they are reached only after that test.
 */
#include "plugin/host_output.h"

namespace mirzobaltek {

void HostOutput::note(std::uint32_t time, bool on, std::int16_t key, double velocity) {
    if (!out_) return;
    clap_event_note_t ev{};
    ev.header = {sizeof(ev), time, CLAP_CORE_EVENT_SPACE_ID,
                 static_cast<std::uint16_t>(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
    // A note id of -1 names no particular note, only the key.
    ev.note_id = -1;
    ev.port_index = 0; // the Note Out port
    ev.channel = 0;
    ev.key = key;
    ev.velocity = velocity;
    out_->try_push(out_, &ev.header);
}

// The -1 in note id, port, channel and key makes the value apply to the parameter as a whole, not
// to one note.
clap_event_param_value_t paramValueEvent(std::uint32_t time, clap_id id, double value) {
    clap_event_param_value_t ev{};
    ev.header = {sizeof(ev), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = id;
    ev.cookie = nullptr;
    ev.note_id = -1;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.value = value;
    return ev;
}

void HostOutput::paramValue(std::uint32_t time, std::uint32_t id, double value) {
    const clap_event_param_value_t ev = paramValueEvent(time, id, value);
    out_->try_push(out_, &ev.header);
}

void HostOutput::gesture(std::uint32_t time, std::uint32_t id, bool begin) {
    clap_event_param_gesture_t ev{};
    const std::uint16_t type =
        begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
    ev.header = {sizeof(ev), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    ev.param_id = id;
    out_->try_push(out_, &ev.header);
}

void HostOutput::paramGesture(std::uint32_t time, std::uint32_t id, double value) {
    if (!out_) return;
    // Begin, value and end share one time stamp, so a single change reaches the host as a complete
    // gesture.
    gesture(time, id, true);
    paramValue(time, id, value);
    gesture(time, id, false);
}

void HostOutput::edit(std::uint32_t time, const GuiEdit& e) {
    if (!out_) return;
    // Every kind other than SetValue is a gesture: BeginGesture opens one, any other kind closes
    // it.
    if (e.kind == EditKind::SetValue)
        paramValue(time, e.id, e.value);
    else
        gesture(time, e.id, e.kind == EditKind::BeginGesture);
}

} // namespace mirzobaltek
