/*
 * Keeps the instance's preset list and current index under listMutex_, and loads, saves, exports
 * and imports presets against the shared ParamStore and SequenceData. A load, from the host
 * through loadFromLocation or from the editor through load, takes the lock and runs loadLocked.
 * loadLocked reads the location, writes every parameter, the chains and the steps, re-finds the
 * current entry, and appends Rescan and Loaded notices, or one Error notice if the read fails.
 * Once the lock is released, sendNotices hands those notices to the host at once on its main
 * thread. On any other thread it parks them under noticeMutex_ until the host's main-thread
 * callback calls deliverNotices.
 */
#include "plugin/preset_controller.h"

#include <algorithm>
#include <array>
#include <memory>

#include "interchange/folderimport.h"
#include "presets/instrument_presets.h"
#include "presets/library.h"

namespace mirzobaltek {

namespace {

// A null pointer becomes nullopt rather than an empty string, so pointerTo later gives the host
// back a null, not "".
std::optional<std::string> copyOf(const char* s) {
    return s != nullptr ? std::optional<std::string>(s) : std::nullopt;
}

const char* pointerTo(const std::optional<std::string>& s) {
    return s ? s->c_str() : nullptr;
}

} // namespace

PresetController::PresetController(ParamStore& params, SequenceData& data, const HostServices& host)
    : params_(params), data_(data), host_(host) {}

// ---- host notifications ----

bool PresetController::onMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

void PresetController::deliver(const PresetNotice& n) const {
    switch (n.kind) {
    case PresetNotice::Kind::Rescan:
        host_.rescanValues();
        break;
    case PresetNotice::Kind::Loaded:
        host_.presetLoaded(n.locationKind, pointerTo(n.location), pointerTo(n.loadKey));
        break;
    case PresetNotice::Kind::Error:
        host_.presetError(n.locationKind, pointerTo(n.location), pointerTo(n.loadKey),
                          n.message.c_str());
        break;
    }
}

// CLAP lets rescan, loaded and on_error reach the host only on its main thread. A load made on
// the editor's own clock thread therefore parks them and asks the host for a main-thread
// callback, in which deliverNotices hands them over in order.
void PresetController::sendNotices(std::vector<PresetNotice>& notices) {
    // Without a host, notices are dropped; nothing is parked, so nothing waits for a callback that
    // cannot come.
    if (!host_.present() || notices.empty()) return;
    if (!onMainThread()) {
        {
            // The notices are moved out, so the caller's vector holds moved-from elements
            // afterwards and must not be read again.
            std::lock_guard<std::mutex> lock(noticeMutex_);
            for (PresetNotice& n : notices)
                pendingNotices_.push_back(std::move(n));
        }
        host_.requestCallback();
        return;
    }
    // Notices parked earlier go out first, so the host sees every callback in the order the loads
    // produced them.
    deliverNotices();
    for (const PresetNotice& n : notices)
        deliver(n);
}

void PresetController::deliverNotices() {
    std::vector<PresetNotice> due;
    {
        std::lock_guard<std::mutex> lock(noticeMutex_);
        // Swapping under the lock lets the host callbacks run without noticeMutex_ held; notices
        // parked meanwhile wait for the next callback.
        due.swap(pendingNotices_);
    }
    for (const PresetNotice& n : due)
        deliver(n);
}

void PresetController::reportError(std::uint32_t kind, const char* location, const char* loadKey,
                                   const std::string& message, std::vector<PresetNotice>& notices) {
    // With no host, even the log line is skipped; the failed load still returns false.
    if (!host_.present()) return;
    notices.push_back(
        {PresetNotice::Kind::Error, kind, copyOf(location), copyOf(loadKey), message});
    // The host's log may be called from any thread.
    host_.log(CLAP_LOG_WARNING, message.c_str());
}

// ---- the list ----

void PresetController::ensureList() {
    if (listBuilt_) return;
    // The flag is set before building, so a list that comes out empty is not rebuilt on every
    // call; only rebuildList clears it.
    listBuilt_ = true;
    list_ = buildPresetList(userPresetDir());
}

// A rebuild moves entries (an import adds a folder before others, a save adds a file), so the
// current preset is found again by what it is: kept at its old index it would name another
// preset, and the editor's SAVE would then overwrite that one's file.
void PresetController::rebuildList() {
    // A path wins over a built-in key, and neither gives -1. Example: current_ is 3, naming file
    // X; an import puts a folder ahead of it, so X moves to 7 and current_ becomes 7.
    std::string key, path;
    if (current_ >= 0 && current_ < static_cast<int>(list_.size())) {
        key = list_[static_cast<std::size_t>(current_)].builtinKey;
        path = list_[static_cast<std::size_t>(current_)].path;
    }
    list_.clear();
    listBuilt_ = false;
    ensureList();
    if (!path.empty())
        current_ = findPresetByPath(list_, path);
    else if (!key.empty())
        current_ = findPresetByKey(list_, key);
    else
        current_ = -1;
}

void PresetController::prepareList() {
    std::lock_guard<std::mutex> lock(listMutex_);
    ensureList();
}

// The list is returned by value so the caller can keep reading it after the lock is released.
std::vector<plugincore::GuiPreset> PresetController::presets() {
    std::lock_guard<std::mutex> lock(listMutex_);
    ensureList();
    return list_;
}

int PresetController::current() {
    std::lock_guard<std::mutex> lock(listMutex_);
    return current_;
}

std::string PresetController::suggestedName() {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (current_ >= 0 && current_ < static_cast<int>(list_.size()))
        return list_[static_cast<std::size_t>(current_)].name;
    return "My Line";
}

// ---- loading ----

bool PresetController::loadFromLocation(std::uint32_t kind, const char* location,
                                        const char* loadKey) {
    std::vector<PresetNotice> notices;
    bool loaded = false;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        // ControlThread::Main is passed to ParamStore::submit for host loads; load below passes
        // ControlThread::Editor.
        loaded = loadLocked(ControlThread::Main, kind, location, loadKey, notices);
    }
    sendNotices(notices);
    return loaded;
}

