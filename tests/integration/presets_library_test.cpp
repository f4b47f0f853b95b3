// The preset library through the built module: the preset-load extension as a host calls it, and
// the editor's preset operations through the instance's GuiDelegate.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <clap/clap.h>
#include <gtest/gtest.h>

#include "host/test_host.h"
#include "params/param_ids.h"
#include "presets/preset_test_support.h"

namespace {

using mirzobaltek::kParamCutoff, mirzobaltek::kParamMode;

namespace fs = std::filesystem;
using presets_test::readBytes;
using presets_test::ScopedEnv;
using presets_test::TempDir;
using presets_test::writeBytes;

// Drives the preset library of a built module the way a host does, through the preset-load
// extension, and the way the editor does, through the GuiDelegate. The PresetLibrary fixture
// points XDG_CONFIG_HOME and HOME into a temporary folder before SetUp creates the instance. Its
// helpers call from_location, snapshot parameter values and defaults, and capture the pattern bank
// by saving a probe preset. Tests cover built-in and file loads, failure reporting, deferral of
// host callbacks off the main thread, concurrent use, saving into folders, importing packs and
// MIDI files, exporting, and running with no usable user folder.
constexpr uint32_t kFile = CLAP_PRESET_DISCOVERY_LOCATION_FILE;
// For the built-in kind the location is null and the load key names the preset, as in "halo".
constexpr uint32_t kBuiltin = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
// The last test gets this message with XDG_CONFIG_HOME unset and HOME set to a relative path, so a
// relative HOME also leaves no user folder.
constexpr const char* kNoUserDir =
    "No user preset directory: neither XDG_CONFIG_HOME nor HOME is set.";

// A fresh configuration folder per test; the instance is created after the environment is set,
// as the preset list reads it when first built.
class PresetLibrary : public ::testing::Test {
protected:
    TempDir tmp;
    ScopedEnv xdg{"XDG_CONFIG_HOME", tmp.path() + "/config"};
    ScopedEnv home{"HOME", tmp.path() + "/home"};
    std::string userDir = tmp.path() + "/config/MirzoBaltek/presets";
    mbtest::Module module;
    mbtest::Host host;
    // Kept optional so SetUp builds it after the ScopedEnv members have set the environment, since
    // the preset list reads it when first built.
    std::optional<mbtest::Instance> inst;

    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        inst.emplace(module, host);
        ASSERT_TRUE(inst->created());
    }

    plugincore::GuiDelegate& gui() { return *inst->guiDelegate(); }

    // Returns from_location's own result; the extension is looked up again on each call.
    bool load(uint32_t kind, const char* location, const char* key) {
        const auto* ext =
            static_cast<const clap_plugin_preset_load_t*>(inst->extension(CLAP_EXT_PRESET_LOAD));
        return ext->from_location(inst->clapPlugin(), kind, location, key);
    }

    // Indexed by parameter position; the tests index it with ids such as kParamCutoff, treating
    // ids and positions as the same.
    std::vector<double> values() const {
        std::vector<double> v;
        for (uint32_t i = 0; i < inst->params()->count(inst->clapPlugin()); ++i)
            v.push_back(inst->paramValue(i));
        return v;
    }

    std::vector<double> defaults() const {
        std::vector<double> v;
        for (uint32_t i = 0; i < inst->params()->count(inst->clapPlugin()); ++i) {
            clap_param_info_t info{};
            inst->params()->get_info(inst->clapPlugin(), i, &info);
            v.push_back(info.default_value);
        }
        return v;
    }

    // The text writes real values as a person would read them (68 ms, not 68.0402 ms), so a
    // parameter it names comes back at its default to that precision, not to the last bit.
    void expectDefaults() const {
        const std::vector<double> got = values();
        const std::vector<double> want = defaults();
        ASSERT_EQ(got.size(), want.size());
        for (uint32_t i = 0; i < got.size(); ++i) {
            clap_param_info_t info{};
            inst->params()->get_info(inst->clapPlugin(), i, &info);
            // The tolerance scales with each parameter's range: a 0 to 1000 range allows 0.1, and
            // a 0 to 1 range allows 0.0001.
            EXPECT_NEAR(got[i], want[i], 1e-4 * (info.max_value - info.min_value)) << "id " << i;
        }
    }

