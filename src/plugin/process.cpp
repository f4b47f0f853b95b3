#include <algorithm>
#include <cmath>

#include "dsp/block_peak.h"
#include "plugin/denormals.h"
#include "plugin/plugin.h"

namespace mirzobaltek {

namespace {

constexpr uint8_t kMidiNoteOff = 0x80;
constexpr uint8_t kMidiNoteOn = 0x90;
constexpr uint8_t kMidiControl = 0xB0;
constexpr uint8_t kCcModWheel = 1;
constexpr uint8_t kCcAllSoundOff = 120;
constexpr uint8_t kCcAllNotesOff = 123;
constexpr double kMeterFallSeconds = 0.35;

// A host event is read only when it is at least as long as its type's record.
template <typename T> const T* eventAs(const clap_event_header_t* ev) {
    return ev->size >= sizeof(T) ? reinterpret_cast<const T*>(ev) : nullptr;
}

double clampVelocity(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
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

    drainGuiEdits(p->out_events, 0);
    outEvents = p->out_events;
    emitTime = 0;
    sendOwedNoteOffs();

    checkMode();

    const uint32_t shots = std::min(shotRequests.exchange(0), kMaxShotsPerBlock);
    for (uint32_t i = 0; i < shots; ++i)
        engine.triggerShot();

    if (frames == 0) {
        readHostTempo(p->transport);
    } else {
        // Cut the block where something happens: every event at or before pos is applied
        // before pos is rendered, so events sharing a time take effect together.
        uint32_t pos = 0;
        uint32_t next = 0;
        bool eventsLive = true; // a null event ends event handling for the block
        bool firstPass = true;
        for (;;) {
            // Notes the events end (a panic, a mode change) are stamped where they happen.
            emitTime = pos;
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
            if (firstPass) {
                seqBlockStart(p->transport);
                firstPass = false;
            }
            seqKeyRestart(pos);
            seqKeyRelease(pos);

            uint32_t end = frames;
            if (eventsLive && next < eventCount) {
                const clap_event_header_t* ev = in->get(in, next);
                if (ev && ev->time > pos && ev->time < frames) end = ev->time;
            }
            if (paramsDirty.exchange(false)) syncEngineParams();
            if (seq.running) {
                emitTime = pos;
                end = seqSubBlock(pos, end, frames);
            }
            std::fill(left + pos, left + end, 0.0f);
            std::fill(right + pos, right + end, 0.0f);
            engine.process(left + pos, right + pos, end - pos);
            if (seq.running) seqAdvance(end - pos);
            if (end >= frames) break;
            pos = end;
        }
    }

    // The delay follows its parameters once per block; the engine follows at sub-block starts.
    const DelaySettings d = delaySettings(seq.tempo);
    delay.setParams(d.on, d.mode, d.seconds, d.feedback, d.mix, d.width);
    delay.process(left, right, frames);
    reportTailChange();

    outEvents = nullptr;
    const VoiceStatus voice = engine.status();
    voiceCount.store(voice.gate ? 1u : 0u, std::memory_order_relaxed);
    eventCounter.store(voice.noteCounter, std::memory_order_relaxed);

    float outPeak = 0.0f;
    if (frames > 0) {
        const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        const float fall =
            static_cast<float>(std::exp(-(static_cast<double>(frames) / rate) / kMeterFallSeconds));
        const float peakLeft = blockPeak(left, frames);
        const float peakRight = blockPeak(right, frames);
        outPeak = std::max(peakLeft, peakRight);
        peakHoldLeft = std::max(peakHoldLeft * fall, peakLeft);
        peakHoldRight = std::max(peakHoldRight * fall, peakRight);
        meterLeft.store(peakHoldLeft, std::memory_order_relaxed);
        meterRight.store(peakHoldRight, std::memory_order_relaxed);
    }

    // A host may skip a sleeping plug-in until its next input event, but a running sequencer
    // starts its next step without one, however long the rests before it, and echoes still in
    // the delay's lines come back without one. The voice counts as silent once its amplifier
    // has closed, while its filter may ring audibly a little longer: the block itself must have
    // been silent too.
    if (seq.running) return CLAP_PROCESS_CONTINUE;
    const bool silent =
        engine.isSilent() && delay.tailSamples == 0 && outPeak <= DelayStage::kSilence;
    return silent ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
}

void MirzoBaltekPlugin::handleEvent(const clap_event_header_t* ev) {
    if (!ev || ev->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
    const bool sequencer = sequencerModeSelected();
    switch (ev->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE: {
        const auto* note = eventAs<clap_event_note_t>(ev);
        if (!note) return;
        if (sequencer) {
            if (note->key < 0 || note->key > 127) return;
            if (ev->type == CLAP_EVENT_NOTE_ON) {
                if (!liveNoteConsumed(note->key, ev->time)) {
                    pushTranspose(note->key);
                    seq.keyRestart = true;
                }
            } else {
                popTranspose(note->key);
            }
        } else if (ev->type == CLAP_EVENT_NOTE_ON) {
            engine.noteOn(note->port_index, note->channel, note->key, note->note_id,
                          clampVelocity(note->velocity));
        } else if (ev->type == CLAP_EVENT_NOTE_OFF) {
            engine.noteOff(note->port_index, note->channel, note->key, note->note_id);
        } else {
            engine.choke(note->port_index, note->channel, note->key, note->note_id);
        }
        return;
    }
    case CLAP_EVENT_PARAM_VALUE: {
        const auto* pv = eventAs<clap_event_param_value_t>(ev);
        const plugincore::ParamDesc* desc = pv ? paramById(pv->param_id) : nullptr;
        if (!desc) return;
        const double value = plugincore::paramClamp(*desc, pv->value);
        const double old = paramValues[pv->param_id].exchange(value);
        paramsDirty.store(true);
        if ((pv->param_id == kParamChainMode || pv->param_id == kParamChainRepeat) && value != old)
            setChainFromLegacy();
        if (pv->param_id == kParamMode) checkMode();
        return;
    }
    case CLAP_EVENT_PARAM_MOD: {
        const auto* pm = eventAs<clap_event_param_mod_t>(ev);
        if (!pm || pm->note_id >= 0 || !paramById(pm->param_id)) return;
        // Infinite offsets end up at a range end; a NaN offset is no offset.
        paramMods[pm->param_id].store(std::isnan(pm->amount) ? 0.0 : pm->amount);
        paramsDirty.store(true);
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
            if (sequencer) {
                if (!liveNoteConsumed(key, ev->time)) {
                    pushTranspose(key);
                    seq.keyRestart = true;
                }
            } else {
                engine.noteOn(port, channel, key, -1, value / 127.0);
            }
        } else if (kind == kMidiNoteOff || kind == kMidiNoteOn) {
            if (sequencer)
                popTranspose(key);
            else
                engine.noteOff(port, channel, key, -1);
        } else if (kind == kMidiControl) {
            const uint8_t controller = midi->data[1];
            if (controller == kCcModWheel) {
                engine.setModWheel(std::min(1.0f, static_cast<float>(value) / 127.0f));
            } else if (controller == kCcAllSoundOff || controller == kCcAllNotesOff) {
                clearHeldKeys();
                seqStopAll();
                engine.allSoundOff();
            }
        }
        return;
    }
    default:
        return;
    }
}

} // namespace mirzobaltek
