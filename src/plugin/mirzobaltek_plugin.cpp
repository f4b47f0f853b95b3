/*
 * Binds MirzoBaltekPlugin to the CLAP C interface. Static tables of C callbacks, one per
 * extension, recover the instance from plugin_data and forward to its methods, returning false,
 * null, 0 or an error status for a null record. Activation prepares voice and delay for the sample
 * rate, passes it to the sequencer and requests a parameter sync; reset clears sequencer, voice
 * and delay. The tail is the voice's release plus the delay's ring at its settings, and
 * reportTailChange tells the host only when that number moves.
 */
#include "plugin/mirzobaltek_plugin.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "plugin/editor/editor_hook.h"
#include "plugin/editor/gui_extension.h"
#include "plugin/entry.h"
#include "plugin/state_blob.h"
#include "presets/instrument_discovery.h"
#include "presets/library.h"

namespace mirzobaltek {

// A mismatch here would file discovered presets under another plug-in id, so the build stops
// instead.
static_assert(std::string_view(kPluginId) == kPresetPluginId,
              "presets must be reported against the plug-in's own id");
// Example: for a plug-in id of a.b.c, the provider id must be exactly a.b.c.preset-provider.
static_assert(std::string_view(kPresetProviderId).starts_with(kPluginId) &&
                  std::string_view(kPresetProviderId).substr(std::string_view(kPluginId).size()) ==
                      ".preset-provider",
              "the provider id is the plug-in id with a suffix");
static_assert(kPresetLocationFile == CLAP_PRESET_DISCOVERY_LOCATION_FILE &&
                  kPresetLocationPlugin == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
              "the library names preset locations as hosts do");

namespace {

// The C callbacks only find the instance and forward. Nothing below may throw: the exceptions
// that could occur (allocation at activation, file work of a preset load) are caught where they
// arise.

MirzoBaltekPlugin* self(const clap_plugin_t* plugin) {
    return MirzoBaltekPlugin::fromClap(plugin);
}

bool pluginInit(const clap_plugin_t* plugin) {
    // All setup happened in the constructor, so init only confirms that the record leads back to
    // an instance.
    return self(plugin) != nullptr;
}

void pluginDestroy(const clap_plugin_t* plugin) {
    // delete on a null pointer does nothing, so a null record is harmless here.
    delete self(plugin);
}

bool pluginActivate(const clap_plugin_t* plugin, double rate, uint32_t minFrames,
                    uint32_t maxFrames) {
    MirzoBaltekPlugin* p = self(plugin);
    return p && p->activate(rate, minFrames, maxFrames);
}

// Deactivation leaves every part as it is; the next activate prepares voice and delay again.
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
    return p ? p->process(process) : CLAP_PROCESS_ERROR;
}

const void* pluginGetExtension(const clap_plugin_t* plugin, const char* id) {
    const MirzoBaltekPlugin* p = self(plugin);
    return p ? p->getExtension(id) : nullptr;
}

void pluginOnMainThread(const clap_plugin_t* plugin) {
    if (MirzoBaltekPlugin* p = self(plugin)) p->onMainThread();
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

const clap_plugin_params_t kParamsExt = {paramsCountCb,       paramsGetInfoCb,     paramsGetValueCb,
                                         paramsValueToTextCb, paramsTextToValueCb, paramsFlushCb};

// ---- state ----

bool stateSaveCb(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    MirzoBaltekPlugin* p = self(plugin);
    return p && p->stateSave(stream);
}

bool stateLoadCb(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    MirzoBaltekPlugin* p = self(plugin);
    return p && p->stateLoad(stream);
}

const clap_plugin_state_t kStateExt = {stateSaveCb, stateLoadCb};

// ---- preset load, offered under both of its ids ----

bool presetFromLocation(const clap_plugin_t* plugin, uint32_t kind, const char* location,
                        const char* loadKey) {
    MirzoBaltekPlugin* p = self(plugin);
    if (p == nullptr) return false;
    // The preset load does file work that can throw; the catch turns any exception into a failed
    // load, so none leaves through the C callback.
    try {
        return p->presetLoad(kind, location, loadKey);
    } catch (...) {
        return false;
    }
}

const clap_plugin_preset_load_t kPresetLoadExt = {presetFromLocation};

// ---- audio ports: one stereo output ----

uint32_t audioPortsCount(const clap_plugin_t*, bool isInput) {
    // Output only: the instrument takes no audio in.
    return isInput ? 0 : 1;
}

bool audioPortsGet(const clap_plugin_t*, uint32_t index, bool isInput,
                   clap_audio_port_info_t* info) {
    if (index != 0 || isInput || !info) return false;
    std::memset(info, 0, sizeof(*info));
    info->id = 0;
    // snprintf truncates to the fixed name buffer and always terminates it.
    std::snprintf(info->name, sizeof(info->name), "%s", "Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // No input pairs with this output, so the host cannot process it in place.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports_t kAudioPortsExt = {audioPortsCount, audioPortsGet};

// ---- note ports: host notes in, sequencer notes out ----

uint32_t notePortsCount(const clap_plugin_t*, bool) {
    // One port each way: the input has id 0 for host notes, the output id 1 for the sequencer's
    // notes.
    return 1;
}

bool notePortsGet(const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info) {
    if (index != 0 || !info) return false;
    std::memset(info, 0, sizeof(*info));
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
    // One voice, and the host may still send it overlapping notes.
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

// ---- the editor hook ----

plugincore::GuiDelegate* hookDelegate(const clap_plugin_t* plugin) {
    MirzoBaltekPlugin* p = self(plugin);
    // The editor bridge serves as both GuiDelegate and WindowHost, so two hook entries return the
    // same object.
    return p ? &p->editor() : nullptr;
}

plugincore::PatternAccess* hookPatterns(const clap_plugin_t* plugin) {
    MirzoBaltekPlugin* p = self(plugin);
    return p ? &p->patterns() : nullptr;
}

plugincore::WindowHost* hookWindowHost(const clap_plugin_t* plugin) {
    MirzoBaltekPlugin* p = self(plugin);
    return p ? &p->editor() : nullptr;
}

const EditorHook kEditorHook = {hookDelegate, hookPatterns, hookWindowHost};

} // namespace

// Members are built in declaration order, so the bridges and the editor host, which take
// references, are built after every part they refer to.
MirzoBaltekPlugin::MirzoBaltekPlugin(const clap_host_t* creator) : host_(creator) {
    clap_plugin_t& clap = clap_;
    clap.desc = &kDescriptor;
    // fromClap casts plugin_data back, so every callback reaches this instance.
    clap.plugin_data = this;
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
}

MirzoBaltekPlugin::~MirzoBaltekPlugin() {
    // Once this returns, the members are destroyed in reverse declaration order, with the bridges
    // going before the parts they refer to.
    editorHost_.destroy();
}

MirzoBaltekPlugin* MirzoBaltekPlugin::fromClap(const clap_plugin_t* plugin) {
    return plugin ? static_cast<MirzoBaltekPlugin*>(plugin->plugin_data) : nullptr;
}

bool MirzoBaltekPlugin::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    (void)minFrames;
    // The adjusted rate, not the host's raw one, reaches voice, delay, sequencer and the tail
    // sums.
    rate = usableSampleRate(rate);
    // Only allocation failure is caught: activation then fails and sampleRate_ keeps its earlier
    // value.
    try {
        engine_.prepare(rate, maxFrames);
        delay_.prepare(rate);
    } catch (const std::bad_alloc&) {
        return false;
    }
    sampleRate_ = rate;
    player_.setSampleRate(rate);
    params_.requestSync();
    // Asked for here, on the main thread, so the audio thread never has to ask the host.
    host_.findTail();
    // Seeds lastTail_ from the shown values, so the audio thread reports a change only once the
    // applied settings give a different tail.
    lastTail_ = tailGet();
    return true;
}

void MirzoBaltekPlugin::reset() {
    player_.reset();
    engine_.reset();
    delay_.reset();
}

// Comparison is exact and case-sensitive; a null or unknown id gives null, which the host takes as
// an absent extension. Preset load answers under both of its ids with one record.
const void* MirzoBaltekPlugin::getExtension(const char* id) const {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParamsExt;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 ||
        std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &kPresetLoadExt;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPortsExt;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePortsExt;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kStateExt;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTailExt;
    if (std::strcmp(id, CLAP_EXT_VOICE_INFO) == 0) return &kVoiceInfoExt;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGuiExt;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerExt;
    if (std::strcmp(id, kEditorHookId) == 0) return &kEditorHook;
    return nullptr;
}

void MirzoBaltekPlugin::onMainThread() {
    // Preset-load reports that the preset controller parked while off the main thread are handed
    // to the host here.
    presets_.deliverNotices();
}

bool MirzoBaltekPlugin::stateSave(const clap_ostream_t* stream) {
    return saveState(params_, data_, bridge_.windowAdvancedOpen(), stream);
}

bool MirzoBaltekPlugin::stateLoad(const clap_istream_t* stream) {
    // A failed load tells the host nothing. A successful one asks it to re-read every value and
    // its text, since they changed outside its own edits.
    if (!loadState(params_, data_, bridge_, stream)) return false;
    host_.rescanValues();
    return true;
}

bool MirzoBaltekPlugin::presetLoad(uint32_t kind, const char* location, const char* loadKey) {
    return presets_.loadFromLocation(kind, location, loadKey);
}

// ---- tail ----

uint32_t MirzoBaltekPlugin::tailFor(const DelaySettings& d) const {
    // ring stays 0 when the delay is off or its mix is 0, since it then adds nothing audible.
    double ring = 0.0;
    if (d.on && d.mix > 0.0f) {
        const std::uint64_t delayRing = delay_.ringSamples(d.seconds, d.feedback);
        // An endless ring makes the whole tail endless, UINT32_MAX, whatever the voice's release.
        if (delayRing == DelayStage::kEndless) return UINT32_MAX;
        ring = static_cast<double>(delayRing);
    }
    // Example: a 0.5 s release at 48000 Hz gives 24000 samples; with a delay ring of 96000
    // samples, the tail is 120000.
    const double samples = engine_.tailSeconds() * sampleRate_ + ring;
    // This catches zero, negatives and NaN alike, because any comparison with NaN is false.
    if (!(samples > 0.0)) return 0;
    // Finite tails are capped at two billion samples, below UINT32_MAX, so a long finite tail is
    // never read as endless.
    if (samples > 2000000000.0) return 2000000000u;
    return static_cast<uint32_t>(samples);
}

uint32_t MirzoBaltekPlugin::tailGet() const {
    // The tempo of the last block: the host may ask from its main thread while a block runs.
    return tailFor(delaySettingsFrom([this](uint32_t id) { return params_.shownReal(id); },
                                     player_.blockTempo()));
}

void MirzoBaltekPlugin::reportTailChange() {
    // Uses the applied values the audio thread is playing, unlike tailGet, which reads the shown
    // ones.
    const uint32_t tail = tailFor(
        delaySettingsFrom([this](uint32_t id) { return params_.real(id); }, player_.blockTempo()));
    // Comparing against the last report means the host hears only of real changes, not of every
    // block.
    if (tail == lastTail_) return;
    lastTail_ = tail;
    // tailChanged uses the pointer cached at activation, so no host lookup happens on the audio
    // thread.
    host_.tailChanged();
}

// ---- the voice as the sequencer sees it ----

void MirzoBaltekPlugin::EngineVoice::stepOn(std::int16_t key, bool accent, bool vibrato) {
    engine_.noteOnStep(key, accent, vibrato);
}

void MirzoBaltekPlugin::EngineVoice::stepOff(std::int16_t key) {
    engine_.noteOff(0, 0, key, -1);
}

void MirzoBaltekPlugin::EngineVoice::releaseAll() {
    engine_.releaseAll();
}

bool MirzoBaltekPlugin::EngineVoice::holdsNotes() const {
    return engine_.status().heldCount > 0;
}

} // namespace mirzobaltek
