// The preset-discovery factory as a host's indexer reaches it: through clap_entry, without
// creating the plug-in.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <clap/clap.h>
#include <gtest/gtest.h>

#include "host/test_host.h"
#include "presets/preset_test_support.h"

namespace {

namespace fs = std::filesystem;
using presets_test::ScopedEnv;
using presets_test::TempDir;
using presets_test::writeBytes;

// Checks the preset-discovery factory reached through the module's entry point, with no plug-in
// instance needed. Indexer and Receiver wrap the CLAP indexer and metadata-receiver structs. Each
// stores its own address in the struct's data pointer, so the captureless callbacks can record
// what the provider reports into plain vectors and strings. Each test looks up the factory,
// creates a provider by kProviderId, and calls init so the provider declares its filetype and
// locations. It then asks get_metadata about the built-in location or about single files. The
// fixture points XDG_CONFIG_HOME into a temporary folder, so user presets land under userDir.
constexpr const char* kProviderId = "com.velmorrant.mirzobaltek.preset-provider";

// What an indexer is told: the declared locations as "flags kind name location" lines.
struct Indexer {
    std::vector<std::string> locations;
    std::string extension;
    // Handed to the provider by address, and its callbacks find this object through indexer_data,
    // so the Indexer must stay where it is while a provider uses it.
    clap_preset_discovery_indexer_t clap{};

    Indexer() {
        clap.clap_version = {1, 2, 10};
        clap.name = "test indexer";
        clap.indexer_data = this;
        clap.declare_filetype = [](const clap_preset_discovery_indexer_t* i,
                                   const clap_preset_discovery_filetype_t* f) {
            // Each call overwrites the extension, so only the last declared filetype is kept; the
            // tests expect exactly one.
            static_cast<Indexer*>(i->indexer_data)->extension = f->file_extension;
            return true;
        };
        clap.declare_location = [](const clap_preset_discovery_indexer_t* i,
                                   const clap_preset_discovery_location_t* l) {
            // Flags and kind print as decimal numbers, and a null location prints as "-", which
            // gives lines such as "1 1 <name> -" for the built-in location.
            static_cast<Indexer*>(i->indexer_data)
                ->locations.push_back(std::to_string(l->flags) + " " + std::to_string(l->kind) +
                                      " " + l->name + " " + (l->location ? l->location : "-"));
            return true;
        };
    }
};

// One entry per preset: its name, load key, flags and creator.
struct Receiver {
    struct Preset {
        std::string name, key, creator;
        uint32_t flags = 0;
        int features = 0;
    };
    std::vector<Preset> presets;
    std::vector<std::string> errors;
    // Like Indexer::clap, this points back at its owner through receiver_data, so the Receiver
    // must outlive every get_metadata call made with it.
    clap_preset_discovery_metadata_receiver_t clap{};

    static Receiver& of(const clap_preset_discovery_metadata_receiver_t* r) {
        return *static_cast<Receiver*>(r->receiver_data);
    }

    Receiver() {
        clap.receiver_data = this;
        clap.on_error = [](const clap_preset_discovery_metadata_receiver_t* r, int32_t,
                           const char* m) { of(r).errors.push_back(m); };
        clap.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char* n,
                               const char* k) {
            // A null load key is stored as "(null)", so it cannot pass a check that expects "".
            // Later set_flags, add_creator and add_feature calls write into presets.back(), so
            // they rely on begin_preset coming first.
            of(r).presets.push_back({n, k ? k : "(null)", "", 0, 0});
            return true;
        };
        // Plug-in ids and descriptions are accepted and dropped; none of the tests look at them.
        clap.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t*,
                                const clap_universal_plugin_id_t*) {};
        clap.set_flags = [](const clap_preset_discovery_metadata_receiver_t* r, uint32_t f) {
            of(r).presets.back().flags = f;
        };
        clap.add_creator = [](const clap_preset_discovery_metadata_receiver_t* r, const char* c) {
            of(r).presets.back().creator = c;
        };
        clap.set_description = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
        clap.add_feature = [](const clap_preset_discovery_metadata_receiver_t* r, const char*) {
            // Only counts features; the built-in check expects two per preset.
            ++of(r).presets.back().features;
        };
    }
};

const clap_preset_discovery_factory_t* discovery(const mbtest::Module& module) {
    // The entry hands factories out as void pointers, so the result is cast to the discovery
    // factory type; it is null if the id is not offered.
    return static_cast<const clap_preset_discovery_factory_t*>(
        module.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
}

class PresetDiscovery : public ::testing::Test {
protected:
    TempDir tmp;
    // The provider derives the user location from this variable, so userDir must match the path it
    // declares under the temporary config folder.
    ScopedEnv xdg{"XDG_CONFIG_HOME", tmp.path() + "/config"};
    std::string userDir = tmp.path() + "/config/MirzoBaltek/presets";
};

TEST_F(PresetDiscovery, TheEntryHandsOutOneFactoryForBothIds) {
    mbtest::Module module;
    const clap_preset_discovery_factory_t* f = discovery(module);
    ASSERT_NE(f, nullptr);
    // Both ids must yield the very same pointer.
    EXPECT_EQ(module.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), f);
    ASSERT_EQ(f->count(f), 1u);
    EXPECT_STREQ(f->get_descriptor(f, 0)->id, kProviderId);
    Indexer indexer;
    // create accepts only the single descriptor's id: neither this other id nor an unknown one
    // yields a provider.
    EXPECT_EQ(f->create(f, &indexer.clap, "com.velmorrant.mirzobaltek"), nullptr);
    EXPECT_EQ(f->create(f, &indexer.clap, "org.other.provider"), nullptr);
}

