/*
 * Checks how preset locations are derived: the user preset and pack folders come from
 * XDG_CONFIG_HOME or HOME, free text is reduced to a file stem, and preset paths are built from a
 * folder and a name. It also checks the order in which factory preset folder candidates near a
 * module are tried. ScopedEnv sets the environment for one case and TempDir gives a scratch tree.
 * Every plugincore call gets the instrument's context from ctx(), so expected paths carry
 * "MirzoBaltek" and its extensions.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "preset_test_support.h"
#include "presets/core/locations.h"
#include "presets/instrument_presets.h"

namespace {

namespace fs = std::filesystem;
using presets_test::ScopedEnv;
using presets_test::TempDir;

// Every plugincore call here receives this context, which supplies the folder name and file
// extensions seen in the expected strings.
const plugincore::PresetContext& ctx() {
    return mirzobaltek::presetContext();
}

TEST(PresetLocations, UserFoldersFollowTheEnvironment) {
    using Env = std::optional<std::string>;
    // Traced rows: an absolute XDG value is used as is, while a relative or empty one falls back
    // to HOME plus "/.config". The joined path is not normalized, so "/" gives
    // "//MirzoBaltek/presets". A relative HOME is rejected too, so "cfg"/"home" yields empty
    // folders.
    const struct {
        Env xdg;
        Env home;
        const char* presets;
        const char* packs;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/MirzoBaltek/presets", "/cfg/MirzoBaltek/packs"},
        {"relative/cfg", "/home/u", "/home/u/.config/MirzoBaltek/presets",
         "/home/u/.config/MirzoBaltek/packs"},
        {"", "/home/u", "/home/u/.config/MirzoBaltek/presets", "/home/u/.config/MirzoBaltek/packs"},
        {std::nullopt, "/home/u", "/home/u/.config/MirzoBaltek/presets",
         "/home/u/.config/MirzoBaltek/packs"},
        {"/", std::nullopt, "//MirzoBaltek/presets", "//MirzoBaltek/packs"},
        {std::nullopt, std::nullopt, "", ""},
        {"", "", "", ""},
        {"cfg", "home", "", ""},
    };
    for (const auto& c : cases) {
        // Both variables are held only for this iteration, so a case never sees the previous
        // case's environment.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        const std::string what = c.xdg.value_or("(unset)") + " / " + c.home.value_or("(unset)");
        EXPECT_EQ(plugincore::userPresetDir(ctx()), c.presets) << what;
        // The instrument wrapper without a context must agree with the context-based call.
        EXPECT_EQ(mirzobaltek::userPresetDir(), c.presets) << what;
        EXPECT_EQ(plugincore::presetPackDir(ctx()), c.packs) << what;
        // With no user folder, the path builders return an empty string rather than a path
        // relative to the working folder.
        if (*c.presets == '\0') {
            EXPECT_EQ(plugincore::userPresetPathIn(ctx(), "Bass", "Line"), "") << what;
            EXPECT_EQ(mirzobaltek::userPresetPath("Line"), "") << what;
        }
    }
    EXPECT_EQ(plugincore::presetPackExtension(ctx()), "mirzobaltekpack");
}

// Unwanted characters, including control bytes, DEL and every UTF-8 byte, collapse by runs into
// one underscore. Runs at either end vanish, and trailing underscores are trimmed while leading
// ones stay ("__x__" gives "__x"). An embedded NUL counts as a character, and the result is cut to
// kMaxPresetFileStem.
TEST(PresetLocations, FileStemKeepsOnlySafeCharacters) {
    const struct {
        std::string text;
        std::string stem;
    } cases[] = {
        {"Acid Line #2", "Acid_Line_2"},
        {"a / b", "a_b"},
        {"!?.,;", ""},
        {"__x__", "__x"},
        {"Bass/My Line!", "Bass_My_Line"},
        {"..", ""},
        {"a/../b", "a_b"},
        {"../../etc/passwd", "etc_passwd"},
        {"a\x01\x1f\nb\t", "a_b"},
        {"\x7f\x80x", "x"},
        {"caf\xc3\xa9", "caf"},
        {"a\xc3\xa9\xc3\xa9z", "a_z"},
        {"keep-dash_and_99", "keep-dash_and_99"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {std::string(300, 'n'), std::string(plugincore::kMaxPresetFileStem, 'n')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugincore::presetFileStem(c.text), c.stem) << c.text;
}

// Whatever the user types, the path stays at most one folder below the user folder.
TEST(PresetLocations, PresetPathsStayInsideTheUserFolder) {
    // Both folder and name go through the stem rules. An empty folder stem drops the folder level,
    // and an empty name stem becomes "preset". "../.." and "/etc" therefore give no folder and
    // "etc".
    ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    const std::string dir = "/cfg/MirzoBaltek/presets";
    const struct {
        std::string folder;
        std::string name;
        std::string path;
    } cases[] = {
        {"", "My Line!", dir + "/My_Line.mirzobaltek"},
        {"Bass", "My Line!", dir + "/Bass/My_Line.mirzobaltek"},
        {"!!", "??", dir + "/preset.mirzobaltek"},
        {"..", "..", dir + "/preset.mirzobaltek"},
        {"../..", "../../.bashrc", dir + "/bashrc.mirzobaltek"},
        {"/etc", "/etc/passwd", dir + "/etc/etc_passwd.mirzobaltek"},
        {"a/../b", "x", dir + "/a_b/x.mirzobaltek"},
    };
    for (const auto& c : cases) {
        const std::string path = plugincore::userPresetPathIn(ctx(), c.folder, c.name);
        EXPECT_EQ(path, c.path) << c.folder << " | " << c.name;
        // A lexically normal result proves that no "." or ".." segment or doubled separator
        // survives.
        EXPECT_EQ(fs::path(path).lexically_normal().string(), path);
    }
    // The single-argument form places the file directly in the user folder.
    EXPECT_EQ(plugincore::userPresetPath(ctx(), "x y"), dir + "/x_y.mirzobaltek");
}

// Traced priority from highest: bin/presets, bin/../Resources/presets, bin/../presets, then the
// bundle's own presets folder. Each step below creates a higher candidate and expects it to win.
// Returned paths keep their ".." parts.
TEST(PresetLocations, FactoryFolderIsTheFirstCandidateThatIsAFolder) {
    TempDir dir;
    const std::string bin = dir / "lib/bin";
    fs::create_directories(bin);
    const std::string module = bin + "/MirzoBaltek.clap";
    EXPECT_EQ(plugincore::factoryPresetDirNear(ctx(), module), "");
    // A bare file name with no folder part finds no candidate here.
    EXPECT_EQ(plugincore::factoryPresetDirNear(ctx(), "MirzoBaltek.clap"), "");

    fs::create_directories(bin + "/MirzoBaltek.clap/presets");
    EXPECT_EQ(plugincore::factoryPresetDirNear(ctx(), module), bin + "/MirzoBaltek.clap/presets");
    fs::create_directories(dir / "lib/presets");
    EXPECT_EQ(plugincore::factoryPresetDirNear(ctx(), module), bin + "/../presets");
    fs::create_directories(dir / "lib/real-resources");
    // Resources is a symlink, so the check must follow links to count it as a folder.
    fs::create_directory_symlink(dir / "lib/real-resources", dir / "lib/Resources");
    fs::create_directories(dir / "lib/Resources/presets");
    EXPECT_EQ(plugincore::factoryPresetDirNear(ctx(), module), bin + "/../Resources/presets");
    presets_test::writeBytes(bin + "/presets", "a regular file is skipped");
    EXPECT_EQ(plugincore::factoryPresetDirNear(ctx(), module), bin + "/../Resources/presets");
    fs::remove(bin + "/presets");
    fs::create_directory(bin + "/presets");
    EXPECT_EQ(plugincore::factoryPresetDirNear(ctx(), module), bin + "/presets");

    // The test program itself holds the anchor; whatever it finds must be a folder.
    const std::string found = mirzobaltek::factoryPresetDir();
    // Nothing may be found beside the test program, so only a non-empty result is checked.
    if (!found.empty()) {
        EXPECT_TRUE(fs::is_directory(found)) << found;
    }
}

} // namespace
