#pragma once

// A long, busy host session for the endurance test and its benchmark: one instance at 48 kHz
// played block by block with random automation of every parameter (mode switches included),
// random modulation, random notes, MIDI controllers, audition shots, tempo changes, stops and
// transport jumps, all drawn from one seed so a run can be repeated exactly.
//
// Header-only on purpose: the benchmark programs link the test host and nothing of the test
// suites, and both need the very same session.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <clap/clap.h>

#include "gui/core/sequencer/pattern_access.h"
#include "gui/core/window/gui_delegate.h"
#include "plugin/editor/editor_hook.h"

namespace endurance {

inline constexpr double kRate = 48000.0;
inline constexpr uint32_t kMaxBlock = 1024;
inline constexpr clap_id kPatternParam = 40;

class Session {
public:
    // plugin must be activated at kRate with at least kMaxBlock frames.
    Session(const clap_plugin_t* plugin, uint32_t seed) : plugin_(plugin), rng_(seed) {
        const auto* params = static_cast<const clap_plugin_params_t*>(
            plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        const uint32_t count = params->count(plugin);
        for (uint32_t i = 0; i < count; ++i) {
            clap_param_info_t info{};
            if (params->get_info(plugin, i, &info)) params_.push_back(info);
        }
        // The editor's side of the instance, through the module's editor hook.
        const auto* hook = static_cast<const mirzobaltek::EditorHook*>(
            plugin->get_extension(plugin, mirzobaltek::kEditorHookId));
        gui_ = hook->delegate(plugin);
        plugincore::PatternAccess* bank = hook->patterns(plugin);
        // A generated line in every pattern, so that the pattern modes have something to play
        // whichever pattern the automation selects.
        for (int p = 1; p <= 64; ++p) {
            gui_->guiSetParam(kPatternParam, p);
            bank->seqGenerateNew();
        }
        gui_->guiSetParam(kPatternParam, 1);
        output_.data32 = channels_;
        output_.channel_count = 2;
        transport_.header = {sizeof(transport_), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT,
                             0};
        transport_.tempo = 120.0;
        transport_.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING |
                           CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        in_.ctx = this;
        in_.size = [](const clap_input_events_t* l) {
            return static_cast<uint32_t>(static_cast<const Session*>(l->ctx)->order_.size());
        };
        in_.get = [](const clap_input_events_t* l, uint32_t i) {
            const Session* s = static_cast<const Session*>(l->ctx);
            return &s->events_[s->order_[i]].header;
        };
        out_.ctx = this;
        out_.try_push = [](const clap_output_events_t*, const clap_event_header_t*) {
            return true;
        };
        events_.reserve(64);
        order_.reserve(64);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    uint32_t parameterCount() const { return static_cast<uint32_t>(params_.size()); }

    // Draws the next block's events and host changes; call before process().
    void prepare(uint32_t frames) {
        frames_ = std::min(frames, kMaxBlock);
        events_.clear();
        order_.clear();
        hostChanges();
        const double seconds = frames_ / kRate;
        // About 50 parameter changes and 5 modulation changes a second, spread over all of them.
        for (int n = poisson(50.0 * seconds); n > 0; --n)
            addParamValue();
        for (int n = poisson(5.0 * seconds); n > 0; --n)
            addParamMod();
        for (int n = poisson(6.0 * seconds); n > 0; --n)
            addNote();
        if (chance(0.5 * seconds)) addMidi(0xB0, 1, static_cast<uint8_t>(rng_() % 128));
        if (chance(0.02 * seconds)) addMidi(0xB0, rng_() % 2 ? 120 : 123, 0);
        if (chance(0.05 * seconds)) gui_->guiVersionClicked();
        std::stable_sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
            return events_[a].header.time < events_[b].header.time;
        });
    }

    // One process call over the prepared block.
    clap_process_status process() {
        clap_process_t p{};
        p.steady_time = steadyTime_;
        p.frames_count = frames_;
        p.transport = stopped_ ? nullptr : &transport_;
        p.audio_outputs = &output_;
        p.audio_outputs_count = 1;
        p.in_events = &in_;
        p.out_events = &out_;
        const clap_process_status status = plugin_->process(plugin_, &p);
        steadyTime_ += frames_;
        if (!stopped_ && (transport_.flags & CLAP_TRANSPORT_IS_PLAYING))
            transport_.song_pos_beats +=
                static_cast<clap_beattime>(frames_ * transport_.tempo / 60.0 / kRate *
                                           static_cast<double>(CLAP_BEATTIME_FACTOR));
        return status;
    }

