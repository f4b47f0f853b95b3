// The state interface: one atom:Chunk property holding the instrument's state blob, restored into
// another instance exactly, restored while the audio thread runs, and refused with a log message
// when it is not one of ours. The bundle's presets restore what the CLAP preset load makes.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include "host/test_host.h"
#include "lv2/host/lv2_host.h"
#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "params/param_table.h"

namespace {

using lv2test::SavedState;

// Frames per run in every test here; the concurrent-restore test also scans this many samples of
// each run.
constexpr std::uint32_t kBlock = 512;

// Looks up the property under the instrument's state key, mapped through the URID map the plugin
// was given, and returns its bytes, or an empty vector when the saved state has no such property.
std::vector<std::uint8_t> blobOf(lv2test::Features& features, const SavedState& state) {
    const auto it = state.find(features.urids.map(mirzobaltek::kLv2StateKey));
    return it == state.end() ? std::vector<std::uint8_t>{} : it->second.bytes;
}

// Records a failure without ending the test when saving does not succeed, and still returns
// whatever properties were stored.
SavedState saved(lv2test::Plugin& plugin) {
    SavedState s;
    EXPECT_EQ(plugin.save(s), LV2_STATE_SUCCESS);
    return s;
}

// A changed sound on the ports, applied by a run.
void changeSound(lv2test::Plugin& plugin) {
    plugin.control(mirzobaltek::kParamCutoff) = 812.5f;
    plugin.control(mirzobaltek::kParamDecay) = 1234.0f;
    plugin.control(mirzobaltek::kParamMode) = 2.0f;
    plugin.control(mirzobaltek::kParamRandSeed) = 4242.0f;
    plugin.control(mirzobaltek::kParamChainRepeat) = 7.0f;
    // The run carries the new port values into the instrument, so a later save includes them.
    plugin.in.clear();
    plugin.run(kBlock);
}

// One instance, its sound changed from the defaults.
class Lv2State : public ::testing::Test {
protected:
    // Each test starts from a sound that differs from a fresh instance's, so a restore that
    // changed nothing would show in the blob comparisons.
    void SetUp() override {
        ASSERT_TRUE(plugin.ok()) << binary.error();
        changeSound(plugin);
    }
    lv2test::Binary binary;
    lv2test::Features features;
    lv2test::Plugin plugin{binary, features};
};

TEST_F(Lv2State, OneChunkPropertyHoldingTheStateBlob) {
    const SavedState s = saved(plugin);
    // Exactly one property: a chunk under the instrument's key, flagged POD and portable, that
    // starts with a four-byte magic.
    ASSERT_EQ(s.size(), 1u);
    const lv2test::SavedProperty& p = s.begin()->second;
    EXPECT_EQ(s.begin()->first, features.urids.map(mirzobaltek::kLv2StateKey));
    EXPECT_EQ(p.type, features.urids.map(LV2_ATOM__Chunk));
    EXPECT_EQ(p.flags, static_cast<std::uint32_t>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    ASSERT_GE(p.bytes.size(), 4u);
    EXPECT_EQ(std::memcmp(p.bytes.data(), "MZBK", 4), 0);
}

TEST_F(Lv2State, RestoresIntoAnotherInstanceExactly) {
    lv2test::Plugin& a = plugin;
    lv2test::Plugin b(binary, features);
    ASSERT_TRUE(b.ok());
    const SavedState s = saved(a);
    ASSERT_EQ(b.restore(s), LV2_STATE_SUCCESS);
    // As lilv does right after a restore: the saved port values on the ports.
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
        b.control(id) = a.control(id);
    b.in.clear();
    b.run(kBlock);
    // Saved blobs are compared, not audio, so every stored value must have come through the round
    // trip.
    EXPECT_EQ(blobOf(features, saved(b)), blobOf(features, s));
}

TEST_F(Lv2State, PortsThatDifferFromTheRestoredValuesWin) {
    lv2test::Plugin& a = plugin;
    lv2test::Plugin b(binary, features);
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b.restore(saved(a)), LV2_STATE_SUCCESS);
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
        b.control(id) = a.control(id);
    b.control(mirzobaltek::kParamCutoff) = 2000.0f; // the host's own value for one port
    b.in.clear();
    b.run(kBlock);
    // Cutoff follows the port, everything else the restored state.
    const std::vector<std::uint8_t> blob = blobOf(features, saved(b));
    const std::vector<std::uint8_t> original = blobOf(features, saved(a));
    ASSERT_EQ(blob.size(), original.size());
    // Counts the bytes that differ between the two blobs: a nonzero count shows the port value
    // reached the blob, and the upper bound limits the change to that single value.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < blob.size(); ++i)
        differing += blob[i] != original[i];
    EXPECT_GT(differing, 0u);
    EXPECT_LE(differing, 8u); // one f64 value
}

TEST_F(Lv2State, RestoringWhileTheAudioThreadRunsNeverStopsIt) {
    lv2test::Plugin& source = plugin;
    const SavedState changed = saved(source);
    lv2test::Plugin target(binary, features);
    ASSERT_TRUE(target.ok());
    const SavedState plain = saved(target);
    std::atomic<bool> stop{false};
    std::atomic<int> restores{0};
    // A second thread keeps restoring, picking the fresh or the changed state by the parity of the
    // restore count, while this thread runs the instrument.
    std::thread main([&] {
        while (!stop.load()) {
            target.restore(restores.load() % 2 ? plain : changed);
            restores.fetch_add(1);
        }
    });
    int notFinite = 0;
    for (int run = 0; run < 2000; ++run) {
        target.in.clear();
        // A note every 50 runs, at frames 0 to 6 into the block, keeps the voice sounding while
        // the restores land.
        if (run % 50 == 0) target.in.midi(run % 7, {0x90, 45, 100});
        target.run(kBlock);
        for (std::uint32_t f = 0; f < kBlock; ++f)
            notFinite += !std::isfinite(target.left[f]);
    }
    stop.store(true);
    main.join();
    EXPECT_EQ(notFinite, 0);
    EXPECT_GT(restores.load(), 10);
    // With the thread joined, one last restore plus the port values and a run must leave exactly
    // the changed state, whatever the earlier interleaving left behind.
    ASSERT_EQ(target.restore(changed), LV2_STATE_SUCCESS);
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
        target.control(id) = source.control(id);
    target.run(kBlock);
    EXPECT_EQ(blobOf(features, saved(target)), blobOf(features, changed));
}

// One blob offered to restore: its key, its type and its bytes are varied case by case.
struct ForeignState {
    const char* name;
    bool ours;  // under the instrument's own key
    bool chunk; // typed as atom:Chunk
    std::vector<std::uint8_t> bytes;
};

// Four magic bytes, then the version and the entry count as four little-endian bytes each, twelve
// bytes in all; version 4, for example, adds 04 00 00 00.
std::vector<std::uint8_t> header(const char magic[4], std::uint32_t version, std::uint32_t count) {
    std::vector<std::uint8_t> b(magic, magic + 4);
    for (const std::uint32_t v : {version, count})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

std::vector<std::uint8_t> cutInsideTheEntries() {
    // A well-formed header that announces 65 entries, followed by only 30 zero bytes.
    std::vector<std::uint8_t> b = header("MZBK", 4, 65);
    b.insert(b.end(), 30, 0);
    return b;
}

// Builds on the fixture, so each case starts from the changed sound and compares against its saved
// blob.
class Lv2ForeignState : public Lv2State, public ::testing::WithParamInterface<ForeignState> {};

// A blob under our key that is not ours is refused with one log line; a property under another
// key is none of the instrument's business. Either way nothing changes.
TEST_P(Lv2ForeignState, ChangesNothing) {
    const ForeignState& c = GetParam();
    const std::vector<std::uint8_t> before = blobOf(features, saved(plugin));
    SavedState foreign;
    const char* key = c.ours ? mirzobaltek::kLv2StateKey : "urn:mirzobaltek-test:other";
    const char* type = c.chunk ? LV2_ATOM__Chunk : LV2_ATOM__String;
    foreign[features.urids.map(key)] = {features.urids.map(type), LV2_STATE_IS_POD, c.bytes};
    // Clearing first means the log count below covers only this restore.
    features.clearLogs();
    const LV2_State_Status status = plugin.restore(foreign);
    const auto logs = features.logs();
    if (c.ours) {
        EXPECT_NE(status, LV2_STATE_SUCCESS);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].second.find("state not restored"), std::string::npos) << logs[0].second;
    } else {
        EXPECT_EQ(status, LV2_STATE_SUCCESS);
        EXPECT_TRUE(logs.empty());
    }
    // The run comes before the save, so a restore that only took effect at the next run would
    // still show up here.
    plugin.run(kBlock);
    EXPECT_EQ(blobOf(features, saved(plugin)), before);
}

