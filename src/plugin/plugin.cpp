/*
 * Connects the host's C callback table to one MirzoBaltekPlugin instance and offers the fixed
 * extension tables: params, audio ports, note ports, voice info and tail. The constructor fills
 * the clap_plugin record, sets every parameter to its default and loads the default bank. Activate
 * makes the sample rate usable, prepares the engine and the delay, and caches the host's tail
 * extension. The tail is then computed from the voice's release plus the delay's ring, and the
 * host hears of it only when the value changes.
 */
#include "plugin/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugin/entry.h"

namespace mirzobaltek {

namespace {

// The C callbacks only find the instance and forward. Nothing below may throw: the exceptions
// that could occur (allocation at activation) are caught where they arise.

MirzoBaltekPlugin* self(const clap_plugin_t* plugin) {
    // fromClap returns null for a null record or null plugin_data, and each callback below then
    // fails quietly instead of dereferencing it.
    return MirzoBaltekPlugin::fromClap(plugin);
}

bool pluginInit(const clap_plugin_t* plugin) {
    // All setup happens in the constructor, so init only confirms that the record leads back to an
    // instance.
    return self(plugin) != nullptr;
}

void pluginDestroy(const clap_plugin_t* plugin) {
    // Deleting a null pointer does nothing, so a record without plugin_data is harmless here.
    delete self(plugin);
}

bool pluginActivate(const clap_plugin_t* plugin, double rate, uint32_t minFrames,
                    uint32_t maxFrames) {
    MirzoBaltekPlugin* p = self(plugin);
    return p && p->activate(rate, minFrames, maxFrames);
}

void pluginDeactivate(const clap_plugin_t*) {}

bool pluginStartProcessing(const clap_plugin_t*) {
    return true;
}

void pluginStopProcessing(const clap_plugin_t*) {}

void pluginReset(const clap_plugin_t* plugin) {
    if (MirzoBaltekPlugin* p = self(plugin)) p->reset();
}

clap_process_status pluginProcess(const clap_plugin_t* plugin, const clap_process_t* process) {
    MirzoBaltekPlugin* p = self(plugin);
    // With no instance the host gets CLAP_PROCESS_ERROR rather than a silent block.
    return p ? p->process(process) : CLAP_PROCESS_ERROR;
}

const void* pluginGetExtension(const clap_plugin_t* plugin, const char* id) {
    const MirzoBaltekPlugin* p = self(plugin);
    return p ? p->getExtension(id) : nullptr;
}

void pluginOnMainThread(const clap_plugin_t* plugin) {
    // The host's main-thread callback is where preset notices parked by loads on other threads get
    // delivered.
    if (MirzoBaltekPlugin* p = self(plugin)) p->deliverPresetNotices();
}

// ---- params ----

uint32_t paramsCountCb(const clap_plugin_t* plugin) {
    const MirzoBaltekPlugin* p = self(plugin);
    return p ? p->paramsCount() : 0;
}

bool paramsGetInfoCb(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
    const MirzoBaltekPlugin* p = self(plugin);
    return p && p->paramsGetInfo(index, info);
}

bool paramsGetValueCb(const clap_plugin_t* plugin, clap_id id, double* out) {
    const MirzoBaltekPlugin* p = self(plugin);
    return p && p->paramsGetValue(id, out);
}

bool paramsValueToTextCb(const clap_plugin_t* plugin, clap_id id, double value, char* buf,
                         uint32_t size) {
    const MirzoBaltekPlugin* p = self(plugin);
    return p && p->paramsValueToText(id, value, buf, size);
}

bool paramsTextToValueCb(const clap_plugin_t* plugin, clap_id id, const char* text, double* out) {
    const MirzoBaltekPlugin* p = self(plugin);
    return p && p->paramsTextToValue(id, text, out);
}

void paramsFlushCb(const clap_plugin_t* plugin, const clap_input_events_t* in,
                   const clap_output_events_t* out) {
    if (MirzoBaltekPlugin* p = self(plugin)) p->paramsFlush(in, out);
}

// The initialiser is positional, so the functions must stay in the struct's order: count,
// get_info, get_value, value_to_text, text_to_value, flush.
const clap_plugin_params_t kParamsExt = {paramsCountCb,       paramsGetInfoCb,     paramsGetValueCb,
                                         paramsValueToTextCb, paramsTextToValueCb, paramsFlushCb};

// ---- audio ports: one stereo output ----

uint32_t audioPortsCount(const clap_plugin_t*, bool isInput) {
    // No audio inputs at all; a single output port.
    return isInput ? 0 : 1;
}

bool audioPortsGet(const clap_plugin_t*, uint32_t index, bool isInput,
                   clap_audio_port_info_t* info) {
    // Only output index 0 exists; any input query or other index fails.
    if (index != 0 || isInput || !info) return false;
    std::memset(info, 0, sizeof(*info));
    info->id = 0;
    std::snprintf(info->name, sizeof(info->name), "%s", "Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // There is no input for the output to share a buffer with, so no in-place pair.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports_t kAudioPortsExt = {audioPortsCount, audioPortsGet};

// ---- note ports: host notes in, sequencer notes out ----

uint32_t notePortsCount(const clap_plugin_t*, bool) {
    // One note port in each direction; the direction flag does not change the count.
    return 1;
}

bool notePortsGet(const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info) {
    if (index != 0 || !info) return false;
    std::memset(info, 0, sizeof(*info));
    // The input and output ports differ by id, 0 and 1, as well as by name.
    info->id = isInput ? 0 : 1;
    std::snprintf(info->name, sizeof(info->name), "%s", isInput ? "Note In" : "Note Out");
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    return true;
}

const clap_plugin_note_ports_t kNotePortsExt = {notePortsCount, notePortsGet};

// ---- voice info and tail ----

bool voiceInfoGet(const clap_plugin_t*, clap_voice_info_t* info) {
    if (!info) return false;
    // A single voice that takes overlapping notes.
    info->voice_count = 1;
    info->voice_capacity = 1;
    info->flags = CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES;
    return true;
}

const clap_plugin_voice_info_t kVoiceInfoExt = {voiceInfoGet};

uint32_t tailGetCb(const clap_plugin_t* plugin) {
    const MirzoBaltekPlugin* p = self(plugin);
    return p ? p->tailGet() : 0;
}

const clap_plugin_tail_t kTailExt = {tailGetCb};

// Sample rates a host could sensibly run at; anything else is a host fault and is clamped so
// that the delay's lines stay a sane size.
constexpr double kFallbackRate = 48000.0;
constexpr double kLowestRate = 1000.0;
constexpr double kHighestRate = 1536000.0;

} // namespace

MirzoBaltekPlugin::MirzoBaltekPlugin(const clap_host_t* creator) : host(creator) {
    clap.desc = &kDescriptor;
    // plugin_data is stored as a GuiDelegate pointer and fromClap casts back through the same
    // base. With three bases, a cast straight between void* and MirzoBaltekPlugin* could land on
    // the wrong subobject address.
    clap.plugin_data = static_cast<plugincore::GuiDelegate*>(this);
    clap.init = pluginInit;
    clap.destroy = pluginDestroy;
    clap.activate = pluginActivate;
    clap.deactivate = pluginDeactivate;
    clap.start_processing = pluginStartProcessing;
    clap.stop_processing = pluginStopProcessing;
    clap.reset = pluginReset;
    clap.process = pluginProcess;
    clap.get_extension = pluginGetExtension;
    clap.on_main_thread = pluginOnMainThread;
    for (uint32_t i = 0; i < kParamCount; ++i) {
        // Relaxed stores are enough here because no other thread can see the instance yet.
        paramValues[i].store(kParams[i].defaultValue, std::memory_order_relaxed);
        paramMods[i].store(0.0, std::memory_order_relaxed);
    }
    defaultBank(bank);
}

MirzoBaltekPlugin::~MirzoBaltekPlugin() = default;

MirzoBaltekPlugin* MirzoBaltekPlugin::fromClap(const clap_plugin_t* plugin) {
    if (!plugin || !plugin->plugin_data) return nullptr;
    return static_cast<MirzoBaltekPlugin*>(
        static_cast<plugincore::GuiDelegate*>(plugin->plugin_data));
}

bool MirzoBaltekPlugin::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    (void)minFrames;
    // A NaN or non-positive rate becomes 48000; after that, 500 clamps up to 1000 and 2000000
    // clamps down to 1536000.
    if (!std::isfinite(rate) || rate <= 0.0) rate = kFallbackRate;
    rate = std::clamp(rate, kLowestRate, kHighestRate);
    try {
        engine.prepare(rate, maxFrames);
        delay.prepare(rate);
    } catch (const std::bad_alloc&) {
        // Allocation failure is reported as a failed activation, and sampleRate keeps its earlier
        // value.
        return false;
    }
    sampleRate = rate;
    // Marks the parameters dirty so the audio thread takes them up again after the engine has been
    // prepared.
    paramsDirty.store(true);
    // Asked for here, on the main thread, so the audio thread never has to ask the host.
    hostTail = static_cast<const clap_host_tail_t*>(hostExtension(CLAP_EXT_TAIL));
    // A tail extension without changed is dropped, so reportTailChange only needs a null check.
    if (hostTail && !hostTail->changed) hostTail = nullptr;
    // Primes lastTail, so reportTailChange calls the host only when a later value differs from
    // this one.
    lastTail = tailGet();
    return true;
}

void MirzoBaltekPlugin::reset() {
    clearHeldKeys();
    seqStopAll();
    seq.running = false;
    seq.lastOnset = kNoOnset;
    // Held notes are released before the engine reset, and only when any are held.
    if (engine.status().heldCount > 0) engine.releaseAll();
    engine.reset();
    delay.reset();
}

const void* MirzoBaltekPlugin::getExtension(const char* id) const {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParamsExt;
    // Both preset-load ids map to one table.
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 ||
        std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &kPresetLoadExt;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPortsExt;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePortsExt;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kStateExt;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTailExt;
    if (std::strcmp(id, CLAP_EXT_VOICE_INFO) == 0) return &kVoiceInfoExt;
    return nullptr;
}

DelaySettings MirzoBaltekPlugin::delaySettings(double tempo) const {
    // The negated comparison also catches NaN, not just zero or negative tempos, and falls back to
    // 120. For example, a one-beat division at 120 BPM gives 60/120 = 0.5 s, and an unsynced time
    // of 350 gives 0.35 s.
    if (!(tempo > 1.0)) tempo = 120.0;
    const double seconds =
        realValue(kParamDelaySync) == 1.0
            ? delayDivisionBeats(static_cast<int>(realValue(kParamDelayDiv))) * 60.0 / tempo
            : realValue(kParamDelayTime) * 0.001;
    DelaySettings d;
    d.on = realValue(kParamDelayOn) != 0.0;
    d.mode = static_cast<DelayRouting>(static_cast<int32_t>(realValue(kParamDelayMode)));
    d.seconds = static_cast<float>(seconds);
    // Feedback and width are read as percentages and scaled to 0..1; mix passes through unchanged.
    d.feedback = static_cast<float>(realValue(kParamDelayFeedback) * 0.01);
    d.mix = static_cast<float>(realValue(kParamDelayMix));
    d.width = static_cast<float>(realValue(kParamDelayWidth) * 0.01);
    return d;
}

uint32_t MirzoBaltekPlugin::tailGet() const {
    // The tempo of the last block: the host may ask from its main thread while a block runs.
    const DelaySettings d = delaySettings(seq.exportTempo.load(std::memory_order_relaxed));
    double ring = 0.0;
    // A delay that is off or fully dry adds no ring.
    if (d.on && d.mix > 0.0f) {
        const std::uint64_t delayRing = delay.ringSamples(d.seconds, d.feedback);
        // An endless ring returns UINT32_MAX at once, without adding the voice's release.
        if (delayRing == DelayStage::kEndless) return UINT32_MAX;
        ring = static_cast<double>(delayRing);
    }
    // For example, a 0.5 s release at 48000 Hz is 24000 samples; with a 96000-sample ring the tail
    // is 120000.
    const double samples = engine.tailSeconds() * sampleRate + ring;
    // The negated comparison maps NaN, zero and negative sums to no tail.
    if (!(samples > 0.0)) return 0;
    // Capping a finite tail below UINT32_MAX keeps it from reading as endless.
    if (samples > 2000000000.0) return 2000000000u;
    return static_cast<uint32_t>(samples);
}

void MirzoBaltekPlugin::reportTailChange() {
    const uint32_t tail = tailGet();
    // Unchanged tails cost no host call.
    if (tail == lastTail) return;
    lastTail = tail;
    if (hostTail) hostTail->changed(host);
}

const void* MirzoBaltekPlugin::hostExtension(const char* id) const {
    // Returns null when there is no host or it offers no get_extension.
    if (!host || !host->get_extension) return nullptr;
    return host->get_extension(host, id);
}

void MirzoBaltekPlugin::requestFlush() const {
    const auto* params = static_cast<const clap_host_params_t*>(hostExtension(CLAP_EXT_PARAMS));
    // A flush is requested only if the host offers the params extension and its request_flush.
    if (params && params->request_flush) params->request_flush(host);
}

} // namespace mirzobaltek
