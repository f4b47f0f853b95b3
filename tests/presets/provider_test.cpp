/*
 * Checks the plugin's CLAP preset-discovery factory and the provider it creates, driving them as a
 * host would. The indexer and receiver are fakes whose capture-free C callbacks find their C++
 * object through a data pointer and write every call down, as fields or as lines of text. A
 * provider is made through the factory into a ProviderHandle that destroys it at scope exit. init
 * declares a filetype and then locations to the indexer, and get_metadata then reports presets to
 * a receiver. The Provider fixture points XDG_CONFIG_HOME at a temporary directory and unsets
 * HOME, so each test decides whether the user preset folder exists.
 */
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <clap/clap.h>
#include <gtest/gtest.h>

#include "preset_test_support.h"
#include "presets/builtin_presets.h"
#include "presets/core/locations.h"
#include "presets/instrument_discovery.h"

namespace {

using presets_test::ScopedEnv;
using presets_test::TempDir;
using presets_test::writeBytes;

// Every call asks for the factory with the same spec, and the first test checks that this gives
// the same pointer each time, so handles and tests share one factory.
const clap_preset_discovery_factory_t* factory() {
    return plugincore::presetDiscoveryFactory(mirzobaltek::presetProviderSpec());
}

// An indexer that records what the provider declares.
struct FakeIndexer {
    // Returned from declare_filetype. Setting it to false lets a test make the indexer refuse the
    // provider's filetype.
    bool acceptFiletype = true;
    std::vector<clap_preset_discovery_filetype_t> filetypes;
    // Overwritten on each declare_filetype call, so it holds the name, description and extension
    // of the last declared filetype only.
    std::vector<std::string> filetypeTexts;
    struct Location {
        uint32_t flags;
        std::string name;
        uint32_t kind;
        // std::nullopt when the provider passed a null location, as the plugin-kind location does,
        // so tests can tell null from an empty string.
        std::optional<std::string> location;
    };
    std::vector<Location> locations;
    // indexer_data points back at this object, so a copy of a FakeIndexer would still send its
    // callbacks to the original.
    clap_preset_discovery_indexer_t clap{};

    FakeIndexer() {
        clap.clap_version = {1, 2, 10};
        clap.name = "fake indexer";
        clap.indexer_data = this;
        // Lambdas without captures convert to plain function pointers, which is why state reaches
        // them only through indexer_data.
        clap.declare_filetype = [](const clap_preset_discovery_indexer_t* i,
                                   const clap_preset_discovery_filetype_t* f) {
            auto* self = static_cast<FakeIndexer*>(i->indexer_data);
            self->filetypeTexts = {f->name, f->description, f->file_extension};
            return self->acceptFiletype;
        };
        clap.declare_location = [](const clap_preset_discovery_indexer_t* i,
                                   const clap_preset_discovery_location_t* l) {
            auto* self = static_cast<FakeIndexer*>(i->indexer_data);
            self->locations.push_back(
                {l->flags, l->name, l->kind,
                 l->location ? std::optional<std::string>(l->location) : std::nullopt});
            return false; // the provider must not care
        };
        clap.declare_soundpack = [](const clap_preset_discovery_indexer_t*,
                                    const clap_preset_discovery_soundpack_t*) { return true; };
        // Answers null for any extension id, so the provider finds no indexer extensions.
        clap.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) {
            return static_cast<const void*>(nullptr);
        };
    }
};

// A receiver that writes every call down as one line of text.
struct FakeReceiver {
    int refuseBegin = -1; // index of the begin_preset call to refuse, -1 for none
    int begins = 0;
    std::vector<std::string> calls;
    clap_preset_discovery_metadata_receiver_t clap{};

    // Recovers the owning FakeReceiver from receiver_data. As with the indexer, a copy would still
    // point at the original.
    static FakeReceiver& of(const clap_preset_discovery_metadata_receiver_t* r) {
        return *static_cast<FakeReceiver*>(r->receiver_data);
    }