// Six cases go under the instrument's key and must be refused with one log line; AnotherKey must
// succeed and log nothing.
INSTANTIATE_TEST_SUITE_P(
    Blobs, Lv2ForeignState,
    ::testing::Values(ForeignState{"TypedAsString", true, false, header("MZBK", 4, 0)},
                      ForeignState{"AnotherMagic", true, true, header("XYZW", 4, 0)},
                      ForeignState{"NewerVersion", true, true, header("MZBK", 5, 0)},
                      ForeignState{"CutInsideTheHeader", true, true, {'M', 'Z', 'B', 'K', 4, 0}},
                      ForeignState{"CutInsideTheEntries", true, true, cutInsideTheEntries()},
                      ForeignState{"Empty", true, true, {}},
                      ForeignState{"AnotherKey", false, true, {1, 2, 3}}),
    [](const ::testing::TestParamInfo<ForeignState>& i) { return i.param.name; });

// ---- the bundle's presets ----

struct BundlePreset {
    // Port values come from the preset's lv2:port nodes; state is the decoded blob from its state
    // node.
    std::map<std::string, float> ports; // by symbol
    std::vector<std::uint8_t> state;
};

std::vector<std::uint8_t> fromBase64(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t word = 0;
    int bits = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        // Characters outside the alphabet, such as '=' padding and line breaks, are skipped rather
        // than ending the decode.
        if (v < 0) continue;
        word = (word << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // Each digit adds six bits to the buffer, and once eight are waiting the top eight are
        // emitted. Four digits give three bytes: 12 bits after the second (emit, 4 left), 10 after
        // the third (emit, 2 left), 8 after the fourth (emit, 0 left). The uint8 cast keeps only
        // the wanted bits of the unmasked word.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(word >> bits));
        }
    }
    return out;
}

