/*
 * Drives one plug-in instance the way a host would. The constructor activates it and starts a 120
 * BPM transport in Sequencer mode. Parameter changes go straight through params.flush, and play
 * runs process block by block. After each block, play advances the transport and the shared `now`
 * counter. collect stamps every outgoing note and parameter event with `now` plus its block
 * offset, appending to notes and params. drainEdits and the state helpers build on these for
 * editor edits and save/load round trips.
 */
#include "integration/seq_host_rig.h"

#include <algorithm>

namespace seqtest {

// Leaves slide false unless asked and vibrato at its default, so tests compare only the fields
// they set.
mirzobaltek::Step note(int pitchClass, int octave, bool accent, bool slide) {
    mirzobaltek::Step s;
    s.note = pitchClass;
    s.octave = octave;
    s.accent = accent;
    s.slide = slide;
    return s;
}

mirzobaltek::Step rest() {
    return mirzobaltek::Step{};
}

// Tests that set kParamSeqSteps or the mode later override this Sequencer-mode, running-transport
// start.
Session::Session(double sampleRate) {
    inst = std::make_unique<mbtest::Instance>(module, host);
    inst->activate(sampleRate, 1, 8192);
    transport.tempo = 120.0;
    transport.playing = true;
    transport.beats = 0.0;
    set(kParamMode, kModeSequencer);
}

// Sent at time 0 with no output queue, so nothing the plug-in might emit for this change lands in
// params.
void Session::set(clap_id id, double value) {
    mbtest::EventList ev;
    ev.paramValue(0, id, value);
    inst->params()->flush(inst->clapPlugin(), ev.clap(), nullptr);
}

// Writes all kStepCount steps and pads with rests, so anything left in the pattern from earlier
// edits or generation is cleared.
void Session::fill(int p, const std::vector<mirzobaltek::Step>& steps) {
    for (int i = 0; i < mirzobaltek::kStepCount; ++i)
        pattern().seqSetStep(p, i, i < static_cast<int>(steps.size()) ? steps[i] : rest());
}

void Session::flush(const mbtest::EventList& events, bool withQueue) {
    mbtest::OutputEvents out;
    inst->params()->flush(inst->clapPlugin(), events.clap(), withQueue ? out.clap() : nullptr);
    collect(out);
}

// Gesture events carry no value and are stored as 0.0; event types other than note and parameter
// events are dropped.
void Session::collect(const mbtest::OutputEvents& out) {
    for (size_t i = 0; i < out.events.size(); ++i) {
        const clap_event_header_t* h = out.header(i);
        if (h->type == CLAP_EVENT_NOTE_ON || h->type == CLAP_EVENT_NOTE_OFF) {
            const auto& e = out.as<clap_event_note_t>(i);
            notes.push_back(
                {now + h->time, h->type == CLAP_EVENT_NOTE_ON, e.key, e.velocity, e.port_index});
        } else if (h->type == CLAP_EVENT_PARAM_VALUE) {
            const auto& e = out.as<clap_event_param_value_t>(i);
            params.push_back({now + h->time, h->type, e.param_id, e.value});
        } else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                   h->type == CLAP_EVENT_PARAM_GESTURE_END) {
            const auto& e = out.as<clap_event_param_gesture_t>(i);
            params.push_back({now + h->time, h->type, e.param_id, 0.0});
        }
    }
}

// Each block takes only its own slice of the events, so event times stay absolute across blocks.
// Only the first n samples of the block's left channel are kept.
void Session::play(uint32_t frames, uint32_t block, const mbtest::EventList* events) {
    mbtest::OutputEvents out;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(block, frames - done);
        const mbtest::EventList part = events ? events->slice(done, n) : mbtest::EventList();
        out.clear();
        inst->process(n, &part, &out, &transport);
        audio.insert(audio.end(), inst->blockLeft().begin(), inst->blockLeft().begin() + n);
        collect(out);
        // The transport and `now` move only after collect, so events in this block are stamped
        // from the block's start.
        transport.advance(n, inst->sampleRate());
        now += n;
        done += n;
    }
}

// Only moves forward; a sample at or before `now` plays nothing.
void Session::playTo(int64_t sample, uint32_t block) {
    if (sample > now) play(static_cast<uint32_t>(sample - now), block);
}

// Returns empty both when the state extension is missing and when the save fails.
std::vector<uint8_t> Session::saveState(uint64_t chunk) {
    const auto* state = static_cast<const clap_plugin_state_t*>(inst->extension(CLAP_EXT_STATE));
    mbtest::OStream out(chunk);
    if (!state || !state->save(inst->clapPlugin(), out.clap())) return {};
    return out.data;
}

bool Session::loadState(const std::vector<uint8_t>& blob, uint64_t chunk) {
    const auto* state = static_cast<const clap_plugin_state_t*>(inst->extension(CLAP_EXT_STATE));
    mbtest::IStream in(blob, chunk);
    return state && state->load(inst->clapPlugin(), in.clap());
}

// Clears only params; notes produced during the 64 frames are still appended, and the transport
// and `now` advance by 64.
std::vector<ParamEvent> Session::drainEdits() {
    params.clear();
    play(64, 64);
    return params;
}

std::vector<NoteEvent> Session::noteOns() const {
    std::vector<NoteEvent> r;
    std::copy_if(notes.begin(), notes.end(), std::back_inserter(r),
                 [](const NoteEvent& e) { return e.on; });
    return r;
}

std::vector<NoteEvent> Session::noteOffs() const {
    std::vector<NoteEvent> r;
    std::copy_if(notes.begin(), notes.end(), std::back_inserter(r),
                 [](const NoteEvent& e) { return !e.on; });
    return r;
}

} // namespace seqtest