    // Every parameter moved away from its default, the way the editor would.
    void moveEveryParameter() {
        for (uint32_t i = 0; i < inst->params()->count(inst->clapPlugin()); ++i) {
            clap_param_info_t info{};
            inst->params()->get_info(inst->clapPlugin(), i, &info);
            // Picks the maximum unless the default already is the maximum, in which case it picks
            // the minimum, so a parameter with min below max always leaves its default.
            gui().guiSetParam(i, info.default_value == info.max_value ? info.min_value
                                                                      : info.max_value);
        }
    }

    // The bank as a save writes it: the pattern section of a preset saved under name.
    std::string bankText(const std::string& name) {
        std::string error;
        // Saving has side effects: the probe becomes the current preset and the edited flag
        // clears, as the save tests show.
        EXPECT_TRUE(gui().guiSavePreset("Probe/" + name, error)) << error;
        const std::string text = readBytes(userDir + "/Probe/" + name + ".mirzobaltek");
        // Keeps everything from the sequence header to the end of the file, or returns an empty
        // string when that header is absent.
        const std::size_t at = text.find("\n# Sequence\n");
        return at == std::string::npos ? std::string() : text.substr(at);
    }

    // A linear search by built-in key; it returns -1 for user presets and unknown keys.
    int indexOf(const std::string& key) {
        const auto& list = gui().guiPresets();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].builtinKey == key) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(PresetLibrary, LoadExtensionIsOfferedUnderBothIds) {
    const void* current = inst->extension(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(inst->extension(CLAP_EXT_PRESET_LOAD_COMPAT), current);
    EXPECT_NE(static_cast<const clap_plugin_preset_load_t*>(current)->from_location, nullptr);
}

TEST_F(PresetLibrary, FactoryResetRestoresEveryParameterAndKeepsTheBank) {
    ASSERT_TRUE(load(kBuiltin, nullptr, "accent_pump"));
    const std::string bank = bankText("Before");
    // accent_pump sets accents in its bank, so the reset check below compares against a bank that
    // is not empty.
    ASSERT_NE(bank.find("seq_accent   = x   .   x"), std::string::npos);
    moveEveryParameter();
    ASSERT_TRUE(load(kBuiltin, nullptr, "factory_reset"));
    expectDefaults();
    // The factory reset changes only parameters: the bank saved afterwards is the same text as
    // before.
    EXPECT_EQ(bankText("After"), bank);
}

TEST_F(PresetLibrary, BlankSlateLeavesOneBarOfCInAnOtherwiseEmptyBank) {
    ASSERT_TRUE(load(kBuiltin, nullptr, "accent_pump"));
    moveEveryParameter();
    ASSERT_TRUE(load(kBuiltin, nullptr, "blank_slate"));
    expectDefaults();
    std::string cs = "seq_pitch    =";
    for (int i = 0; i < 16; ++i)
        cs += i < 15 ? " C  " : " C";
    std::string dots = "=";
    for (int i = 0; i < 16; ++i)
        dots += i < 15 ? " .  " : " .";
    EXPECT_EQ(bankText("Blank"), "\n# Sequence\n# Pattern 1\n" + cs + "\nseq_octave   " + dots +
                                     "\nseq_slide    " + dots + "\nseq_accent   " + dots +
                                     "\nseq_vibrato  " + dots +
                                     "\nseq_chain    = Stay\nseq_repeat   = 1\n");
}

TEST_F(PresetLibrary, AFileNamingOnlyCutoffResetsEverythingElse) {
    moveEveryParameter();
    const std::string file = tmp / "cutoff.mirzobaltek";
    writeBytes(file, "cutoff = 500\n");
    // Cleared so the check below sees only this load's rescan, which must be exactly one, with
    // both the values and text flags set.
    host.rescanCount = 0;
    ASSERT_TRUE(load(kFile, file.c_str(), nullptr));
    std::vector<double> want = defaults();
    std::vector<double> got = values();
    EXPECT_NEAR(got[kParamCutoff], want[kParamCutoff], 1e-6); // 500 Hz is the default cutoff
    // 500 Hz is also the default, so after cutoff is copied over, the whole vector must equal the
    // defaults exactly.
    got[kParamCutoff] = want[kParamCutoff];
    EXPECT_EQ(got, want);
    EXPECT_EQ(host.rescanCount, 1);
    EXPECT_EQ(host.lastRescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    ASSERT_EQ(host.presetLoadReports.size(), 1u);
    EXPECT_FALSE(host.presetLoadReports[0].error);
    EXPECT_EQ(host.presetLoadReports[0].kind, kFile);
    EXPECT_EQ(host.presetLoadReports[0].location, file);
    EXPECT_EQ(gui().guiCurrentPreset(), -1) << "a file outside the user folder is not listed";
}

TEST_F(PresetLibrary, LoadsByKeyAndByPathSetCurrentAndClearEdited) {
    ASSERT_TRUE(load(kBuiltin, nullptr, "halo"));
    EXPECT_EQ(gui().guiCurrentPreset(), indexOf("halo"));
    // The suggested name is the preset's display name, "Halo", not its key.
    EXPECT_EQ(gui().guiSuggestedPresetName(), "Halo");
    EXPECT_EQ(host.presetLoadReports.back().loadKey, "halo");

    gui().guiSetParam(kParamCutoff, 0.2);
    EXPECT_TRUE(gui().guiPresetEdited());
    std::string error;
    // Saving clears the edited flag. The next edit and the load of another built-in make sure the
    // file load below really restores 0.2 and selects the list entry with this path.
    ASSERT_TRUE(gui().guiSavePreset("Mine/Line", error)) << error;
    const std::string path = userDir + "/Mine/Line.mirzobaltek";
    EXPECT_FALSE(gui().guiPresetEdited());
    gui().guiSetParam(kParamCutoff, 0.9);
    ASSERT_TRUE(load(kBuiltin, nullptr, "sub_roll"));
    ASSERT_TRUE(load(kFile, path.c_str(), nullptr));
    EXPECT_NEAR(inst->paramValue(kParamCutoff), 0.2, 1e-3);
    const int current = gui().guiCurrentPreset();
    ASSERT_GE(current, 0);
    EXPECT_EQ(gui().guiPresets()[static_cast<std::size_t>(current)].path, path);
    EXPECT_FALSE(gui().guiPresetEdited());
}

// A failed load reaches the host through on_error and the log, and changes nothing.
TEST_F(PresetLibrary, FailedLoadsAreReportedAndChangeNothing) {
    const std::string missing = tmp / "missing.mirzobaltek";
    const std::string junk = tmp / "junk.mirzobaltek";
    // The length 13 is passed explicitly because the literal holds NUL bytes that would otherwise
    // end the string early.
    writeBytes(junk, std::string("\x7f"
                                 "ELF\x02\x01\x01\0\0\0\x03\x00\x3e",
                                 13));
    const std::string huge = tmp / "huge.mirzobaltek";
    // One valid line followed by 5u << 20 = 5,242,880 '#' characters; this must fail as a read
    // error, not parse as a preset.
    writeBytes(huge, "cutoff = 100\n" + std::string(5u << 20, '#'));
    // A directory given as a file path is also expected to fail as a read error.
    const std::string folder = tmp.path();
    // Each row's message must appear both in the host's preset-load report and as one warning in
    // the log.
    const struct {
        uint32_t kind;
        const char* location;
        const char* key;
        std::string message;
    } cases[] = {
        {kBuiltin, nullptr, "Factory Reset", "unknown built-in preset 'Factory Reset'"},
        {kBuiltin, nullptr, nullptr, "missing preset load key"},
        {kBuiltin, nullptr, "", "missing preset load key"},
        {kFile, nullptr, nullptr, "missing preset path"},
        {kFile, "", "x", "missing preset path"},
        {7, "x", "y", "unsupported location kind"},
        {kFile, missing.c_str(), nullptr, "cannot open '" + missing + "'"},
        {kFile, junk.c_str(), nullptr, junk + ": line 1: expected 'key = value'"},
        {kFile, huge.c_str(), nullptr, "read error on '" + huge + "'"},
        {kFile, folder.c_str(), nullptr, "read error on '" + folder + "'"},
    };
    // Sets up visible state before the failures: a built-in preset, a captured bank, and an edit
    // to cutoff, so the edited flag is set.
    ASSERT_TRUE(load(kBuiltin, nullptr, "teeth"));
    const std::string bank = bankText("Before");
    gui().guiSetParam(kParamCutoff, 0.123);
    const std::vector<double> before = values();
    const int current = gui().guiCurrentPreset();
    host.presetLoadReports.clear();
    host.logs.clear();
    host.rescanCount = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(load(c.kind, c.location, c.key));
        ASSERT_EQ(host.presetLoadReports.size(), 1u);
        const auto& report = host.presetLoadReports[0];
        EXPECT_TRUE(report.error);
        EXPECT_EQ(report.kind, c.kind);
        EXPECT_EQ(report.location, c.location ? c.location : "");
        EXPECT_EQ(report.loadKey, c.key ? c.key : "");
        EXPECT_EQ(report.message, c.message);
        ASSERT_EQ(host.logs.size(), 1u);
        EXPECT_EQ(host.logs[0], (std::pair<int32_t, std::string>{CLAP_LOG_WARNING, c.message}));
        host.presetLoadReports.clear();
        host.logs.clear();
    }
    EXPECT_EQ(host.rescanCount, 0);
    EXPECT_EQ(values(), before);
    EXPECT_EQ(gui().guiCurrentPreset(), current);
    // Still edited, so a failed load does not count as loading a preset.
    EXPECT_TRUE(gui().guiPresetEdited());
    EXPECT_EQ(bankText("After"), bank);
}

TEST(PresetLibraryHost, ReportsReachWhateverTheHostOffers) {
    TempDir tmp;
    ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path());
    mbtest::Module module;
    // All eight combinations of the host offering preset-load, log and params. Reports and logs
    // arrive only when the host offers them, and a load still works either way.
    for (const bool presetLoad : {false, true})
        for (const bool log : {false, true})
            for (const bool params : {false, true}) {
                mbtest::Host host;
                host.offerPresetLoad = presetLoad;
                host.offerLog = log;
                host.offerParams = params;
                mbtest::Instance inst(module, host);
                const auto* ext = static_cast<const clap_plugin_preset_load_t*>(
                    inst.extension(CLAP_EXT_PRESET_LOAD));
                EXPECT_FALSE(ext->from_location(inst.clapPlugin(), kBuiltin, nullptr, "nope"));
                EXPECT_EQ(host.presetLoadReports.size(), presetLoad ? 1u : 0u);
                EXPECT_EQ(host.logs.size(), log ? 1u : 0u);
                EXPECT_TRUE(ext->from_location(inst.clapPlugin(), kBuiltin, nullptr, "daylight"));
                // The failed load causes no rescan, so the count is 1 only from the successful
                // load, and only when params are offered.
                EXPECT_EQ(host.rescanCount, params ? 1 : 0);
                EXPECT_EQ(host.presetLoadReports.size(), presetLoad ? 2u : 0u);
            }
}

