#pragma once

// The instance's presets: the list the editor's browser shows, loads (from the host's preset-load
// extension and from the browser), saves, pack export and import, and the host callbacks a load
// owes.
//
// Threads: the host's main thread (loadFromLocation, deliverNotices) and the editor's thread
// (everything else; it may be the main thread or the editor's own clock thread). The list and the
// current preset are kept under a lock, and the callbacks parked for the main thread under
// another; these are the instance's only locks, and the audio thread never takes them. Nothing
// here hands out a reference to what a lock guards: the list leaves as a copy.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "params/param_store.h"
#include "plugin/host_services.h"
#include "presets/core/gui_preset.h"
#include "sequencer/sequence_data.h"

namespace mirzobaltek {

// A host callback owed by a preset load: params rescan, preset-load loaded or on_error. CLAP
// allows them only on the host's main thread, so a load made elsewhere parks them until the
// host's on_main_thread call.
struct PresetNotice {
    enum class Kind : std::uint8_t { Rescan, Loaded, Error };
    Kind kind = Kind::Rescan;
    std::uint32_t locationKind = 0;
    std::optional<std::string> location; // as the load received it; nullopt for a null pointer
    std::optional<std::string> loadKey;
    std::string message; // Error only
};

class PresetController {
public:
    // Made on the host's main thread, which it remembers.
    PresetController(ParamStore& params, SequenceData& data, const HostServices& host);
    PresetController(const PresetController&) = delete;
    PresetController& operator=(const PresetController&) = delete;

    // ---- the host's main thread ----

    // The preset-load extension's from_location: kind kPresetLocationFile loads the file at
    // location, kPresetLocationPlugin the built-in named by loadKey. A failed load changes
    // nothing and is reported to the host.
    bool loadFromLocation(std::uint32_t kind, const char* location, const char* loadKey);
    // The callbacks parked by loads on other threads, in the order they were made.
    void deliverNotices();

    // ---- the editor's thread ----

    // Builds the list now unless it exists (the editor opening asks for it ahead of its first
    // look).
    void prepareList();
    // A copy of the list, built on first use and rebuilt after a save or an import.
    std::vector<plugincore::GuiPreset> presets();
    // Index of the preset last loaded or saved in the list as it is now (a rebuild looks it up
    // again), -1 when none.
    int current();
    // Whether anything changed since the last load or save.
    bool edited() const { return edited_.load(std::memory_order_relaxed); }
    void markEdited() { edited_.store(true, std::memory_order_relaxed); }
    void load(int index);
    // The current preset's name, else "My Line".
    std::string suggestedName();
    bool save(const std::string& name, std::string& error);
    std::vector<std::string> packs() const;
    std::string packPathFor(const std::string& folder) const;
    bool exportPack(const std::string& folder, const std::string& destination, std::string& error);
    // A pack file, or pattern files (a folder or one file) made into presets.
    bool importPack(const std::string& path, std::string& folder, std::string& error);

private:
    // Both expect listMutex_ held; the host callbacks they owe are appended to notices.
    void ensureList();
    void rebuildList();
    bool loadLocked(ControlThread from, std::uint32_t kind, const char* location,
                    const char* loadKey, std::vector<PresetNotice>& notices);
    void reportError(std::uint32_t kind, const char* location, const char* loadKey,
                     const std::string& message, std::vector<PresetNotice>& notices);
    bool onMainThread() const;
    // Hands notices to the host now on its main thread, else parks them and asks for a callback.
    void sendNotices(std::vector<PresetNotice>& notices);
    void deliver(const PresetNotice& notice) const;

    ParamStore& params_;
    SequenceData& data_;
    const HostServices& host_;

    std::mutex listMutex_;
    std::vector<plugincore::GuiPreset> list_;
    bool listBuilt_ = false;
    int current_ = -1;
    std::atomic<bool> edited_{false}; // editor edits set it, loads and saves clear it

    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex noticeMutex_;
    std::vector<PresetNotice> pendingNotices_;
};

} // namespace mirzobaltek