void PresetController::load(int index) {
    std::vector<PresetNotice> notices;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        // An out-of-range index returns without loading and without any notice.
        if (index < 0 || index >= static_cast<int>(list_.size())) return;
        // The entry is copied so the strings passed by c_str belong to this frame, not to list_.
        const plugincore::GuiPreset entry = list_[static_cast<std::size_t>(index)];
        // A non-empty builtinKey marks a built-in, loaded by key; otherwise the entry is a file,
        // loaded by path.
        if (!entry.builtinKey.empty())
            loadLocked(ControlThread::Editor, kPresetLocationPlugin, nullptr,
                       entry.builtinKey.c_str(), notices);
        else
            loadLocked(ControlThread::Editor, kPresetLocationFile, entry.path.c_str(), nullptr,
                       notices);
    }
    sendNotices(notices);
}

bool PresetController::loadLocked(ControlThread from, std::uint32_t kind, const char* location,
                                  const char* loadKey, std::vector<PresetNotice>& notices) {
    plugincore::PresetData preset;
    auto pattern = std::make_unique<PatternData>();
    std::string error;
    // When the read fails, nothing is written: parameters, steps, chains, current_ and edited_ all
    // keep their previous state.
    if (!readPresetLocation(kind, location, loadKey, preset, *pattern, error)) {
        reportError(kind, location, loadKey, error, notices);
        return false;
    }

    // Parameters the text does not name go back to their defaults rather than keeping whatever
    // the previous sound had. Each is handed over once, with its final value: the audio thread
    // may render a block during the load, and must not hear a named parameter at its default.
    std::array<double, kParamCount> values{};
    // Example: a preset naming only one parameter, with a value beyond its range, leaves every
    // other parameter at its default and that one clamped. Ids for which paramById finds nothing
    // are skipped.
    for (std::uint32_t id = 0; id < kParamCount; ++id)
        values[id] = kParams[id].defaultValue;
    for (const plugincore::PresetValue& v : preset.values)
        if (const plugincore::ParamDesc* desc = paramById(v.id))
            values[v.id] = plugincore::paramClamp(*desc, v.value);
    for (std::uint32_t id = 0; id < kParamCount; ++id)
        params_.submit(from, id, values[id]);
    // Rescan is queued ahead of Loaded, so the host hears of the new values before it hears that
    // the preset loaded.
    notices.push_back({PresetNotice::Kind::Rescan, kind, {}, {}, {}});

    if (pattern->hasChain) {
        for (int p = 0; p < kPatternCount; ++p) {
            data_.setChainMode(p, pattern->chainMode[p]);
            data_.setChainRepeat(p, pattern->chainRepeat[p]);
        }
    } else {
        // Presets without per-pattern chain data derive every pattern's chain from the shown
        // values of the single chain-mode and chain-repeat parameters just submitted.
        data_.setChainsFromLegacy(params_.shownReal(kParamChainMode),
                                  params_.shownReal(kParamChainRepeat));
    }
    // Steps are replaced only when the preset carries them; otherwise the bank keeps the steps it
    // already had.
    if (pattern->hasSteps)
        for (int i = 0; i < kBankSize; ++i)
            data_.setStepAt(i, pattern->bank[static_cast<std::size_t>(i)]);

    ensureList();
    // Whatever the lookup returns replaces current_, whether or not the loaded location is in the
    // list.
    current_ = kind == kPresetLocationFile ? findPresetByPath(list_, location)
                                           : findPresetByKey(list_, loadKey);
    edited_.store(false, std::memory_order_relaxed);
    notices.push_back({PresetNotice::Kind::Loaded, kind, copyOf(location), copyOf(loadKey), {}});
    return true;
}