// The editor's clock thread is not the host's main thread: the load happens at once, but the
// callbacks CLAP reserves for the main thread wait for on_main_thread.
TEST_F(PresetLibrary, LoadsOffTheMainThreadDeferTheHostCallbacks) {
    const int halo = indexOf("halo");
    ASSERT_GE(halo, 0);
    // Running the load on a separate thread, joined at once, makes the plug-in treat it as off the
    // main thread. The state changes at once, while the rescan and report wait for a requested
    // callback.
    std::thread([&] { gui().guiLoadPreset(halo); }).join();
    EXPECT_EQ(gui().guiCurrentPreset(), halo);
    EXPECT_EQ(host.rescanCount, 0);
    EXPECT_TRUE(host.presetLoadReports.empty());
    EXPECT_GE(host.requestCallbackCount, 1);

    std::string error;
    ASSERT_TRUE(gui().guiSavePreset("Gone", error)) << error;
    const int gone = gui().guiCurrentPreset();
    // The file is deleted behind its list entry, so the next editor load fails. Its log line comes
    // at once, but its report is queued.
    fs::remove(userDir + "/Gone.mirzobaltek");
    std::thread([&] { gui().guiLoadPreset(gone); }).join();
    EXPECT_EQ(host.logs.size(), 1u) << "the log may be called from any thread";
    EXPECT_TRUE(host.presetLoadReports.empty());

    // The first on_main_thread delivers the queued notices in order: one rescan, the halo success,
    // then the error for the deleted file. The second call delivers nothing new.
    inst->clapPlugin()->on_main_thread(inst->clapPlugin());
    EXPECT_EQ(host.rescanCount, 1);
    ASSERT_EQ(host.presetLoadReports.size(), 2u);
    EXPECT_FALSE(host.presetLoadReports[0].error);
    EXPECT_EQ(host.presetLoadReports[0].loadKey, "halo");
    EXPECT_TRUE(host.presetLoadReports[1].error);
    EXPECT_EQ(host.presetLoadReports[1].location, userDir + "/Gone.mirzobaltek");
    inst->clapPlugin()->on_main_thread(inst->clapPlugin());
    EXPECT_EQ(host.presetLoadReports.size(), 2u) << "each notice is delivered once";
}

