// The preset controller: the list leaves as a copy, a load hands its values to the audio side
// and is shown at once, and the host hears of a load only on its main thread.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/thread_safe_host.h"
#include "plugin/preset_controller.h"
#include "presets/builtin_presets.h"
#include "presets/library.h"
#include "presets/preset_test_support.h"

namespace mirzobaltek {
namespace {

using presets_test::ScopedEnv;
using presets_test::TempDir;

struct Rig {
    TempDir tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
    mbtest::ThreadSafeHost fake;
    HostServices host{fake.clap()};
    ParamStore params;
    SequenceData data;
    PresetController presets{params, data, host};
};

TEST(PresetController, TheListLeavesAsACopy) {
    Rig rig;
    const std::vector<plugincore::GuiPreset> before = rig.presets.presets();
    ASSERT_EQ(before.size(), kBuiltinPresetCount);
    std::string error;
    ASSERT_TRUE(rig.presets.save("Mine", error)) << error;
    EXPECT_EQ(before.size(), kBuiltinPresetCount) << "a copy taken earlier stays as it was";
    const std::vector<plugincore::GuiPreset> after = rig.presets.presets();
    ASSERT_EQ(after.size(), kBuiltinPresetCount + 1);
    EXPECT_EQ(rig.presets.current(), static_cast<int>(kBuiltinPresetCount));
    EXPECT_EQ(rig.presets.suggestedName(), "Mine");
    EXPECT_FALSE(rig.presets.edited());
}

// A host's load on its main thread: the values wait for the audio side but are shown at once,
// and the host hears of the load straight away.
TEST(PresetController, AMainThreadLoadIsShownAtOnceAndReported) {
    Rig rig;
    const double threshold = rig.params.plain(kParamAccentThreshold);
    ASSERT_TRUE(rig.presets.loadFromLocation(kPresetLocationPlugin, nullptr, "accent_pump"));
    EXPECT_EQ(rig.params.shownPlain(kParamAccentThreshold), 90.0);
    EXPECT_EQ(rig.params.plain(kParamAccentThreshold), threshold);
    rig.params.acceptHandover();
    EXPECT_EQ(rig.params.plain(kParamAccentThreshold), 90.0);
    EXPECT_EQ(rig.fake.rescans.load(), 1);
    EXPECT_EQ(rig.fake.presetsLoaded.load(), 1);
    EXPECT_EQ(rig.fake.callbackRequests.load(), 0);

    EXPECT_FALSE(rig.presets.loadFromLocation(kPresetLocationPlugin, nullptr, "no_such_preset"));
    EXPECT_EQ(rig.fake.presetErrors.load(), 1);
    EXPECT_EQ(rig.fake.logs.load(), 1);
}

// The editor's clock thread loads: the host's callbacks wait for its main thread.
TEST(PresetController, ALoadOnAnotherThreadParksItsNotices) {
    Rig rig;
    const std::vector<plugincore::GuiPreset> list = rig.presets.presets();
    std::thread editor([&] { rig.presets.load(0); });
    editor.join();
    EXPECT_EQ(rig.presets.current(), 0);
    EXPECT_EQ(rig.fake.callbackRequests.load(), 1);
    EXPECT_EQ(rig.fake.presetsLoaded.load(), 0);
    EXPECT_EQ(rig.fake.rescans.load(), 0);
    rig.presets.deliverNotices();
    EXPECT_EQ(rig.fake.rescans.load(), 1);
    EXPECT_EQ(rig.fake.presetsLoaded.load(), 1);
    rig.presets.deliverNotices();
    EXPECT_EQ(rig.fake.presetsLoaded.load(), 1) << "each notice is delivered once";
}

// An import adds a folder that sorts before the current preset's: the current preset is still
// the same one, so saving under its name replaces its own file.
TEST(PresetController, TheCurrentPresetIsFoundAgainAfterAnImport) {
    Rig rig;
    std::string error;
    ASSERT_TRUE(rig.presets.save("Zeta/Mine", error)) << error;
    const std::vector<plugincore::GuiPreset> before = rig.presets.presets();
    const std::string mine = before[static_cast<std::size_t>(rig.presets.current())].path;
    const std::string pack = rig.tmp.path() + "/factory.mirzobaltekpack";
    ASSERT_TRUE(rig.presets.exportPack("Factory Presets", pack, error)) << error;

    std::string folder;
    ASSERT_TRUE(rig.presets.importPack(pack, folder, error)) << error;
    EXPECT_EQ(folder, "Factory_Presets");
    const std::vector<plugincore::GuiPreset> after = rig.presets.presets();
    ASSERT_EQ(after.size(), before.size() + kBuiltinPresetCount);
    const int current = rig.presets.current();
    ASSERT_GE(current, 0);
    EXPECT_EQ(after[static_cast<std::size_t>(current)].path, mine);
    EXPECT_EQ(rig.presets.suggestedName(), "Mine");

    // A built-in stays current too.
    rig.presets.load(0);
    ASSERT_TRUE(rig.presets.importPack(pack, folder, error)) << error;
    EXPECT_EQ(rig.presets.current(), 0);
}

} // namespace
} // namespace mirzobaltek