// presets.ttl as serdi reads it, by preset key.
std::map<std::string, BundlePreset> bundlePresets() {
    // If serdi cannot run, the text stays empty, no presets are parsed, and the count check in the
    // test fails.
    const std::string command =
        "serdi -q -o ntriples '" + lv2test::bundlePath() + "/" + mirzobaltek::kLv2PresetsFile + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    if (pipe != nullptr) {
        char buf[65536];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            text.append(buf, n);
        pclose(pipe);
    }
    // Blank nodes: a port's symbol and value, and the state's blob, each by node name.
    std::map<std::string, std::string> symbolOf, valueOf, blobOfNode;
    std::map<std::string, std::vector<std::string>> portsOf;
    std::map<std::string, std::string> stateOf;
    const std::string presetPrefix = std::string("<") + mirzobaltek::kLv2PresetPrefix;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // "subject <predicate> object ." with no blank inside subject or predicate.
        const std::size_t gap1 = line.find(' ');
        const std::size_t gap2 = line.find(' ', gap1 + 1);
        if (gap1 == std::string::npos || gap2 == std::string::npos || line.size() < gap2 + 3)
            continue;
        const std::string s = line.substr(0, gap1);
        // The predicate drops the space and '<' before it and the '>' after it, and the object
        // drops the trailing space and dot. For _:b <X> "7" . the predicate is X and the object is
        // "7" with its quotes.
        const std::string p = line.substr(gap1 + 2, gap2 - gap1 - 3);
        const std::string o = line.substr(gap2 + 1, line.size() - gap2 - 3);
        // Keeps the text between the object's first quote and the next one, dropping any datatype
        // or language tag.
        const auto literal = [&o] { return o.substr(1, o.find('"', 1) - 1); };
        if (p == "http://lv2plug.in/ns/lv2core#symbol") symbolOf[s] = literal();
        if (p == "http://lv2plug.in/ns/ext/presets#value") valueOf[s] = literal();
        if (p == mirzobaltek::kLv2StateKey) blobOfNode[s] = literal();
        // Only subjects that begin with the preset prefix are presets; the key is the rest of the
        // IRI without its closing '>'.
        if (s.rfind(presetPrefix, 0) == 0) {
            const std::string key =
                s.substr(presetPrefix.size(), s.size() - presetPrefix.size() - 1);
            if (p == "http://lv2plug.in/ns/lv2core#port") portsOf[key].push_back(o);
            if (p == "http://lv2plug.in/ns/ext/state#state") stateOf[key] = o;
        }
    }
    std::map<std::string, BundlePreset> presets;
    // Presets are found through their port lists, so a preset with no lv2:port triples is left
    // out.
    for (const auto& [key, ports] : portsOf) {
        BundlePreset& preset = presets[key];
        for (const std::string& node : ports)
            preset.ports[symbolOf[node]] = std::stof(valueOf[node]);
        // A preset with no state node decodes an empty string and gets an empty blob.
        preset.state = fromBase64(blobOfNode[stateOf[key]]);
    }
    return presets;
}