// Host loads on the main thread while the editor's thread saves, loads and reads the list.
TEST_F(PresetLibrary, HostAndEditorThreadsDoNotTrip) {
    std::thread editor([&] {
        for (int i = 0; i < 20; ++i) {
            std::string error;
            EXPECT_TRUE(gui().guiSavePreset("Race/Line " + std::to_string(i % 4), error)) << error;
            const auto& list = gui().guiPresets();
            EXPECT_GE(list.size(), 31u);
            // i % 30 stays within 0 to 29, the built-in entries.
            gui().guiLoadPreset(i % 30);
            EXPECT_LT(gui().guiCurrentPreset(), static_cast<int>(list.size()));
        }
    });
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(load(kBuiltin, nullptr, i % 2 ? "screamer" : "sub_roll"));
    editor.join();
    inst->clapPlugin()->on_main_thread(inst->clapPlugin());
    // 30 built-ins plus the four distinct saved names gives 34.
    EXPECT_EQ(gui().guiPresets().size(), 34u);
}

TEST_F(PresetLibrary, SaveWithAFolderShowsInTheListAndBecomesCurrent) {
    EXPECT_TRUE(gui().guiPresetFoldersSupported());
    // Before any load, the suggested name is "My Line".
    EXPECT_EQ(gui().guiSuggestedPresetName(), "My Line");
    std::string error;
    ASSERT_TRUE(gui().guiSavePreset("Bass/My Line!", error)) << error;
    // The file name drops the '!' and turns the space into an underscore, while the name line
    // inside the file keeps "My Line!".
    const std::string path = userDir + "/Bass/My_Line.mirzobaltek";
    EXPECT_NE(readBytes(path).find("\nname = My Line!\n"), std::string::npos);
    const int current = gui().guiCurrentPreset();
    // Indexes 0 to 29 hold the built-ins, so a user preset comes at 30 or later.
    ASSERT_GE(current, 30);
    const plugincore::GuiPreset entry = gui().guiPresets()[static_cast<std::size_t>(current)];
    EXPECT_EQ(entry.folder, "Bass");
    EXPECT_EQ(entry.name, "My Line!");
    EXPECT_EQ(entry.path, path);
    EXPECT_TRUE(entry.isUser);
    EXPECT_EQ(gui().guiSuggestedPresetName(), "My Line!");

    // A folder with nothing after the slash is rejected, and the current preset is left alone.
    EXPECT_FALSE(gui().guiSavePreset("Bass/", error));
    EXPECT_EQ(error, "Give the preset a name after the folder.");
    EXPECT_EQ(gui().guiCurrentPreset(), current);
}

