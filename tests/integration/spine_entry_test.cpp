// The module as a host first meets it: the exported symbol, the entry, the factories, the
// descriptor, and what an instance offers before it processes anything.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/test_host.h"

namespace {

constexpr char kId[] = "com.velmorrant.mirzobaltek";

// Reads the defined dynamic symbols of the module file at MB_MODULE_PATH and requires exactly one,
// named clap_entry, so nothing else in the module is visible to a host's loader.
TEST(SpineEntry, ModuleExportsOnlyClapEntry) {
    const auto names = mbtest::definedDynamicSymbols(MB_MODULE_PATH);
    ASSERT_EQ(names.size(), 1u) << "nm found " << names.size() << " defined dynamic symbols";
    EXPECT_EQ(names[0], "clap_entry");
}

// Checks the CLAP version the entry declares, the single descriptor's identifying strings, and
// that its feature list holds exactly six tags in a fixed order.
TEST(SpineEntry, EntryAndDescriptor) {
    mbtest::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    const clap_plugin_entry_t* entry = module.entry();
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_EQ(entry->clap_version.minor, 2u);
    EXPECT_EQ(entry->clap_version.revision, 10u);

    const clap_plugin_factory_t* factory = module.pluginFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->id, kId);
    EXPECT_STREQ(desc->name, "MirzoBaltek");
    EXPECT_STREQ(desc->vendor, "Velmorrant");
    EXPECT_STREQ(desc->version, "0.15.1");
    EXPECT_STREQ(desc->url, "https://velmorrant.com/mirzobaltek");
    // STREQ compares text rather than pointers, so the manual and support links must match the
    // main link character for character.
    EXPECT_STREQ(desc->manual_url, desc->url);
    EXPECT_STREQ(desc->support_url, desc->url);
    ASSERT_NE(desc->description, nullptr);
    // Only the length of the description is pinned, so its wording can change as long as it stays
    // over 40 characters.
    EXPECT_GT(std::strlen(desc->description), 40u);

    const char* expected[] = {"instrument", "synthesizer", "stereo", "bass", "acid", "analog"};
    ASSERT_NE(desc->features, nullptr);
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_NE(desc->features[i], nullptr) << i;
        EXPECT_STREQ(desc->features[i], expected[i]);
    }
    // The feature array must end with a null pointer straight after the sixth tag; an extra tag or
    // a missing terminator fails here.
    EXPECT_EQ(desc->features[6], nullptr);

    // Index 0 is the only valid one; 1, 2 and the largest uint32 must all give null instead of
    // reading past the descriptor table.
    for (uint32_t index : {1u, 2u, 0xFFFFFFFFu})
        EXPECT_EQ(factory->get_plugin_descriptor(factory, index), nullptr) << index;
}

TEST(SpineEntry, FactoryIdsCompareExactly) {
    mbtest::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    const clap_plugin_entry_t* entry = module.entry();
    // get_factory matches ids byte for byte: a trailing space, upper case, a bare prefix or the
    // empty string are refused, and a null id gives null.
    EXPECT_NE(entry->get_factory("clap.plugin-factory"), nullptr);
    EXPECT_EQ(entry->get_factory(nullptr), nullptr);
    const char* refused[] = {"clap.plugin-factory ",
                             "CLAP.PLUGIN-FACTORY",
                             "clap.plugin",
                             "",
                             "clap.preset-discovery-factory/1",
                             "clap.preset-discovery-factory/draft-2 "};
    for (const char* id : refused)
        EXPECT_EQ(entry->get_factory(id), nullptr) << "'" << id << "'";
    // The draft-2 and final preset-discovery ids must resolve to the same result, whereas the "/1"
    // id and the draft id with a trailing space are refused above.
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/draft-2"),
              entry->get_factory("clap.preset-discovery-factory/2"));
}

TEST(SpineEntry, CreateRefusesBadHostsAndIds) {
    mbtest::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    const clap_plugin_factory_t* factory = module.pluginFactory();
    mbtest::Host host;

    // create_plugin must return null for a null host, a null id, and any id other than kId
    // exactly, including prefixes, extensions and case changes.
    EXPECT_EQ(factory->create_plugin(factory, nullptr, kId), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.clap(), nullptr), nullptr);
    const char* wrongIds[] = {"com.velmorrant",
                              "com.velmorrant.",
                              "com.velmorrant.mirzobaltek2",
                              "com.other.mirzobaltek",
                              "COM.VELMORRANT.MIRZOBALTEK",
                              ""};
    for (const char* id : wrongIds)
        EXPECT_EQ(factory->create_plugin(factory, host.clap(), id), nullptr) << id;

    mbtest::Host oldHost;
    // A host reporting CLAP 0.9.0 is refused even when the id is right, so creation depends on the
    // host's version as well.
    oldHost.setVersion(0, 9, 0);
    EXPECT_EQ(factory->create_plugin(factory, oldHost.clap(), kId), nullptr);

    mbtest::Instance instance(module, host, kId);
    ASSERT_TRUE(instance.created());
    EXPECT_TRUE(instance.initOk());
    const clap_plugin_t* plugin = instance.clapPlugin();
    // The descriptor is compared by address: the instance must carry the very descriptor object
    // the factory returns for index 0.
    EXPECT_EQ(plugin->desc, factory->get_plugin_descriptor(factory, 0));
    // Creating and initialising asks nothing of the host.
    EXPECT_EQ(host.extensionQueryCount, 0);
}