TEST(Lv2Presets, EachRestoresWhatTheClapPresetLoadMakes) {
    const auto presets = bundlePresets();
    ASSERT_EQ(presets.size(), 30u);
    lv2test::Binary binary;
    lv2test::Features features;
    mbtest::Module module;
    for (const auto& [key, preset] : presets) {
        SCOPED_TRACE(key);
        // The .at lookup below needs a port value for every parameter, under the parameter table's
        // key used as the port symbol.
        ASSERT_EQ(preset.ports.size(), mirzobaltek::kParamCount);
        lv2test::Plugin plugin(binary, features);
        SavedState s;
        s[features.urids.map(mirzobaltek::kLv2StateKey)] = {
            features.urids.map(LV2_ATOM__Chunk), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
            preset.state};
        ASSERT_EQ(plugin.restore(s), LV2_STATE_SUCCESS);
        for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
            plugin.control(id) = preset.ports.at(mirzobaltek::kParams[id].key);
        plugin.in.clear();
        plugin.run(kBlock);

        mbtest::Host host;
        mbtest::Instance clap(module, host);
        // The CLAP instance loads the same preset by key from the plugin's own location, with no
        // file path.
        const auto* load =
            static_cast<const clap_plugin_preset_load_t*>(clap.extension(CLAP_EXT_PRESET_LOAD));
        ASSERT_TRUE(load &&
                    load->from_location(clap.clapPlugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                        nullptr, key.c_str()));
        const auto* state = static_cast<const clap_plugin_state_t*>(clap.extension(CLAP_EXT_STATE));
        mbtest::OStream out;
        ASSERT_TRUE(state->save(clap.clapPlugin(), out.clap()));
        // The LV2 blob after the restore and a run must equal, byte for byte, what the CLAP state
        // extension saves after its preset load.
        EXPECT_EQ(blobOf(features, saved(plugin)), out.data);
    }
}

} // namespace