TEST_F(PresetLibrary, SaveAndLoadRoundTripTheSound) {
    ASSERT_TRUE(load(kBuiltin, nullptr, "basement"));
    gui().guiSetParam(kParamCutoff, 0.3);
    const std::vector<double> saved = values();
    const std::string bank = bankText("Saved");
    ASSERT_TRUE(load(kBuiltin, nullptr, "blank_slate"));
    const int index = gui().guiCurrentPreset();
    EXPECT_EQ(gui().guiPresets()[static_cast<std::size_t>(index)].builtinKey, "blank_slate");
    const auto& list = gui().guiPresets();
    // Finds the earlier probe save by folder and name, so it is loaded through the editor's list
    // rather than by path.
    const auto it = std::find_if(list.begin(), list.end(), [](const auto& p) {
        return p.folder == "Probe" && p.name == "Saved";
    });
    ASSERT_NE(it, list.end());
    gui().guiLoadPreset(static_cast<int>(it - list.begin()));
    const std::vector<double> back = values();
    ASSERT_EQ(back.size(), saved.size());
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_NEAR(back[i], saved[i], 1e-3 * std::max(1.0, std::abs(saved[i]))) << "id " << i;
    EXPECT_EQ(bankText("Again"), bank);
}

std::string pack(const std::string& name, const std::vector<std::string>& entries) {
    // Builds the pack text: header lines, then a "--- preset: <name> ---" separator before each
    // preset's own lines.
    std::string text = "# MirzoBaltek preset pack\npack_format = 1\npack_name = " + name + "\n";
    for (const std::string& e : entries)
        text += "\n--- preset: " + e + " ---\nname = " + e + "\ncutoff = 300\n";
    return text;
}