    FakeReceiver() {
        clap.receiver_data = this;
        clap.on_error = [](const clap_preset_discovery_metadata_receiver_t* r, int32_t os,
                           const char* msg) {
            // Gives lines such as "error 0 unsupported preset location", which
            // BadLocationsAreReportedToTheReceiver compares whole.
            of(r).calls.push_back("error " + std::to_string(os) + " " + msg);
        };
        clap.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char* name,
                               const char* key) {
            FakeReceiver& self = of(r);
            // A null key is written as "(null)". An empty key leaves "begin Name | " with a
            // trailing space, which is what the user-file tests expect.
            self.calls.push_back(std::string("begin ") + name + " | " + (key ? key : "(null)"));
            // The post-increment compares the old count. With refuseBegin 2, calls 0 and 1 return
            // true and the third returns false; with -1 none is refused.
            return self.begins++ != self.refuseBegin;
        };
        clap.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t* r,
                                const clap_universal_plugin_id_t* id) {
            of(r).calls.push_back(std::string("plugin ") + id->abi + " " + id->id);
        };
        clap.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t* r,
                                   const char*) { of(r).calls.push_back("soundpack"); };
        clap.set_flags = [](const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags) {
            of(r).calls.push_back("flags " + std::to_string(flags));
        };
        clap.add_creator = [](const clap_preset_discovery_metadata_receiver_t* r, const char* c) {
            of(r).calls.push_back(std::string("creator ") + c);
        };
        clap.set_description = [](const clap_preset_discovery_metadata_receiver_t* r,
                                  const char* d) {
            of(r).calls.push_back(std::string("description ") + d);
        };
        clap.set_timestamps = [](const clap_preset_discovery_metadata_receiver_t* r, clap_timestamp,
                                 clap_timestamp) { of(r).calls.push_back("timestamps"); };
        clap.add_feature = [](const clap_preset_discovery_metadata_receiver_t* r, const char* f) {
            of(r).calls.push_back(std::string("feature ") + f);
        };
        clap.add_extra_info = [](const clap_preset_discovery_metadata_receiver_t* r, const char*,
                                 const char*) { of(r).calls.push_back("extra"); };
    }

    // Keeps matching calls in their original order, so tests can index into the result.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.starts_with(prefix)) out.push_back(c);
        return out;
    }
};

// A provider created and destroyed through the factory as a host does it.
struct ProviderHandle {
    // Null when create refuses; the destructor checks for that before calling destroy.
    const clap_preset_discovery_provider_t* p;
    explicit ProviderHandle(const FakeIndexer& indexer)
        : p(factory()->create(factory(), &indexer.clap, mirzobaltek::kPresetProviderId)) {}
    ~ProviderHandle() {
        if (p) p->destroy(p);
    }
    // Copying is deleted so destroy runs exactly once per created provider.
    ProviderHandle(const ProviderHandle&) = delete;
    ProviderHandle& operator=(const ProviderHandle&) = delete;
};

// The test executable has no factory folder beside it, so the built-ins stand in for one.
class Provider : public ::testing::Test {
protected:
    // Declared before xdg and userDir: members initialise in declaration order, so tmp.path() is
    // ready when they use it.
    TempDir tmp;
    ScopedEnv xdg{"XDG_CONFIG_HOME", tmp.path()};
    // HOME is unset so that, once XDG_CONFIG_HOME is also removed, no user folder can be found, as
    // InitWithoutUserFolderDeclaresTheBuiltinsOnly checks.
    ScopedEnv home{"HOME", std::nullopt};
    // Not created here. Tests create it, or put a file at its path, to choose what init finds.
    std::string userDir = tmp.path() + "/MirzoBaltek/presets";

    // What an initialised provider tells the receiver about one file.
    std::vector<std::string> fileMetadata(const std::string& file) {
        // Builds a fresh indexer and provider for each call, so every file is read by a newly
        // initialised provider, and returns the receiver's whole call log.
        FakeIndexer indexer;
        ProviderHandle provider(indexer);
        // EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions
        // returning void.
        EXPECT_TRUE(provider.p->init(provider.p));
        FakeReceiver receiver;
        EXPECT_TRUE(provider.p->get_metadata(provider.p, CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                             file.c_str(), &receiver.clap));
        return receiver.calls;
    }

    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_EQ(plugincore::factoryPresetDir(mirzobaltek::presetProviderSpec()), "")
            << "a presets folder beside the test program changes what init declares";
    }
};

