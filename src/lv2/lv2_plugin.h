#pragma once

// One LV2 instance: the CLAP instance it wraps (clap_guest.h) and what run translates.
//
// run(n) reads the control ports and turns every change into a CLAP parameter event at the
// block's first sample, reads the event input in one pass (MIDI becomes CLAP MIDI events at
// their frames; a time:Position cuts the block there, so a jump inside it lands on its own
// sample), and renders with as many CLAP process calls as the cuts and the largest block the
// instance was activated for ask. The instance's own output events go to the Note Out
// sequence (notes) and to the UI (parameter changes and gestures, ui_link.h).
//
// The state interface carries the instance's CLAP state blob as one atom:Chunk property. The
// control ports stay what the host says: after a restore, run takes the restored values as what
// the ports already hold, so a host that sets the same values on the ports (as lilv does right
// after the restore) changes nothing, and one that sets others wins.
//
// Threads: instantiate, activate, deactivate, cleanup and the state calls on the host's main
// thread (restore also beside run: the CLAP state load is safe beside process); connect and run
// on the audio thread; the UI's calls on the UI thread (lv2_ui.h).

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include <clap/clap.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "lv2/clap_guest.h"
#include "lv2/event_queue.h"
#include "lv2/host_position.h"
#include "lv2/lv2_log.h"
#include "lv2/lv2_uris.h"
#include "lv2/note_output.h"
#include "lv2/port_echoes.h"
#include "lv2/port_layout.h"
#include "lv2/ui_link.h"

namespace mirzobaltek {

class Lv2Plugin {
public:
    // Null, with a log line, without urid:map or when the instance cannot be made.
    static Lv2Plugin* create(const clap_plugin_entry_t& entry, double sampleRate,
                             const char* bundlePath, const LV2_Feature* const* features);
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    void connect(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t frames);
    void deactivate();

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // The largest block one CLAP process call covers: the host's maxBlockLength, else 4096.
    std::uint32_t maxCallFrames() const { return maxCallFrames_; }

    // ---- for the UI ----
    ClapGuest& guest() { return guest_; }
    UiLink& uiLink() { return uiLink_; }
    const Lv2Log& log() const { return log_; }

private:
    Lv2Plugin(double sampleRate, const LV2_Feature* const* features);

    void readControls();
    void takeRestoredValues();
    void takeEchoes();
    // Renders up to frame end of this run.
    void renderTo(std::uint32_t end);
    void processCall(std::uint32_t start, std::uint32_t frames);
    void silence(std::uint32_t frames);
    void handleOutput(const clap_event_header_t* ev);
    static bool pushOutput(const clap_output_events_t* list, const clap_event_header_t* ev);

    Lv2Log log_;
    Lv2Uris uris_;
    ClapGuest guest_;
    double sampleRate_;
    std::uint32_t maxCallFrames_ = 4096;
    bool active_ = false;
    bool processing_ = false; // the audio thread's: start_processing was called
    bool activatedBefore_ = false;
    bool resetOnStart_ = false; // the first run after a re-activation resets the instance

    // Ports, as the host connected them (null when not).
    std::array<const float*, kLv2ControlPortCount> controls_{};
    float* outLeft_ = nullptr;
    float* outRight_ = nullptr;
    const LV2_Atom_Sequence* eventsIn_ = nullptr;
    LV2_Atom_Sequence* notesOut_ = nullptr;

    // The audio thread's.
    std::array<std::uint32_t, kLv2ControlPortCount> lastPortBits_{};
    PortEchoes echoes_;
    EventQueue events_;
    HostPosition position_;
    NoteOutput noteOutput_;
    std::vector<float> scratchLeft_, scratchRight_; // for outputs the host left unconnected
    std::uint32_t cursor_ = 0;                      // frames of this run rendered so far
    std::uint32_t callStart_ = 0;
    std::int64_t steadyTime_ = 0;
    clap_output_events_t outEvents_{};

    // A restore's values as port values, handed to run: the main thread writes the values and
    // then counts up restoreSerial_ (release); run sees the count change (acquire).
    std::array<std::atomic<std::uint32_t>, kLv2ControlPortCount> restoredBits_{};
    std::atomic<std::uint32_t> restoreSerial_{0};
    std::uint32_t restoreSeen_ = 0;

    std::vector<std::uint8_t> savedBlob_; // the last save's bytes, alive for the host to copy
    UiLink uiLink_;
};

// The C callbacks of the plug-in descriptor; instantiate is the binary's, which knows its
// clap_entry and calls Lv2Plugin::create.
namespace lv2callbacks {
void connectPort(LV2_Handle instance, std::uint32_t port, void* data);
void activate(LV2_Handle instance);
void run(LV2_Handle instance, std::uint32_t frames);
void deactivate(LV2_Handle instance);
void cleanup(LV2_Handle instance);
const void* extensionData(const char* uri);
LV2_Handle instantiate(const clap_plugin_entry_t& entry, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features);
} // namespace lv2callbacks

} // namespace mirzobaltek