TEST_F(PresetLibrary, ImportingAPackTwiceGivesFreshFolders) {
    const std::string file = tmp / "acid.mirzobaltekpack";
    // The third entry's name has path segments. The list keeps that full name, but the file is
    // written inside the pack folder as escape.mirzobaltek.
    writeBytes(file, pack("Acid", {"One", "Two", "../../../../escape"}));
    std::string folder, error;
    ASSERT_TRUE(gui().guiImportPack(file, folder, error)) << error;
    EXPECT_EQ(folder, "Acid");
    ASSERT_TRUE(gui().guiImportPack(file, folder, error)) << error;
    // Importing the same pack again never merges into the old folder; it gets a new one with a
    // "_2" suffix.
    EXPECT_EQ(folder, "Acid_2");
    std::vector<std::string> user;
    for (const auto& p : gui().guiPresets())
        if (p.isUser) user.push_back(p.folder + "|" + p.name);
    EXPECT_EQ(user,
              (std::vector<std::string>{"Acid|../../../../escape", "Acid|One", "Acid|Two",
                                        "Acid_2|../../../../escape", "Acid_2|One", "Acid_2|Two"}));
    EXPECT_TRUE(fs::exists(userDir + "/Acid/escape.mirzobaltek"));

    writeBytes(tmp / "bad.mirzobaltekpack", "pack_name = nothing here\n");
    EXPECT_FALSE(gui().guiImportPack(tmp / "bad.mirzobaltekpack", folder, error));
    // A file with no pack_format line is rejected, and the error begins with the file's path.
    EXPECT_EQ(error, tmp / "bad.mirzobaltekpack" + ": not a preset pack: no pack_format line");
}

// A one-bar MIDI file: format 0, four sixteenth notes at 96 ticks per beat (the division's two
// bytes are given as they stand in the header).
std::string smallMidiFile(uint16_t division = 96) {
    std::string track;
    // Each note is a note-on at delta 0 with velocity 0x64, then a note-off after 0x18 = 24 ticks,
    // which is a quarter of a 96-tick beat.
    for (const unsigned char key : {36, 39, 43, 48}) {
        track += std::string("\x00\x90", 2) + static_cast<char>(key) + '\x64';
        track += std::string("\x18\x80", 2) + static_cast<char>(key) + '\x00';
    }
    // The end-of-track meta event closes the track.
    track += std::string("\x00\xff\x2f\x00", 4);
    // Header chunk of length 6, then format 0 and one track, then the two division bytes, high
    // byte first.
    std::string file("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
    file += static_cast<char>(division >> 8);
    file += static_cast<char>(division & 0xFF);
    file += "MTrk";
    // The track chunk's length is written as four bytes, high byte first.
    const auto n = static_cast<uint32_t>(track.size());
    file += static_cast<char>(n >> 24);
    file += static_cast<char>(n >> 16);
    file += static_cast<char>(n >> 8);
    file += static_cast<char>(n);
    return file + track;
}

TEST_F(PresetLibrary, PatternFilesGoToThePatternImporter) {
    fs::create_directories(tmp / "Lines");
    writeBytes(tmp / "Lines/four notes.mid", smallMidiFile());
    std::string folder = "stale text", error;
    // A .mid file given to the pack importer goes to the pattern importer instead. folder is
    // overwritten with the new folder's name, and exactly one user preset lands there.
    ASSERT_TRUE(gui().guiImportPack(tmp / "Lines/four notes.mid", folder, error)) << error;
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder, "stale text");
    std::size_t inFolder = 0;
    for (const auto& p : gui().guiPresets())
        inFolder += p.isUser && p.folder == folder;
    EXPECT_EQ(inFolder, 1u);
}

