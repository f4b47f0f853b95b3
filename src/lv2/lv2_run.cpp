// run: the audio thread's side of the LV2 instance (lv2_plugin.h). Nothing here allocates,
// locks, waits or touches a file.

#include <algorithm>
#include <cstring>

#include "lv2/atom_reader.h"
#include "lv2/lv2_plugin.h"

namespace mirzobaltek {

namespace {

// A frame stamp within this run that never goes back before the last one.
std::uint32_t frameWithin(std::int64_t frames, std::uint32_t earliest, std::uint32_t runFrames) {
    const std::int64_t last = static_cast<std::int64_t>(runFrames) - 1;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(frames, earliest, last));
}

} // namespace

void Lv2Plugin::run(std::uint32_t frames) {
    noteOutput_.begin(notesOut_, uris_);
    if (!active_) {
        silence(frames);
        return;
    }
    const clap_plugin_t* p = guest_.plugin();
    if (!processing_) {
        p->start_processing(p);
        // LV2 wants an activation to start from silence. The first one does (the instance was
        // just prepared); after a deactivation the voice, the delay's lines and the sequencer
        // are cleared here, the audio thread's call.
        if (resetOnStart_) p->reset(p);
        processing_ = true;
    }
    takeRestoredValues();
    takeEchoes();

    cursor_ = 0;
    std::uint32_t lastFrame = 0;
    // A run of no frames applies nothing but the transport: the ports keep their news for the
    // next run.
    if (frames > 0) readControls();
    forEachEvent(eventsIn_, uris_, [&](std::int64_t stamp, const LV2_Atom& atom) {
        if (frames == 0) {
            if ((atom.type == uris_.atomObject || atom.type == uris_.atomBlank) &&
                atom.size >= sizeof(LV2_Atom_Object_Body))
                position_.apply(reinterpret_cast<const LV2_Atom_Object*>(&atom), uris_);
            return;
        }
        const std::uint32_t frame = frameWithin(stamp, lastFrame, frames);
        lastFrame = frame;
        if (atom.type == uris_.atomObject || atom.type == uris_.atomBlank) {
            if (atom.size < sizeof(LV2_Atom_Object_Body)) return;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&atom);
            if (obj->body.otype != uris_.timePosition) return;
            // Everything before the position is rendered with the transport before it.
            renderTo(frame);
            position_.apply(obj, uris_);
            return;
        }
        clap_event_midi_t midi;
        if (!midiEventFrom(&atom, uris_, midi)) return;
        if (!events_.pushMidi(frame, midi)) {
            // Full: render up to this event and try again; what still does not fit shares its
            // frame with hundreds of others and is dropped.
            renderTo(frame);
            events_.pushMidi(frame, midi);
        }
    });
    renderTo(frames);
    events_.clear();
}

void Lv2Plugin::readControls() {
    for (std::uint32_t id = 0; id < kLv2ControlPortCount; ++id) {
        const float* port = controls_[id];
        if (port == nullptr) continue;
        const float value = *port;
        const std::uint32_t bits = portBits(value);
        if (bits == lastPortBits_[id]) continue;
        lastPortBits_[id] = bits;
        uiLink_.seePort(id, value);
        // The UI's own write coming back: the instance already has it, or a newer value.
        if (echoes_.comeBack(id, bits)) continue;
        events_.pushParam(0, id, plainValue(kParams[id], value));
    }
}

void Lv2Plugin::takeRestoredValues() {
    const std::uint32_t serial = restoreSerial_.load(std::memory_order_acquire);
    if (serial == restoreSeen_) return;
    restoreSeen_ = serial;
    echoes_.clear();
    for (std::uint32_t id = 0; id < kLv2ControlPortCount; ++id) {
        lastPortBits_[id] = restoredBits_[id].load(std::memory_order_relaxed);
        uiLink_.seePort(id, portFromBits(lastPortBits_[id]));
    }
}

void Lv2Plugin::takeEchoes() {
    PortEcho echo;
    while (uiLink_.nextEcho(echo))
        echoes_.add(echo.port, portBits(echo.value));
}

void Lv2Plugin::renderTo(std::uint32_t end) {
    while (cursor_ < end) {
        const std::uint32_t n = std::min(end - cursor_, maxCallFrames_);
        processCall(cursor_, n);
        position_.advance(n, sampleRate_);
        cursor_ += n;
    }
}

void Lv2Plugin::processCall(std::uint32_t start, std::uint32_t frames) {
    float* channels[2] = {outLeft_ ? outLeft_ + start : scratchLeft_.data(),
                          outRight_ ? outRight_ + start : scratchRight_.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;
    const clap_event_transport_t transport = position_.clapTransport(sampleRate_);

    clap_process_t process{};
    process.steady_time = steadyTime_;
    process.frames_count = frames;
    process.transport = position_.known() ? &transport : nullptr;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = events_.batch(start, start + frames);
    process.out_events = &outEvents_;
    callStart_ = start;
    const clap_plugin_t* p = guest_.plugin();
    if (p->process(p, &process) == CLAP_PROCESS_ERROR) {
        std::fill(channels[0], channels[0] + frames, 0.0f);
        std::fill(channels[1], channels[1] + frames, 0.0f);
    }
    events_.consumeBatch();
    steadyTime_ += frames;
}

void Lv2Plugin::silence(std::uint32_t frames) {
    if (outLeft_) std::fill(outLeft_, outLeft_ + frames, 0.0f);
    if (outRight_) std::fill(outRight_, outRight_ + frames, 0.0f);
}

bool Lv2Plugin::pushOutput(const clap_output_events_t* list, const clap_event_header_t* ev) {
    if (list == nullptr || ev == nullptr) return false;
    static_cast<Lv2Plugin*>(list->ctx)->handleOutput(ev);
    return true;
}

void Lv2Plugin::handleOutput(const clap_event_header_t* ev) {
    if (ev->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
    switch (ev->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF: {
        if (ev->size < sizeof(clap_event_note_t)) return;
        const auto* note = reinterpret_cast<const clap_event_note_t*>(ev);
        noteOutput_.note(callStart_ + ev->time, ev->type == CLAP_EVENT_NOTE_ON, note->channel,
                         note->key, note->velocity);
        return;
    }
    case CLAP_EVENT_PARAM_VALUE: {
        if (ev->size < sizeof(clap_event_param_value_t)) return;
        const auto* pv = reinterpret_cast<const clap_event_param_value_t*>(ev);
        if (pv->param_id < kLv2ControlPortCount)
            uiLink_.report({ParamReport::Kind::Value, pv->param_id, pv->value});
        return;
    }
    case CLAP_EVENT_PARAM_GESTURE_BEGIN:
    case CLAP_EVENT_PARAM_GESTURE_END: {
        if (ev->size < sizeof(clap_event_param_gesture_t)) return;
        const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(ev);
        if (g->param_id >= kLv2ControlPortCount) return;
        const auto kind = ev->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? ParamReport::Kind::Begin
                                                                     : ParamReport::Kind::End;
        uiLink_.report({kind, g->param_id, 0.0});
        return;
    }
    default:
        return;
    }
}

} // namespace mirzobaltek