// Five extension ids return tables; unsupported ids, near-miss spellings and a null id all return
// null.
TEST(SpineEntry, ExtensionLookup) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance instance(module, host);
    ASSERT_TRUE(instance.created());
    for (const char* id :
         {"clap.params", "clap.audio-ports", "clap.note-ports", "clap.tail", "clap.voice-info"})
        EXPECT_NE(instance.extension(id), nullptr) << id;
    for (const char* id : {"clap.latency", "clap.render", "clap.note-name", "clap.context-menu",
                           "clap.thread-check", "clap.params ", "CLAP.PARAMS", "clap", ""})
        EXPECT_EQ(instance.extension(id), nullptr) << id;
    EXPECT_EQ(instance.extension(nullptr), nullptr);
}

TEST(SpineEntry, AudioPorts) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance instance(module, host);
    const auto* ports =
        static_cast<const clap_plugin_audio_ports_t*>(instance.extension(CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE(ports, nullptr);
    const clap_plugin_t* p = instance.clapPlugin();
    EXPECT_EQ(ports->count(p, true), 0u);
    EXPECT_EQ(ports->count(p, false), 1u);

    clap_audio_port_info_t info;
    // Filling info with 0xAB first makes any field that get leaves unwritten show up; the last
    // name byte being zero shows the whole name buffer is cleared, not just terminated after
    // "Out".
    std::memset(&info, 0xAB, sizeof(info));
    ASSERT_TRUE(ports->get(p, 0, false, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_STREQ(info.name, "Out");
    EXPECT_EQ(info.flags, static_cast<uint32_t>(CLAP_AUDIO_PORT_IS_MAIN));
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, "stereo");
    EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
    EXPECT_EQ(info.name[sizeof(info.name) - 1], 0) << "the name field is cleared";

    // get refuses the input side, an index past the only output, and a null info pointer.
    EXPECT_FALSE(ports->get(p, 0, true, &info));
    EXPECT_FALSE(ports->get(p, 1, false, &info));
    EXPECT_FALSE(ports->get(p, 0, false, nullptr));
}

TEST(SpineEntry, NotePortsVoiceInfoAndTail) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance instance(module, host);
    const clap_plugin_t* p = instance.clapPlugin();
    const auto* notes =
        static_cast<const clap_plugin_note_ports_t*>(instance.extension(CLAP_EXT_NOTE_PORTS));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(p, true), 1u);
    EXPECT_EQ(notes->count(p, false), 1u);
    struct Case {
        bool input;
        clap_id id;
        const char* name;
    };
    // Input and output note ports each use index 0 but carry different ids, 0 and 1; both accept
    // CLAP and MIDI dialects and prefer CLAP.
    for (const Case& c : {Case{true, 0, "Note In"}, Case{false, 1, "Note Out"}}) {
        clap_note_port_info_t info;
        std::memset(&info, 0xAB, sizeof(info));
        ASSERT_TRUE(notes->get(p, 0, c.input, &info));
        EXPECT_EQ(info.id, c.id);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.supported_dialects,
                  static_cast<uint32_t>(CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
        EXPECT_EQ(info.preferred_dialect, static_cast<uint32_t>(CLAP_NOTE_DIALECT_CLAP));
        EXPECT_FALSE(notes->get(p, 1, c.input, &info));
    }

    const auto* voices =
        static_cast<const clap_plugin_voice_info_t*>(instance.extension(CLAP_EXT_VOICE_INFO));
    ASSERT_NE(voices, nullptr);
    clap_voice_info_t vi{};
    ASSERT_TRUE(voices->get(p, &vi));
    // One voice of capacity one, with the overlapping-notes flag set.
    EXPECT_EQ(vi.voice_count, 1u);
    EXPECT_EQ(vi.voice_capacity, 1u);
    EXPECT_EQ(vi.flags, static_cast<uint64_t>(CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES));

    const auto* tail = static_cast<const clap_plugin_tail_t*>(instance.extension(CLAP_EXT_TAIL));
    ASSERT_NE(tail, nullptr);
    struct Rate {
        double rate;
        uint32_t samples;
    };
    // The idle tail is a quarter second at the activated rate: 48000 / 4 = 12000, 44100 / 4 =
    // 11025, 96000 / 4 = 24000. Reactivating at each rate shows the tail follows the sample rate
    // rather than staying a fixed count.
    for (const Rate& r : {Rate{48000.0, 12000}, Rate{44100.0, 11025}, Rate{96000.0, 24000}}) {
        ASSERT_TRUE(instance.activate(r.rate, 1, 512));
        EXPECT_EQ(tail->get(p), r.samples) << r.rate;
        instance.deactivate();
    }
}

} // namespace