// A file whose division cannot give steps says why: too coarse (0 ticks per beat is the
// coarsest of all), or timed in SMPTE frames (the division's top bit set).
TEST_F(PresetLibrary, MidiFilesWithoutUsableBeatsSayWhy) {
    const std::string coarse = "That MIDI file's resolution is too coarse to read as steps.";
    const std::string smpte = "That MIDI file is timed in SMPTE frames rather than in beats.";
    const struct {
        uint16_t division;
        const std::string& message;
    } cases[] = {{0, coarse}, {3, coarse}, {0xE728, smpte}, {0x8000, smpte}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.division);
        writeBytes(tmp / "line.mid", smallMidiFile(c.division));
        std::string folder, error;
        EXPECT_FALSE(gui().guiImportPack(tmp / "line.mid", folder, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST_F(PresetLibrary, ExportOfFactoryPresetsHoldsAllThirty) {
    const std::string dest = gui().guiPackPathFor("Factory Presets");
    // The pack path comes from the folder name, with its space turned into an underscore, placed
    // under the packs folder; an empty name gives "presets".
    EXPECT_EQ(dest, tmp.path() + "/config/MirzoBaltek/packs/Factory_Presets.mirzobaltekpack");
    EXPECT_EQ(gui().guiPackPathFor(""),
              tmp.path() + "/config/MirzoBaltek/packs/presets.mirzobaltekpack");
    EXPECT_TRUE(gui().guiPresetPacks().empty());
    std::string error;
    ASSERT_TRUE(gui().guiExportPack("Factory Presets", dest, error)) << error;
    const std::string text = readBytes(dest);
    std::vector<std::string> names;
    for (std::size_t at = text.find("--- preset: "); at != std::string::npos;
         at = text.find("--- preset: ", at + 1))
        names.push_back(text.substr(at + 12, text.find(" ---\n", at) - at - 12));
    ASSERT_EQ(names.size(), 30u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], gui().guiPresets()[i].name);
    EXPECT_EQ(gui().guiPresetPacks(), std::vector<std::string>{dest});

    EXPECT_FALSE(gui().guiExportPack("Nothing", tmp / "x.mirzobaltekpack", error));
    EXPECT_EQ(error, "That folder has no presets in it.");
}

TEST(PresetLibraryNoUserFolder, OnlyTheBuiltinsAndNoWriting) {
    TempDir tmp;
    // XDG_CONFIG_HOME is unset and HOME is relative, so no user folder exists. Saving and
    // importing fail with kNoUserDir, the pack list is empty and pack paths are "".
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "not/absolute");
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    plugincore::GuiDelegate& gui = *inst.guiDelegate();
    EXPECT_EQ(gui.guiPresets().size(), 30u);
    std::string error, folder;
    EXPECT_FALSE(gui.guiSavePreset("Line", error));
    EXPECT_EQ(error, kNoUserDir);
    writeBytes(tmp / "p.mirzobaltekpack", pack("P", {"A"}));
    EXPECT_FALSE(gui.guiImportPack(tmp / "p.mirzobaltekpack", folder, error));
    EXPECT_EQ(error, kNoUserDir);
    EXPECT_TRUE(gui.guiPresetPacks().empty());
    EXPECT_EQ(gui.guiPackPathFor("Bass"), "");
    const auto* ext =
        static_cast<const clap_plugin_preset_load_t*>(inst.extension(CLAP_EXT_PRESET_LOAD));
    EXPECT_TRUE(ext->from_location(inst.clapPlugin(), kBuiltin, nullptr, "wide_range"));
    // wide_range is at index 29, the last of the 30 built-ins, and loading by key still works
    // without a user folder.
    EXPECT_EQ(gui.guiCurrentPreset(), 29);
    EXPECT_EQ(inst.paramValue(kParamMode), 0.0);
}

} // namespace