// Also checks that create accepts only the exact provider id and a non-null indexer.
TEST(ProviderFactory, OneDescriptorAndOnlyItsOwnIdCreates) {
    const clap_preset_discovery_factory_t* f = factory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plugincore::presetDiscoveryFactory(mirzobaltek::presetProviderSpec()), f);
    EXPECT_EQ(f->count(f), 1u);
    const clap_preset_discovery_provider_descriptor_t* d = f->get_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 10u);
    EXPECT_STREQ(d->id, "com.velmorrant.mirzobaltek.preset-provider");
    EXPECT_STREQ(d->name, "MirzoBaltek Presets");
    EXPECT_STREQ(d->vendor, "Velmorrant");
    // Index 1 is past the single descriptor and must give null.
    EXPECT_EQ(f->get_descriptor(f, 1), nullptr);

    FakeIndexer indexer;
    // Near misses: null, empty, a prefix, a trailing space and upper case. All must be refused, so
    // the id match is exact and case-sensitive.
    for (const char* id : {static_cast<const char*>(nullptr), "", "com.velmorrant.mirzobaltek",
                           "com.velmorrant.mirzobaltek.preset-provider ",
                           "COM.VELMORRANT.MIRZOBALTEK.PRESET-PROVIDER"})
        EXPECT_EQ(f->create(f, &indexer.clap, id), nullptr) << (id ? id : "(null)");
    EXPECT_EQ(f->create(f, nullptr, mirzobaltek::kPresetProviderId), nullptr);

    ProviderHandle provider(indexer);
    ASSERT_NE(provider.p, nullptr);
    // The provider's desc is the very descriptor the factory hands out, not a copy.
    EXPECT_EQ(provider.p->desc, d);
    EXPECT_EQ(provider.p->get_extension(provider.p, "anything"), nullptr);
}