TEST_F(PresetDiscovery, BuiltinsAndUserFilesWithoutAFactoryFolder) {
    mbtest::Module module;
    {
        // Three user presets saved by the plug-in itself.
        mbtest::Host host;
        // The instance lives only inside this block, so discovery afterwards runs with no instance
        // alive. "Bass/Low" and "Bass/Lower" are written into a Bass subfolder.
        mbtest::Instance inst(module, host);
        for (const char* name : {"Top", "Bass/Low", "Bass/Lower"}) {
            std::string error;
            ASSERT_TRUE(inst.guiDelegate()->guiSavePreset(name, error)) << error;
        }
    }
    const clap_preset_discovery_factory_t* f = discovery(module);
    Indexer indexer;
    const clap_preset_discovery_provider_t* provider = f->create(f, &indexer.clap, kProviderId);
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(provider->init(provider));
    EXPECT_EQ(indexer.extension, "mirzobaltek");
    // The built-in location is flags 1 (factory content) with kind 1 (plug-in) and no path. The
    // user folder is flags 2 (user content) with kind 0 (file) and the full userDir path.
    EXPECT_EQ(indexer.locations,
              (std::vector<std::string>{"1 1 MirzoBaltek Factory Presets -",
                                        "2 0 MirzoBaltek User Presets " + userDir}));

    Receiver builtins;
    // A null location with the plug-in kind asks for every built-in preset in one call.
    ASSERT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                       &builtins.clap));
    ASSERT_EQ(builtins.presets.size(), 30u);
    EXPECT_EQ(builtins.presets.front().key, "accent_pump");
    EXPECT_EQ(builtins.presets.back().key, "wide_range");
    for (const Receiver::Preset& p : builtins.presets) {
        EXPECT_EQ(p.flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT) << p.key;
        EXPECT_EQ(p.creator, "MirzoBaltek") << p.key;
        EXPECT_EQ(p.features, 2) << p.key;
    }

    Receiver user;
    std::vector<std::string> names;
    // Recursive, because two of the saved presets sit in the Bass subfolder. Each file gets its
    // own get_metadata call, and the same receiver gathers the results across calls.
    for (const auto& e : fs::recursive_directory_iterator(userDir))
        if (e.is_regular_file()) {
            ASSERT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                               e.path().c_str(), &user.clap));
        }
    for (const Receiver::Preset& p : user.presets) {
        names.push_back(p.name);
        EXPECT_EQ(p.flags, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
        EXPECT_EQ(p.key, "");
    }
    // Directory iteration order is unspecified, so the names are sorted first. They are bare
    // preset names, without the folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Low", "Lower", "Top"}));
    EXPECT_TRUE(user.errors.empty());
    provider->destroy(provider);
}

// Factory files installed beside the module replace the built-ins for the indexer.
TEST_F(PresetDiscovery, AFactoryFolderBesideTheModuleIsDeclaredInsteadOfTheBuiltins) {
    // The module is copied into a fresh install folder next to a presets folder, because the
    // provider looks for factory files beside the module's own path.
    fs::create_directories(tmp / "install/presets");
    const std::string copy = tmp / "install/MirzoBaltek.clap";
    fs::copy_file(MB_MODULE_PATH, copy);
    const std::string factoryFile = tmp / "install/presets/Shipped.mirzobaltek";
    writeBytes(factoryFile, "name = Shipped\nauthor = MirzoBaltek\ncutoff = 400\n");

    mbtest::Module module(copy);
    ASSERT_TRUE(module.loaded()) << module.error();
    const clap_preset_discovery_factory_t* f = discovery(module);
    Indexer indexer;
    const clap_preset_discovery_provider_t* provider = f->create(f, &indexer.clap, kProviderId);
    ASSERT_TRUE(provider->init(provider));
    // Exactly one location is expected: the factory folder, now declared as a file location (kind
    // 0, flags 1). No built-in location is declared.
    EXPECT_EQ(indexer.locations, std::vector<std::string>{"1 0 MirzoBaltek Factory Presets " +
                                                          tmp / "install/presets"});
    Receiver receiver;
    ASSERT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                       factoryFile.c_str(), &receiver.clap));
    ASSERT_EQ(receiver.presets.size(), 1u);
    EXPECT_EQ(receiver.presets[0].name, "Shipped");
    EXPECT_EQ(receiver.presets[0].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);

    // The host loads what the provider found through the instance, by the same location.
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    const auto* load =
        static_cast<const clap_plugin_preset_load_t*>(inst.extension(CLAP_EXT_PRESET_LOAD));
    // The instance loads the same path the provider reported; file locations take a null load key.
    EXPECT_TRUE(load->from_location(inst.clapPlugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                    factoryFile.c_str(), nullptr));
    provider->destroy(provider);
}

} // namespace