    uint32_t frames() const { return frames_; }
    const float* left() const { return left_; }
    const float* right() const { return right_; }

private:
    union Event {
        clap_event_header_t header;
        clap_event_note_t note;
        clap_event_param_value_t value;
        clap_event_param_mod_t mod;
        clap_event_midi_t midi;
    };

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
    int poisson(double mean) { return std::poisson_distribution<int>(mean)(rng_); }
    uint32_t anyTime() { return static_cast<uint32_t>(rng_() % frames_); }

    Event& add(uint16_t type, uint32_t size) {
        order_.push_back(events_.size());
        Event& e = events_.emplace_back();
        e.header = {size, anyTime(), CLAP_CORE_EVENT_SPACE_ID, type, 0};
        return e;
    }

    double anyValue(const clap_param_info_t& p) {
        const double v = std::uniform_real_distribution<double>(p.min_value, p.max_value)(rng_);
        return (p.flags & CLAP_PARAM_IS_STEPPED) ? std::round(v) : v;
    }

    void addParamValue() {
        const clap_param_info_t& p = params_[rng_() % params_.size()];
        Event& e = add(CLAP_EVENT_PARAM_VALUE, sizeof(clap_event_param_value_t));
        e.value.param_id = p.id;
        e.value.cookie = nullptr;
        e.value.note_id = -1;
        e.value.port_index = e.value.channel = e.value.key = -1;
        e.value.value = anyValue(p);
    }

    void addParamMod() {
        const clap_param_info_t& p = params_[rng_() % params_.size()];
        Event& e = add(CLAP_EVENT_PARAM_MOD, sizeof(clap_event_param_mod_t));
        e.mod.param_id = p.id;
        e.mod.cookie = nullptr;
        e.mod.note_id = -1;
        e.mod.port_index = e.mod.channel = e.mod.key = -1;
        const double span = p.max_value - p.min_value;
        e.mod.amount = std::uniform_real_distribution<double>(-0.5 * span, 0.5 * span)(rng_);
    }

    void addNote() {
        const bool on = held_.empty() || (held_.size() < 6 && chance(0.55));
        int16_t key;
        if (on) {
            key = static_cast<int16_t>(24 + rng_() % 61);
            held_.push_back(key);
        } else {
            const size_t i = rng_() % held_.size();
            key = held_[i];
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        const uint16_t type =
            on ? CLAP_EVENT_NOTE_ON : (chance(0.1) ? CLAP_EVENT_NOTE_CHOKE : CLAP_EVENT_NOTE_OFF);
        Event& e = add(type, sizeof(clap_event_note_t));
        e.note.note_id = -1;
        e.note.port_index = 0;
        e.note.channel = 0;
        e.note.key = key;
        e.note.velocity = on ? (1 + rng_() % 127) / 127.0 : 0.0;
    }

    void addMidi(uint8_t status, uint8_t data1, uint8_t data2) {
        Event& e = add(CLAP_EVENT_MIDI, sizeof(clap_event_midi_t));
        e.midi.port_index = 0;
        e.midi.data[0] = status;
        e.midi.data[1] = data1;
        e.midi.data[2] = data2;
    }

    // Tempo changes, jumps and loops, stops, and stretches without a timeline or transport.
    void hostChanges() {
        const double seconds = frames_ / kRate;
        if (chance(seconds / 20.0)) transport_.tempo = 40.0 + rng_() % 261;
        if (chance(seconds / 15.0))
            transport_.song_pos_beats =
                static_cast<clap_beattime>(rng_() % 2000) * CLAP_BEATTIME_FACTOR / (1 + rng_() % 4);
        if (chance(seconds / 30.0)) {
            const uint32_t r = rng_() % 10;
            stopped_ = r == 0;
            transport_.flags = CLAP_TRANSPORT_HAS_TEMPO;
            if (r >= 2) transport_.flags |= CLAP_TRANSPORT_IS_PLAYING;
            if (r >= 3) transport_.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        }
    }

    const clap_plugin_t* plugin_;
    plugincore::GuiDelegate* gui_ = nullptr;
    std::mt19937 rng_;
    std::vector<clap_param_info_t> params_;
    std::vector<Event> events_;
    std::vector<size_t> order_;
    std::vector<int16_t> held_;
    float left_[kMaxBlock] = {};
    float right_[kMaxBlock] = {};
    float* channels_[2] = {left_, right_};
    clap_audio_buffer_t output_{};
    clap_event_transport_t transport_{};
    clap_input_events_t in_{};
    clap_output_events_t out_{};
    uint32_t frames_ = 0;
    int64_t steadyTime_ = 0;
    bool stopped_ = false;
};

} // namespace endurance
