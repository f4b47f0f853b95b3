#include <algorithm>
#include <cmath>

#include "plugin/denormals.h"
#include "plugin/host_output.h"
#include "plugin/mirzobaltek_plugin.h"

namespace mirzobaltek {

namespace {

constexpr uint8_t kMidiNoteOff = 0x80;
constexpr uint8_t kMidiNoteOn = 0x90;
constexpr uint8_t kMidiControl = 0xB0;
constexpr uint8_t kCcModWheel = 1;
constexpr uint8_t kCcAllSoundOff = 120;
constexpr uint8_t kCcAllNotesOff = 123;

// A host event is read only when it is at least as long as its type's record.
template <typename T> const T* eventAs(const clap_event_header_t* ev) {
    return ev->size >= sizeof(T) ? reinterpret_cast<const T*>(ev) : nullptr;
}

double clampVelocity(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

Transport transportOf(const clap_event_transport_t* t) {
    Transport r;
    if (!t) return r;
    r.present = true;
    r.hasTempo = (t->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0;
    r.tempo = t->tempo;
    r.playing = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    r.hasBeats = (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0;
    r.beats = static_cast<double>(t->song_pos_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR);
    r.looping = (t->flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0;
    r.loopStart =
        static_cast<double>(t->loop_start_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR);
    r.loopEnd = static_cast<double>(t->loop_end_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR);
    return r;
}

} // namespace

clap_process_status MirzoBaltekPlugin::process(const clap_process_t* p) {
    if (!p || !p->audio_outputs || p->audio_outputs_count == 0 ||
        p->audio_outputs[0].channel_count < 2)
        return CLAP_PROCESS_ERROR;
    DenormalGuard denormals;

    float** channels = p->audio_outputs[0].data32;
    float* left = channels ? channels[0] : nullptr;
    float* right = channels ? channels[1] : nullptr;
    if (!left || !right) return CLAP_PROCESS_ERROR;
    const uint32_t frames = p->frames_count;
    const clap_input_events_t* in = p->in_events;
    const uint32_t eventCount = (in && in->size && in->get) ? in->size(in) : 0;

    // What the editor and the main thread handed over counts from the block's first sample.
    params_.acceptHandover();
    drainEdits(p->out_events);
    HostOutput out(p->out_events);
    player_.setOutput(out.forPlayer());
    player_.setTime(0);
    player_.sendOwedNoteOffs();

    player_.checkMode();

    for (uint32_t shots = feed_.takeShots(); shots > 0; --shots)
        engine_.triggerShot();

    const Transport transport = transportOf(p->transport);
    if (frames == 0) {
        player_.readTempo(transport);
        syncDelay();
        delay_.process(left, right, 0);
    } else {
        // Cut the block where something happens: every event at or before pos is applied
        // before pos is rendered, so events sharing a time take effect together.
        uint32_t pos = 0;
        uint32_t next = 0;
        bool eventsLive = true; // a null event ends event handling for the block
        bool firstPass = true;
        for (;;) {
            // Notes the events end (a panic, a mode change) are stamped where they happen.
            player_.setTime(pos);
            while (eventsLive && next < eventCount) {
                const clap_event_header_t* ev = in->get(in, next);
                if (!ev) {
                    eventsLive = false;
                    break;
                }
                if (ev->time > pos) break;
                handleEvent(ev);
                ++next;
            }
            // The delay follows the tempo from the block start, and every parameter change at
            // its own sample like the voice.
            bool delayDue = false;
            if (firstPass) {
                player_.blockStart(transport);
                firstPass = false;
                delayDue = true;
            }
            player_.subBlockStart(pos);

            uint32_t end = frames;
            if (eventsLive && next < eventCount) {
                const clap_event_header_t* ev = in->get(in, next);
                if (ev && ev->time > pos && ev->time < frames) end = ev->time;
            }
            if (params_.takeDirty()) {
                syncEngine();
                delayDue = true;
            }
            if (delayDue) syncDelay();
            if (player_.running()) end = player_.subBlock(pos, end, frames);
            std::fill(left + pos, left + end, 0.0f);
            std::fill(right + pos, right + end, 0.0f);
            engine_.process(left + pos, right + pos, end - pos);
            delay_.process(left + pos, right + pos, end - pos);
            if (player_.running()) player_.advance(end - pos);
            if (end >= frames) break;
            pos = end;
        }
    }

    reportTailChange();

    player_.setOutput(nullptr);
    const VoiceStatus voice = engine_.status();
    const float outPeak =
        feed_.afterBlock(left, right, frames, sampleRate_, voice.gate, voice.noteCounter);

    // A host may skip a sleeping plug-in until its next input event, but a running sequencer
    // starts its next step without one, however long the rests before it, and echoes still in
    // the delay's lines come back without one. The voice counts as silent once its amplifier
    // has closed, while its filter may ring audibly a little longer: the block itself must have
    // been silent too.
    if (player_.running()) return CLAP_PROCESS_CONTINUE;
    const bool silent =
        engine_.isSilent() && delay_.tailSamples == 0 && outPeak <= DelayStage::kSilence;
    return silent ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
}

void MirzoBaltekPlugin::handleEvent(const clap_event_header_t* ev) {
    if (!ev || ev->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
    const bool sequencer = player_.active();
    switch (ev->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE: {
        const auto* note = eventAs<clap_event_note_t>(ev);
        if (!note) return;
        if (sequencer) {
            if (ev->type == CLAP_EVENT_NOTE_ON)
                player_.keyDown(note->key, ev->time);
            else
                player_.keyUp(note->key);
        } else if (ev->type == CLAP_EVENT_NOTE_ON) {
            engine_.noteOn(note->port_index, note->channel, note->key, note->note_id,
                           clampVelocity(note->velocity));
        } else if (ev->type == CLAP_EVENT_NOTE_OFF) {
            engine_.noteOff(note->port_index, note->channel, note->key, note->note_id);
        } else {
            engine_.choke(note->port_index, note->channel, note->key, note->note_id);
        }
        return;
    }
    case CLAP_EVENT_PARAM_VALUE: {
        const auto* pv = eventAs<clap_event_param_value_t>(ev);
        if (!pv || !paramById(pv->param_id)) return;
        const bool changed = params_.apply(pv->param_id, pv->value);
        if (isPerPatternParam(pv->param_id) && changed)
            data_.setChainsFromLegacy(params_.real(kParamChainMode),
                                      params_.real(kParamChainRepeat));
        if (pv->param_id == kParamMode) player_.checkMode();
        return;
    }
    case CLAP_EVENT_PARAM_MOD: {
        const auto* pm = eventAs<clap_event_param_mod_t>(ev);
        if (!pm || pm->note_id >= 0 || !paramById(pm->param_id)) return;
        params_.modulate(pm->param_id, pm->amount);
        return;
    }
    case CLAP_EVENT_MIDI: {
        const auto* midi = eventAs<clap_event_midi_t>(ev);
        if (!midi) return;
        const uint8_t status = midi->data[0];
        const int16_t key = midi->data[1] & 0x7F;
        const int value = midi->data[2] & 0x7F;
        const auto port = static_cast<int16_t>(midi->port_index);
        const auto channel = static_cast<int16_t>(status & 0x0F);
        const uint8_t kind = status & 0xF0;
        if (kind == kMidiNoteOn && value > 0) {
            if (sequencer)
                player_.keyDown(key, ev->time);
            else
                engine_.noteOn(port, channel, key, -1, value / 127.0);
        } else if (kind == kMidiNoteOff || kind == kMidiNoteOn) {
            if (sequencer)
                player_.keyUp(key);
            else
                engine_.noteOff(port, channel, key, -1);
        } else if (kind == kMidiControl) {
            const uint8_t controller = midi->data[1];
            if (controller == kCcModWheel) {
                engine_.setModWheel(std::min(1.0f, static_cast<float>(value) / 127.0f));
            } else if (controller == kCcAllSoundOff || controller == kCcAllNotesOff) {
                player_.panic();
                engine_.allSoundOff();
            }
        }
        return;
    }
    default:
        return;
    }
}

void MirzoBaltekPlugin::syncEngine() {
    engine_.setParams(engineParamsFrom(params_));
}

void MirzoBaltekPlugin::syncDelay() {
    const DelaySettings d =
        delaySettingsFrom([this](uint32_t id) { return params_.real(id); }, player_.tempo());
    delay_.setParams(d.on, d.mode, d.seconds, d.feedback, d.mix, d.width);
}

} // namespace mirzobaltek