// ---- saving, packs and imports ----

bool PresetController::save(const std::string& name, std::string& error) {
    // The snapshot is taken before listMutex_ is locked, from the shown parameter values and the
    // sequence data.
    std::vector<plugincore::PresetValue> values;
    values.reserve(kParamCount);
    for (std::uint32_t id = 0; id < kParamCount; ++id)
        values.push_back({id, params_.shownPlain(id)});
    auto pattern = std::make_unique<PatternData>();
    // Both flags are set, so loading this file later restores chains and steps directly instead of
    // taking the legacy path.
    pattern->hasSteps = pattern->hasChain = true;
    for (int i = 0; i < kBankSize; ++i)
        pattern->bank[static_cast<std::size_t>(i)] = data_.stepAt(i);
    for (int p = 0; p < kPatternCount; ++p) {
        pattern->chainMode[p] = static_cast<std::int32_t>(data_.chainMode(p));
        pattern->chainRepeat[p] = data_.chainRepeat(p);
    }

    std::lock_guard<std::mutex> lock(listMutex_);
    std::string path;
    if (!saveUserPreset(name, values, *pattern, path, error)) return false;
    rebuildList();
    // The index that rebuildList recovered is overwritten, so after saving under a new name,
    // current_ names the new file.
    current_ = findPresetByPath(list_, path);
    edited_.store(false, std::memory_order_relaxed);
    return true;
}

std::vector<std::string> PresetController::packs() const {
    return presetPackFiles();
}

std::string PresetController::packPathFor(const std::string& folder) const {
    return mirzobaltek::packPathFor(folder);
}

bool PresetController::exportPack(const std::string& folder, const std::string& destination,
                                  std::string& error) {
    std::lock_guard<std::mutex> lock(listMutex_);
    ensureList();
    return exportPresetPack(list_, folder, destination, error);
}

bool PresetController::importPack(const std::string& path, std::string& folder,
                                  std::string& error) {
    bool imported = false;
    if (isPatternImportSource(path)) {
        // The importer only fills an empty folder name.
        folder.clear();
        // Pattern files become presets in the user preset folder; the import counts as a success
        // only if at least one file was made.
        imported = importPatternFiles(path, userPresetDir(), folder, error) > 0;
    } else {
        imported = importPresetPack(path, folder, error);
    }
    if (!imported) return false;
    // The file work above runs without the lock held; only the rebuild takes it.
    std::lock_guard<std::mutex> lock(listMutex_);
    rebuildList();
    return true;
}

} // namespace mirzobaltek