TEST_F(Provider, InitDeclaresTheFiletypeBuiltinsAndTheUserFolder) {
    // With the user folder present, init declares two locations in this order: the built-ins as a
    // plugin-kind location with a null path, then the folder as a file-kind location.
    std::filesystem::create_directories(userDir);
    FakeIndexer indexer;
    ProviderHandle provider(indexer);
    ASSERT_TRUE(provider.p->init(provider.p));
    EXPECT_EQ(indexer.filetypeTexts,
              (std::vector<std::string>{"MirzoBaltek Preset", "MirzoBaltek bass-line preset",
                                        "mirzobaltek"}));
    ASSERT_EQ(indexer.locations.size(), 2u);
    EXPECT_EQ(indexer.locations[0].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    EXPECT_EQ(indexer.locations[0].name, "MirzoBaltek Factory Presets");
    EXPECT_EQ(indexer.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    EXPECT_EQ(indexer.locations[0].location, std::nullopt);
    EXPECT_EQ(indexer.locations[1].flags, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
    EXPECT_EQ(indexer.locations[1].name, "MirzoBaltek User Presets");
    EXPECT_EQ(indexer.locations[1].kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
    EXPECT_EQ(indexer.locations[1].location, userDir);
}

TEST_F(Provider, InitWithoutUserFolderDeclaresTheBuiltinsOnly) {
    // First pass: the folder is absent. Second pass: a regular file sits at the folder's path.
    // Both must leave only the built-in location, so the user location needs an actual directory.
    for (bool folderIsFile : {false, true}) {
        if (folderIsFile) {
            // The parent is created first so writeBytes can create the file at userDir.
            std::filesystem::create_directories(tmp.path() + "/MirzoBaltek");
            writeBytes(userDir, "not a folder");
        }
        FakeIndexer indexer;
        ProviderHandle provider(indexer);
        ASSERT_TRUE(provider.p->init(provider.p));
        ASSERT_EQ(indexer.locations.size(), 1u);
        EXPECT_EQ(indexer.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    }
    // With HOME already unset by the fixture, removing XDG_CONFIG_HOME leaves no place to look for
    // a user folder.
    ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    FakeIndexer indexer;
    ProviderHandle provider(indexer);
    ASSERT_TRUE(provider.p->init(provider.p));
    EXPECT_EQ(indexer.locations.size(), 1u);
}

TEST_F(Provider, InitFailsWhenTheFiletypeIsRefused) {
    FakeIndexer indexer;
    indexer.acceptFiletype = false;
    ProviderHandle provider(indexer);
    EXPECT_FALSE(provider.p->init(provider.p));
    // No locations were declared, so a refused filetype stops init before it reaches the
    // locations.
    EXPECT_TRUE(indexer.locations.empty());
}

TEST_F(Provider, BuiltinsAreReportedInKeyOrderAsFactoryContent) {
    FakeIndexer indexer;
    ProviderHandle provider(indexer);
    ASSERT_TRUE(provider.p->init(provider.p));
    FakeReceiver receiver;
    // The plugin-kind location has a null path; the built-ins are reported from the plugin itself.
    ASSERT_TRUE(provider.p->get_metadata(provider.p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                         &receiver.clap));
    const std::vector<std::string> begins = receiver.callsStartingWith("begin ");
    ASSERT_EQ(begins.size(), mirzobaltek::kBuiltinPresetCount);
    EXPECT_EQ(begins.front(), "begin Accent Pump | accent_pump");
    // The seventh entry is named "Detuned" but keyed "detuned_pair", which shows the order follows
    // keys, not names.
    EXPECT_EQ(begins[6], "begin Detuned | detuned_pair");
    EXPECT_EQ(begins.back(), "begin Wide Range | wide_range");
    // Each preset: begin, plugin id, flags, creator, description, two features.
    ASSERT_EQ(receiver.calls.size(), 7 * mirzobaltek::kBuiltinPresetCount);
    EXPECT_EQ(receiver.calls[1], "plugin clap com.velmorrant.mirzobaltek");
    // CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT is 1 << 0, which is 1. User content, 1 << 1, prints
    // as 2.
    EXPECT_EQ(receiver.calls[2], "flags 1");
    EXPECT_EQ(receiver.calls[3], "creator MirzoBaltek");
    EXPECT_TRUE(receiver.calls[4].starts_with("description Built to be played with velocity"));
    EXPECT_EQ(receiver.calls[5], "feature instrument");
    EXPECT_EQ(receiver.calls[6], "feature synthesizer");
    // Soundpack, timestamp and extra-info calls are never made for built-ins.
    EXPECT_TRUE(receiver.callsStartingWith("soundpack").empty());
    EXPECT_TRUE(receiver.callsStartingWith("timestamps").empty());
    EXPECT_TRUE(receiver.callsStartingWith("extra").empty());
}

TEST_F(Provider, RefusedBeginPresetEndsTheEnumeration) {
    FakeIndexer indexer;
    ProviderHandle provider(indexer);
    // init is not called here, so get_metadata must work on a provider that was never initialised.
    FakeReceiver receiver;
    receiver.refuseBegin = 2;
    EXPECT_TRUE(provider.p->get_metadata(provider.p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                         &receiver.clap));
    // Three begins but only two flags calls: after the third begin is refused, nothing more is
    // sent for that preset, and no further presets follow.
    EXPECT_EQ(receiver.callsStartingWith("begin ").size(), 3u);
    EXPECT_EQ(receiver.callsStartingWith("flags ").size(), 2u);
}

TEST_F(Provider, UserFilesReportTheirOwnMetadata) {
    std::filesystem::create_directories(userDir + "/Bass");
    const std::string file = userDir + "/Bass/dark.mirzobaltek";
    // Unknown keys such as cutoff produce no receiver call, and a file in a subfolder of the user
    // folder still counts as user content.
    writeBytes(file, "name = Dark One\ncreator = Someone\ndescription = very dark\n"
                     "features = dark, instrument\ncutoff = 100\n");
    // The key is empty and the flags are 2 (user content). The two default features come first,
    // then the file's own features in file order, with the duplicate "instrument" kept.
    EXPECT_EQ(fileMetadata(file),
              (std::vector<std::string>{
                  "begin Dark One | ", "plugin clap com.velmorrant.mirzobaltek", "flags 2",
                  "creator Someone", "description very dark", "feature instrument",
                  "feature synthesizer", "feature dark", "feature instrument"}));
}

TEST_F(Provider, FilesOutsideTheUserFolderAreFactoryContent) {
    std::filesystem::create_directories(userDir);
    // Outside the user folder, a file with no name line is named after its file stem. With no
    // creator or description lines, those calls are left out.
    const std::string file = tmp / "elsewhere.mirzobaltek";
    writeBytes(file, "cutoff = 100\n");
    EXPECT_EQ(
        fileMetadata(file),
        (std::vector<std::string>{"begin elsewhere | ", "plugin clap com.velmorrant.mirzobaltek",
                                  "flags 1", "feature instrument", "feature synthesizer"}));
}

TEST_F(Provider, BadLocationsAreReportedToTheReceiver) {
    std::filesystem::create_directories(userDir);
    const std::string broken = userDir + "/broken.mirzobaltek";
    writeBytes(broken, "\x01\x02\x03 binary junk with no equals sign\n");
    const std::string missing = userDir + "/missing.mirzobaltek";
    const std::string big = userDir + "/big.mirzobaltek";
    // 5u << 20 is 5,242,880 bytes of '#'. It is expected to fail as a read error, just like the
    // directory passed as a file.
    writeBytes(big, std::string(5u << 20, '#'));
    const struct {
        uint32_t kind;
        const char* location;
        std::string error;
    } cases[] = {
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, broken.c_str(),
         "error 0 " + broken + ": line 1: expected 'key = value'"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, missing.c_str(),
         "error 0 cannot open '" + missing + "': No such file or directory"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, big.c_str(), "error 0 read error on '" + big + "'"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, userDir.c_str(),
         "error 0 read error on '" + userDir + "'"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, "error 0 unsupported preset location"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, "", "error 0 unsupported preset location"},
        {7, "x", "error 0 unsupported preset location"},
    };
    FakeIndexer indexer;
    ProviderHandle provider(indexer);
    ASSERT_TRUE(provider.p->init(provider.p));
    for (const auto& c : cases) {
        FakeReceiver receiver;
        // Each bad case returns false and makes exactly one on_error call with OS error 0, with no
        // begin_preset before it.
        EXPECT_FALSE(provider.p->get_metadata(provider.p, c.kind, c.location, &receiver.clap));
        EXPECT_EQ(receiver.calls, std::vector<std::string>{c.error});
    }
    // A null receiver also makes get_metadata return false.
    EXPECT_FALSE(provider.p->get_metadata(provider.p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                          nullptr, nullptr));
}

// Hosts index on several threads at once; every provider must report the same thing.
TEST_F(Provider, ProvidersRunConcurrently) {
    // The reference run uses no init, matching the threads below, whose init result is ignored.
    FakeIndexer reference;
    ProviderHandle first(reference);
    FakeReceiver expected;
    ASSERT_TRUE(first.p->get_metadata(first.p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                      &expected.clap));
    constexpr int kThreads = 4;
    // Each thread gets its own indexer and receiver, so only the provider code is shared. The
    // vectors are sized before any thread starts, so their elements never move under the
    // self-pointers.
    std::vector<FakeIndexer> indexers(kThreads);
    std::vector<FakeReceiver> receivers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                ProviderHandle provider(indexers[t]);
                provider.p->init(provider.p);
                // Cleared every round, so only the last round's log is compared with the
                // reference.
                receivers[t].calls.clear();
                provider.p->get_metadata(provider.p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                         &receivers[t].clap);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Compared only after every join, so no thread is still writing a log while it is read.
    for (const FakeReceiver& r : receivers)
        EXPECT_EQ(r.calls, expected.calls);
}

} // namespace
