#pragma once

// A small LV2 host for tests and benchmarks: it loads the bundle's binary with dlopen, finds
// lv2_descriptor and lv2ui_descriptor, and drives an instance as a host does, with the
// features LV2 hosts pass (urid:map and unmap, log:log, options with the block size).
//
//   lv2test::Binary binary;                  // MB_LV2_BUNDLE/MirzoBaltek.so
//   lv2test::Features features;               // map, unmap, log, options
//   lv2test::Plugin plugin(binary, features); // instantiated, every port connected, activated
//   plugin.in.midi(0, {0x90, 45, 100});       // this run's event input
//   plugin.run(256);                          // audio in plugin.left / plugin.right
//   plugin.notes();                           // what came out on Note Out
//
// Control ports start at the bundle's defaults (the port layout's ranges), as hosts set them.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "params/param_ids.h"

namespace lv2test {

// The bundle folder and its binary as the build made them.
std::string bundlePath();
std::string binaryPath();

// URIs to URIDs and back, for the instance and the test alike; any thread.
class UridMap {
public:
    UridMap();
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID id);
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    std::mutex mutex_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_; // index id - 1
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

// The bundle's binary, loaded with dlopen.
class Binary {
public:
    explicit Binary(const std::string& path = binaryPath());
    ~Binary();
    Binary(const Binary&) = delete;
    Binary& operator=(const Binary&) = delete;

    bool loaded() const { return plugin != nullptr; }
    const std::string& error() const { return error_; }
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;

private:
    void* handle_ = nullptr;
    std::string error_;
};

// What the host offers: each feature can be left out.
class Features {
public:
    struct Offer {
        bool map = true;
        bool unmap = true;
        bool log = true;
        bool options = true;
        std::int32_t maxBlock = 4096;
    };
    Features() : Features(Offer{}) {}
    explicit Features(Offer offer);
    Features(const Features&) = delete;
    Features& operator=(const Features&) = delete;

    const LV2_Feature* const* list() const { return list_.data(); }
    UridMap urids;

    // What the instance logged: (type URI, text).
    std::vector<std::pair<std::string, std::string>> logs();
    void clearLogs();

private:
    static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...);
    static int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap);

    Offer offer_;
    LV2_Log_Log log_{};
    std::int32_t maxBlock_ = 4096;
    std::vector<LV2_Options_Option> options_;
    LV2_Feature mapFeature_{}, unmapFeature_{}, logFeature_{}, optionsFeature_{};
    std::vector<const LV2_Feature*> list_;
    std::mutex logMutex_;
    std::vector<std::pair<std::string, std::string>> logs_;
};

// The event input of one run, written with the atom forge.
class EventInput {
public:
    explicit EventInput(UridMap& urids);
    void clear();
    void midi(std::int64_t frame, const std::vector<std::uint8_t>& bytes);
    // A time:Position with only the fields given.
    struct Position {
        std::optional<double> speed, bpm, beatsPerBar, barBeat, beat;
        std::optional<std::int64_t> bar, frame, beatUnit;
    };
    void position(std::int64_t frame, const Position& p);
    // Any atom, as the bytes of its body.
    void atom(std::int64_t frame, LV2_URID type, const std::vector<std::uint8_t>& body);
    // An object of the given type with one Int property.
    void object(std::int64_t frame, LV2_URID otype, LV2_URID key, std::int32_t value);
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(buffer_.data()); }

private:
    void frameTime(std::int64_t frame);

    UridMap& urids_;
    std::vector<std::uint64_t> buffer_;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame seqFrame_{};
};

// One message that came out on Note Out.
struct NoteOut {
    std::int64_t frame = 0;
    std::vector<std::uint8_t> bytes;
};

// A property as a host keeps it between save and restore.
struct SavedProperty {
    LV2_URID type = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> bytes;
};
using SavedState = std::map<LV2_URID, SavedProperty>;

class Plugin {
public:
    static constexpr std::uint32_t kMaxFrames = 8192;

    Plugin(const Binary& binary, Features& features, double sampleRate = 48000.0,
           bool connect = true);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool ok() const { return handle_ != nullptr; }
    LV2_Handle handle() const { return handle_; }

    void connectAll();
    void disconnect(std::uint32_t port);
    void disconnectAll();
    void activate();
    void deactivate();
    // One run of frames (at most kMaxFrames) with this run's event input; the audio lands in
    // left/right and Note Out is parsed into notes().
    void run(std::uint32_t frames);
    // run in its three steps, for a caller that watches the middle one alone: the host's
    // preparation of Note Out, the instance's run, and the reading of Note Out.
    void prepareRun();
    void runInstance(std::uint32_t frames) { desc_->run(handle_, frames); }
    void readNotes();

    float& control(std::uint32_t id) { return controls_[id]; }
    EventInput in;
    std::vector<float> left, right;
    const std::vector<NoteOut>& notes() const { return notes_; }
    // Room the host gives Note Out on each run, in bytes (header included).
    std::uint32_t noteOutCapacity = 8192;

    LV2_State_Status save(SavedState& state);
    LV2_State_Status restore(const SavedState& state);

private:
    const LV2_Descriptor* desc_;
    Features& features_;
    LV2_Handle handle_ = nullptr;
    bool active_ = false;
    std::vector<float> controls_;
    std::vector<std::uint64_t> noteOutBuffer_;
    bool notesConnected_ = false;
    std::vector<NoteOut> notes_;
};

// The control port values the bundle gives as defaults.
float defaultPortValue(std::uint32_t id);

} // namespace lv2test
