#include "plugin/plugin.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "interchange/folderimport.h"
#include "plugin/entry.h"
#include "presets/library.h"
#include "presets/preset.h"
#include "presets/preset_provider.h"

namespace mirzobaltek {

static_assert(std::string_view(kPluginId) == kPresetPluginId,
              "presets must be reported against the plug-in's own id");
static_assert(std::string_view(kPresetProviderId).starts_with(kPluginId) &&
                  std::string_view(kPresetProviderId).substr(std::string_view(kPluginId).size()) ==
                      ".preset-provider",
              "the provider id is the plug-in id with a suffix");

namespace {

bool fromLocation(const clap_plugin_t* plugin, uint32_t kind, const char* location,
                  const char* loadKey) {
    MirzoBaltekPlugin* p = MirzoBaltekPlugin::fromClap(plugin);
    if (p == nullptr) return false;
    try {
        return p->presetLoadFromLocation(kind, location, loadKey);
    } catch (...) {
        return false;
    }
}

std::optional<std::string> copyOf(const char* s) {
    return s != nullptr ? std::optional<std::string>(s) : std::nullopt;
}

const char* pointerTo(const std::optional<std::string>& s) {
    return s ? s->c_str() : nullptr;
}

} // namespace

const clap_plugin_preset_load_t kPresetLoadExt = {fromLocation};

// ---- host notifications ----

bool MirzoBaltekPlugin::onMainThread() const {
    return std::this_thread::get_id() == mainThread;
}

const clap_host_preset_load_t* MirzoBaltekPlugin::hostPresetLoad() const {
    const void* ext = hostExtension(CLAP_EXT_PRESET_LOAD);
    if (ext == nullptr) ext = hostExtension(CLAP_EXT_PRESET_LOAD_COMPAT);
    return static_cast<const clap_host_preset_load_t*>(ext);
}

void MirzoBaltekPlugin::deliverPresetNotice(const PresetNotice& n) const {
    switch (n.kind) {
    case PresetNotice::Kind::Rescan: {
        const auto* params = static_cast<const clap_host_params_t*>(hostExtension(CLAP_EXT_PARAMS));
        if (params != nullptr && params->rescan != nullptr)
            params->rescan(host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
        break;
    }
    case PresetNotice::Kind::Loaded:
        if (const clap_host_preset_load_t* ext = hostPresetLoad(); ext && ext->loaded)
            ext->loaded(host, n.locationKind, pointerTo(n.location), pointerTo(n.loadKey));
        break;
    case PresetNotice::Kind::Error:
        if (const clap_host_preset_load_t* ext = hostPresetLoad(); ext && ext->on_error)
            ext->on_error(host, n.locationKind, pointerTo(n.location), pointerTo(n.loadKey), 0,
                          n.message.c_str());
        break;
    }
}

// CLAP lets rescan, loaded and on_error reach the host only on its main thread. A load made on
// the editor's own clock thread therefore parks them and asks the host for a main-thread
// callback, in which deliverPresetNotices hands them over in order.
void MirzoBaltekPlugin::sendPresetNotices(std::vector<PresetNotice>& notices) {
    if (host == nullptr || notices.empty()) return;
    if (!onMainThread()) {
        {
            std::lock_guard<std::mutex> lock(presetNoticeMutex);
            for (PresetNotice& n : notices)
                pendingPresetNotices.push_back(std::move(n));
        }
        if (host->request_callback != nullptr) host->request_callback(host);
        return;
    }
    deliverPresetNotices();
    for (const PresetNotice& n : notices)
        deliverPresetNotice(n);
}

void MirzoBaltekPlugin::deliverPresetNotices() {
    std::vector<PresetNotice> due;
    {
        std::lock_guard<std::mutex> lock(presetNoticeMutex);
        due.swap(pendingPresetNotices);
    }
    for (const PresetNotice& n : due)
        deliverPresetNotice(n);
}

void MirzoBaltekPlugin::reportPresetError(uint32_t kind, const char* location, const char* loadKey,
                                          const std::string& message,
                                          std::vector<PresetNotice>& notices) {
    if (host == nullptr) return;
    notices.push_back(
        {PresetNotice::Kind::Error, kind, copyOf(location), copyOf(loadKey), message});
    // The host's log may be called from any thread.
    const auto* log = static_cast<const clap_host_log_t*>(hostExtension(CLAP_EXT_LOG));
    if (log != nullptr && log->log != nullptr) log->log(host, CLAP_LOG_WARNING, message.c_str());
}

// ---- the list ----

void MirzoBaltekPlugin::ensurePresetList() {
    if (presetListBuilt) return;
    presetListBuilt = true;
    presets = buildPresetList(userPresetDir());
}

void MirzoBaltekPlugin::rebuildPresetList() {
    presets.clear();
    presetListBuilt = false;
    ensurePresetList();
}

// ---- loading ----

bool MirzoBaltekPlugin::presetLoadFromLocation(uint32_t kind, const char* location,
                                               const char* loadKey) {
    std::vector<PresetNotice> notices;
    bool loaded = false;
    {
        std::lock_guard<std::mutex> lock(presetMutex);
        loaded = loadPresetLocked(kind, location, loadKey, notices);
    }
    sendPresetNotices(notices);
    return loaded;
}

bool MirzoBaltekPlugin::loadPresetLocked(uint32_t kind, const char* location, const char* loadKey,
                                         std::vector<PresetNotice>& notices) {
    plugincore::PresetData preset;
    auto pattern = std::make_unique<PatternData>();
    std::string error;
    if (!readPresetLocation(kind, location, loadKey, preset, *pattern, error)) {
        reportPresetError(kind, location, loadKey, error, notices);
        return false;
    }

    // Parameters the text does not name go back to their defaults rather than keeping whatever
    // the previous sound had. Each is stored once, with its final value: the audio thread may
    // render a block during the load, and must not hear a named parameter at its default.
    std::array<double, kParamCount> values{};
    for (uint32_t id = 0; id < kParamCount; ++id)
        values[id] = kParams[id].defaultValue;
    for (const plugincore::PresetValue& v : preset.values)
        if (const plugincore::ParamDesc* desc = paramById(v.id))
            values[v.id] = plugincore::paramClamp(*desc, v.value);
    for (uint32_t id = 0; id < kParamCount; ++id)
        paramValues[id].store(values[id]);
    paramsDirty.store(true);
    notices.push_back({PresetNotice::Kind::Rescan, kind, {}, {}, {}});

    if (pattern->hasChain) {
        for (int p = 0; p < kPatternCount; ++p) {
            const int32_t mode = pattern->chainMode[p];
            seq.chainMode[p].store(mode >= kChainStay && mode <= kChainRandom ? mode : kChainStay,
                                   std::memory_order_relaxed);
            seq.chainRepeat[p].store(
                std::clamp(pattern->chainRepeat[p], kMinChainRepeat, kMaxChainRepeat),
                std::memory_order_relaxed);
        }
    } else {
        setChainFromLegacy();
    }
    // The audio thread may be playing the bank: every step goes over as one whole word, as the
    // editor's own step edits do.
    if (pattern->hasSteps)
        for (int i = 0; i < kBankSize; ++i)
            storeStep(bank, i, pattern->bank[static_cast<std::size_t>(i)]);

    ensurePresetList();
    currentPreset = kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE
                        ? findPresetByPath(presets, location)
                        : findPresetByKey(presets, loadKey);
    presetEdited.store(false);
    notices.push_back({PresetNotice::Kind::Loaded, kind, copyOf(location), copyOf(loadKey), {}});
    return true;
}

// ---- the editor's preset operations ----
//
// The editor calls these on its own thread, which may not be the host's main thread; every one
// that touches the list or the current preset holds presetMutex, so a host load cannot run
// through the middle of one. guiPresets hands out a reference: the list is only rebuilt by the
// save and import below, on the editor's own thread, so it cannot change under the editor's
// feet while it reads.

const std::vector<plugincore::GuiPreset>& MirzoBaltekPlugin::guiPresets() {
    std::lock_guard<std::mutex> lock(presetMutex);
    ensurePresetList();
    return presets;
}

int MirzoBaltekPlugin::guiCurrentPreset() {
    std::lock_guard<std::mutex> lock(presetMutex);
    return currentPreset;
}

bool MirzoBaltekPlugin::guiPresetEdited() {
    return presetEdited.load();
}

void MirzoBaltekPlugin::guiLoadPreset(int index) {
    std::vector<PresetNotice> notices;
    {
        std::lock_guard<std::mutex> lock(presetMutex);
        if (index < 0 || index >= static_cast<int>(presets.size())) return;
        const plugincore::GuiPreset entry = presets[static_cast<std::size_t>(index)];
        if (!entry.builtinKey.empty())
            loadPresetLocked(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                             entry.builtinKey.c_str(), notices);
        else
            loadPresetLocked(CLAP_PRESET_DISCOVERY_LOCATION_FILE, entry.path.c_str(), nullptr,
                             notices);
    }
    sendPresetNotices(notices);
}

std::string MirzoBaltekPlugin::guiSuggestedPresetName() {
    std::lock_guard<std::mutex> lock(presetMutex);
    if (currentPreset >= 0 && currentPreset < static_cast<int>(presets.size()))
        return presets[static_cast<std::size_t>(currentPreset)].name;
    return "My Line";
}

bool MirzoBaltekPlugin::guiSavePreset(const std::string& name, std::string& error) {
    std::vector<plugincore::PresetValue> values;
    values.reserve(kParamCount);
    for (uint32_t id = 0; id < kParamCount; ++id)
        values.push_back({id, paramValues[id].load()});
    auto pattern = std::make_unique<PatternData>();
    pattern->hasSteps = pattern->hasChain = true;
    for (int i = 0; i < kBankSize; ++i)
        pattern->bank[static_cast<std::size_t>(i)] = loadStep(bank, i);
    for (int p = 0; p < kPatternCount; ++p) {
        pattern->chainMode[p] = seq.chainMode[p].load(std::memory_order_relaxed);
        pattern->chainRepeat[p] = seq.chainRepeat[p].load(std::memory_order_relaxed);
    }

    std::lock_guard<std::mutex> lock(presetMutex);
    std::string path;
    if (!saveUserPreset(name, values, *pattern, path, error)) return false;
    rebuildPresetList();
    currentPreset = findPresetByPath(presets, path);
    presetEdited.store(false);
    return true;
}

bool MirzoBaltekPlugin::guiPresetFoldersSupported() {
    return true;
}

std::vector<std::string> MirzoBaltekPlugin::guiPresetPacks() {
    return presetPackFiles();
}

std::string MirzoBaltekPlugin::guiPackPathFor(const std::string& folder) {
    return packPathFor(folder);
}

bool MirzoBaltekPlugin::guiExportPack(const std::string& folder, const std::string& destination,
                                      std::string& error) {
    std::lock_guard<std::mutex> lock(presetMutex);
    ensurePresetList();
    return exportPresetPack(presets, folder, destination, error);
}

bool MirzoBaltekPlugin::guiImportPack(const std::string& path, std::string& folder,
                                      std::string& error) {
    bool imported = false;
    if (isPatternImportSource(path)) {
        // The importer only fills an empty folder name.
        folder.clear();
        imported = importPatternFiles(path, userPresetDir(), folder, error) > 0;
    } else {
        imported = importPresetPack(path, folder, error);
    }
    if (!imported) return false;
    std::lock_guard<std::mutex> lock(presetMutex);
    rebuildPresetList();
    return true;
}

} // namespace mirzobaltek
