/*
 * Tests the preset library end to end against a private configuration folder. The fixture builds
 * that folder and no real one is touched. The library lists the built-ins first, then the user
 * preset files found in the user folder and one level of subfolders below it. It looks entries up
 * by key or path, reads a preset from a built-in key or a file, and saves user presets under
 * cleaned-up folder and file names. It also imports preset packs into fresh folders and exports a
 * folder of the list back into a pack. Several tests check that hostile names and odd files stay
 * inside the user folder and never block or crash the listing.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "params/param_table.h"
#include "pattern/pattern.h"
#include "preset_test_support.h"
#include "presets/builtin_presets.h"
#include "presets/core/locations.h"
#include "presets/core/pack.h"
#include "presets/instrument_presets.h"
#include "presets/library.h"

namespace {

namespace fs = std::filesystem;
using mirzobaltek::kBuiltinPresetCount;
using mirzobaltek::kBuiltinPresets;
using mirzobaltek::PatternData;
using plugincore::GuiPreset;
using plugincore::PresetData;
using presets_test::readBytes;
using presets_test::ScopedEnv;
using presets_test::TempDir;
using presets_test::writeBytes;

// A minimal readable preset: the header, a name and one cutoff line, followed by any extra lines.
// Imports are compared against it byte for byte.
std::string presetText(const std::string& name, const std::string& extra = "") {
    return "# MirzoBaltek preset\nformat = 1\nname = " + name + "\ncutoff = 700\n" + extra;
}

// A private configuration folder for each test: XDG_CONFIG_HOME points into a fresh temporary
// folder and HOME somewhere harmless, so nothing outside it can be touched.
class Library : public ::testing::Test {
protected:
    TempDir tmp;
    // Members are built in declaration order, so the temporary folder exists before either
    // variable points into it. They are destroyed in reverse order, so both variables are restored
    // before the folder goes away.
    ScopedEnv xdg{"XDG_CONFIG_HOME", tmp.path() + "/config"};
    ScopedEnv home{"HOME", tmp.path() + "/home"};
    // The user preset folder the library is expected to derive from XDG_CONFIG_HOME. The fixture
    // never creates it, so a test that wants it present must write into it first.
    std::string userDir = tmp.path() + "/config/MirzoBaltek/presets";
    // The folder presetPackFiles and packPathFor are expected to use; like userDir, it is only
    // created by the tests that need it.
    std::string packDir = tmp.path() + "/config/MirzoBaltek/packs";

    // Creates any missing parent folders first, so a nested path such as "Alpha/one.mirzobaltek"
    // can be written in one call.
    void put(const std::string& relative, const std::string& bytes) {
        const fs::path path = fs::path(userDir) / relative;
        fs::create_directories(path.parent_path());
        writeBytes(path.string(), bytes);
    }

    // Every regular file below the temporary folder, relative to it.
    std::vector<std::string> allFiles() const {
        std::vector<std::string> files;
        // recursive_directory_iterator does not descend into symlinked folders by default, so each
        // file is listed once, under its real place. Sorting makes the result comparable against a
        // fixed list.
        for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), tmp.path()).string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

// Skips the built-ins, which always lead the list, and writes each user entry as "folder|name". A
// top-level file has an empty folder, giving "|Apple".
std::vector<std::string> userEntries(const std::vector<GuiPreset>& list) {
    std::vector<std::string> out;
    for (std::size_t i = kBuiltinPresetCount; i < list.size(); ++i)
        out.push_back(list[i].folder + "|" + list[i].name);
    return out;
}

TEST_F(Library, BuiltinsComeFirstInTableOrder) {
    const std::vector<GuiPreset> list = mirzobaltek::buildPresetList("");
    ASSERT_EQ(list.size(), kBuiltinPresetCount);
    for (std::size_t i = 0; i < kBuiltinPresetCount; ++i) {
        EXPECT_EQ(list[i].builtinKey, kBuiltinPresets[i].key);
        EXPECT_EQ(list[i].folder, "Factory Presets");
        EXPECT_FALSE(list[i].isUser);
        EXPECT_TRUE(list[i].path.empty());
        EXPECT_FALSE(list[i].description.empty());
    }
    EXPECT_EQ(list[0].name, "Accent Pump");
    // Index 6 holds detuned_pair, whose display name "Detuned" comes from its text rather than its
    // key.
    EXPECT_EQ(list[6].name, "Detuned");
    EXPECT_EQ(list[29].name, "Wide Range");
}

// Names, not file names, decide the order within a folder: a.mirzobaltek named Apple comes before
// b.mirzobaltek named Zed.
TEST_F(Library, UserPresetsSortByFolderThenNameAsBytes) {
    put("b.mirzobaltek", presetText("Zed"));
    put("a.mirzobaltek", presetText("Apple"));
    put("Zeta/one.mirzobaltek", presetText("Same"));
    put("Alpha/one.mirzobaltek", presetText("Same"));
    put("Alpha/two.mirzobaltek", presetText("Sam"));
    put("alpha/x.mirzobaltek", presetText("Lower"));
    put("Alpha/noname.mirzobaltek", "cutoff = 100\n");
    const std::vector<GuiPreset> list = mirzobaltek::buildPresetList(userDir);
    // Bytes sort upper case before lower case, and a prefix comes before its extensions. So
    // "Alpha" comes before "Zeta", which comes before "alpha", and "Sam" comes before "Same". A
    // file with no name line is listed under its file stem, "noname".
    EXPECT_EQ(userEntries(list),
              (std::vector<std::string>{"|Apple", "|Zed", "Alpha|Sam", "Alpha|Same", "Alpha|noname",
                                        "Zeta|Same", "alpha|Lower"}));
    const GuiPreset& apple = list[kBuiltinPresetCount];
    EXPECT_TRUE(apple.isUser);
    EXPECT_TRUE(apple.builtinKey.empty());
    EXPECT_EQ(apple.path, userDir + "/a.mirzobaltek");
    EXPECT_EQ(list.back().path, userDir + "/alpha/x.mirzobaltek");
}

// Whatever lies in the preset folder, the list holds exactly the files that parse and nothing
// hangs or crashes on the way.
TEST_F(Library, ListSkipsEverythingThatIsNotAReadablePreset) {
    put("good.mirzobaltek", presetText("Good", "description = kept\n"));
    put("bad.mirzobaltek", "this line has no equals sign\n");
    put("empty.mirzobaltek", "");
    put("comments.mirzobaltek", "# only\n; comments\n\n");
    put(".mirzobaltek", presetText("Only Extension"));
    put("other.txt", presetText("Wrong Extension"));
    put("upper.MIRZOBALTEK", presetText("Upper Extension"));
    put("Deep/Deeper/nested.mirzobaltek", presetText("Too Deep"));
    // 5000 bytes of a fixed binary pattern that includes zero bytes; it is not meant to parse.
    std::string junk(5000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919) % 251);
    put("junk.mirzobaltek", junk);
    put("huge.mirzobaltek", presetText("Huge") + std::string(5u << 20, ' ') + "\n");
    fs::create_directories(userDir + "/dir.mirzobaltek");
    // Opening a FIFO for reading with no writer would block, so listing it would hang the scan.
    ASSERT_EQ(::mkfifo((userDir + "/fifo.mirzobaltek").c_str(), 0600), 0);
    fs::create_symlink(userDir + "/good.mirzobaltek", userDir + "/link.mirzobaltek");
    fs::create_symlink(userDir + "/missing", userDir + "/dangling.mirzobaltek");
    fs::create_directories(tmp.path() + "/elsewhere");
    writeBytes(tmp.path() + "/elsewhere/far.mirzobaltek", presetText("Linked Folder"));
    fs::create_directory_symlink(tmp.path() + "/elsewhere", userDir + "/Linked");

    const std::vector<GuiPreset> list = mirzobaltek::buildPresetList(userDir);
    EXPECT_EQ(userEntries(list),
              (std::vector<std::string>{"|Good", "|Good", "Linked|Linked Folder"}));
    EXPECT_EQ(list[kBuiltinPresetCount].description, "kept");
}

// Both a missing user folder and a regular file in its place give the built-ins alone.
TEST_F(Library, MissingOrFileUserFolderGivesTheBuiltinsOnly) {
    EXPECT_EQ(mirzobaltek::buildPresetList(userDir).size(), kBuiltinPresetCount);
    fs::create_directories(fs::path(userDir).parent_path());
    writeBytes(userDir, presetText("Not A Folder"));
    EXPECT_EQ(mirzobaltek::buildPresetList(userDir).size(), kBuiltinPresetCount);
}

TEST_F(Library, LookupsFindTheFirstMatchingEntry) {
    put("x.mirzobaltek", presetText("X"));
    const std::vector<GuiPreset> list = mirzobaltek::buildPresetList(userDir);
    // factory_reset is row 10 of the built-in table. The single user file follows the thirty
    // built-ins at index 30. Key lookups are exact, and an empty key or path finds nothing.
    EXPECT_EQ(mirzobaltek::findPresetByKey(list, "factory_reset"), 10);
    EXPECT_EQ(mirzobaltek::findPresetByKey(list, "Factory Reset"), -1);
    EXPECT_EQ(mirzobaltek::findPresetByKey(list, ""), -1);
    EXPECT_EQ(mirzobaltek::findPresetByPath(list, userDir + "/x.mirzobaltek"), 30);
    EXPECT_EQ(mirzobaltek::findPresetByPath(list, ""), -1);
}

// Kind 0 reads a file path, kind 1 a built-in key, and any other kind fails.
TEST_F(Library, ReadLocationFailuresCarryTheirMessages) {
    put("broken.mirzobaltek", "no equals here\n");
    const std::string broken = userDir + "/broken.mirzobaltek";
    const std::string missing = userDir + "/missing.mirzobaltek";
    const struct {
        uint32_t kind;
        const char* location;
        const char* key;
        std::string message;
    } cases[] = {
        {0, nullptr, "accent_pump", "missing preset path"},
        {0, "", nullptr, "missing preset path"},
        {1, nullptr, nullptr, "missing preset load key"},
        {1, "/some/file", "", "missing preset load key"},
        {1, nullptr, "Factory Reset", "unknown built-in preset 'Factory Reset'"},
        {1, nullptr, "factory_reset\nforged line",
         "unknown built-in preset 'factory_reset forged "
         "line'"},
        {2, "x", "y", "unsupported location kind"},
        {0, missing.c_str(), nullptr, "cannot open '" + missing + "'"},
        {0, broken.c_str(), nullptr, broken + ": line 1: expected 'key = value'"},
    };
    for (const auto& c : cases) {
        PresetData preset;
        PatternData pattern;
        std::string error;
        EXPECT_FALSE(
            mirzobaltek::readPresetLocation(c.kind, c.location, c.key, preset, pattern, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST_F(Library, ReadLocationReadsBuiltinsAndFilesWithTheirPatterns) {
    PresetData preset;
    PatternData pattern;
    std::string error;
    ASSERT_TRUE(mirzobaltek::readPresetLocation(1, nullptr, "blank_slate", preset, pattern, error));
    EXPECT_EQ(preset.name, "Blank Slate");
    EXPECT_TRUE(pattern.hasSteps);
    // Index 15 is step 16 of the first pattern in blank_slate.
    EXPECT_EQ(mirzobaltek::Step::unpack(pattern.bank[15]).note, 0);

    put("cut.mirzobaltek", "cutoff = 1000\n");
    PresetData file;
    PatternData none;
    ASSERT_TRUE(mirzobaltek::readPresetLocation(0, (userDir + "/cut.mirzobaltek").c_str(), nullptr,
                                                file, none, error));
    // Reading a file returns only the values it writes, with no defaults filled in. A text without
    // pattern lines leaves both pattern flags false.
    ASSERT_EQ(file.values.size(), 1u);
    EXPECT_EQ(file.values[0].id, mirzobaltek::kParamCutoff);
    EXPECT_FALSE(none.hasSteps);
    EXPECT_FALSE(none.hasChain);
}

// Both '/' and '\' count as separators, and the input splits at the last one. Separators left in
// the folder part become '_', so "x/y\z" gives folder "x_y" and name "z". Blanks around the two
// parts are trimmed only when a separator was found, and tabs are not trimmed at all.
TEST(LibrarySave, InputSplitsAtTheLastSeparator) {
    const struct {
        const char* input;
        const char* folder;
        const char* name;
    } cases[] = {
        {"Bass/My Line!", "Bass", "My Line!"},
        {"a\\b/c", "a_b", "c"},
        {"Bass/", "Bass", ""},
        {"  Deep / Line  ", "Deep", "Line"},
        {"  Loose  ", "", "  Loose  "},
        {"x/y\\z", "x_y", "z"},
        {"/Top", "", "Top"},
        {"\tTab/\tName", "\tTab", "\tName"},
    };
    for (const auto& c : cases) {
        const mirzobaltek::SaveTarget t = mirzobaltek::splitSaveInput(c.input);
        EXPECT_EQ(t.folder, c.folder) << c.input;
        EXPECT_EQ(t.name, c.name) << c.input;
    }
}

// One value per parameter at its default. The indexing by id below relies on kParams listing
// parameters in id order.
std::vector<plugincore::PresetValue> defaultValues() {
    std::vector<plugincore::PresetValue> values;
    for (const auto& desc : mirzobaltek::kParams)
        values.push_back({desc.id, desc.defaultValue});
    return values;
}

TEST_F(Library, SaveWritesNameFolderValuesAndBank) {
    std::vector<plugincore::PresetValue> values = defaultValues();
    values[mirzobaltek::kParamCutoff].value = 0.25;
    values[mirzobaltek::kParamMode].value = 1;
    PatternData bank;
    bank.hasSteps = bank.hasChain = true;
    mirzobaltek::defaultBank(bank.bank);
    // Sets one step in pattern 5 and one chain mode and repeat. A save and reload that kept only
    // the first pattern, or no chain data, would lose them.
    bank.bank[5 * mirzobaltek::kStepCount + 40] = mirzobaltek::Step{3, 1, true, true, false}.pack();
    bank.chainMode[5] = 2;
    bank.chainRepeat[9] = 17;

    std::string path, error;
    ASSERT_TRUE(mirzobaltek::saveUserPreset("Bass/My Line!", values, bank, path, error)) << error;
    // The folder is kept while the file stem replaces the blank with '_' and drops the '!', giving
    // Bass/My_Line.
    EXPECT_EQ(path, userDir + "/Bass/My_Line.mirzobaltek");

    PresetData back;
    PatternData backBank;
    ASSERT_TRUE(mirzobaltek::parsePresetFile(path, back, &backBank, error)) << error;
    EXPECT_EQ(back.name, "My Line!");
    EXPECT_TRUE(back.author.empty());
    ASSERT_EQ(back.values.size(), mirzobaltek::kParamCount);
    for (const plugincore::PresetValue& v : back.values)
        EXPECT_NEAR(v.value, values[v.id].value, 1e-3) << mirzobaltek::kParams[v.id].key;
    EXPECT_EQ(backBank.bank[5 * mirzobaltek::kStepCount + 40],
              bank.bank[5 * mirzobaltek::kStepCount + 40]);
    EXPECT_EQ(backBank.chainMode, bank.chainMode);
    EXPECT_EQ(backBank.chainRepeat, bank.chainRepeat);

    const std::vector<GuiPreset> list = mirzobaltek::buildPresetList(userDir);
    const int index = mirzobaltek::findPresetByPath(list, path);
    ASSERT_GE(index, 0);
    // The listing shows the saved file under folder Bass with its full name "My Line!", not its
    // file stem.
    EXPECT_EQ(list[static_cast<std::size_t>(index)].folder, "Bass");
    EXPECT_EQ(list[static_cast<std::size_t>(index)].name, "My Line!");
}

TEST_F(Library, SaveNeverWritesOutsideTheUserFolder) {
    PatternData bank;
    bank.hasSteps = bank.hasChain = true;
    // Every hostile input still saves successfully; the tests then check where the file landed.
    // The inputs include parent-folder steps, an absolute path, backslashes, too many levels, dots
    // and slashes, and control or high bytes.
    for (const char* input : {"../../../escape", "../../x/../y", "/etc/passwd", "..\\..\\evil",
                              "a/b/c/d", "....//....//z", "\x01\x02/\xff\xfe"}) {
        std::string path, error;
        ASSERT_TRUE(mirzobaltek::saveUserPreset(input, defaultValues(), bank, path, error))
            << input << ": " << error;
        // weakly_canonical resolves ".." and symlinks even for parts that do not exist. The
        // trailing "/" on the user folder stops a sibling such as "presets2" from passing the
        // prefix check.
        const std::string canonical = fs::weakly_canonical(path).string();
        EXPECT_TRUE(canonical.starts_with(fs::weakly_canonical(userDir).string() + "/"))
            << input << " -> " << path;
        // At most two '/' after the user folder means at most one subfolder plus the file.
        EXPECT_LE(std::count(path.begin() + static_cast<long>(userDir.size()), path.end(), '/'), 2)
            << path;
    }
    // The whole temporary tree is scanned so that a file written anywhere outside the presets
    // folder would show up.
    for (const std::string& file : allFiles())
        EXPECT_TRUE(file.starts_with("config/MirzoBaltek/presets/")) << file;
}

TEST_F(Library, SaveFailuresLeaveNoFile) {
    PatternData bank;
    std::string path, error;
    // A folder with an empty or all-blank name is rejected with the same message. An empty input
    // fails too.
    EXPECT_FALSE(mirzobaltek::saveUserPreset("Bass/", defaultValues(), bank, path, error));
    EXPECT_EQ(error, "Give the preset a name after the folder.");
    EXPECT_FALSE(mirzobaltek::saveUserPreset("Bass/   ", defaultValues(), bank, path, error));
    EXPECT_EQ(error, "Give the preset a name after the folder.");
    EXPECT_FALSE(mirzobaltek::saveUserPreset("", defaultValues(), bank, path, error));
    {
        ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
        // A relative HOME is treated like an unset one, so no user folder can be found and nothing
        // is written.
        ScopedEnv noHome("HOME", "relative/home");
        EXPECT_FALSE(mirzobaltek::saveUserPreset("Line", defaultValues(), bank, path, error));
        EXPECT_EQ(error, "No user preset directory: neither XDG_CONFIG_HOME nor HOME is set.");
    }
    EXPECT_TRUE(allFiles().empty());
}

// Formats a pack with the library's own preset context, so the pack text matches what
// exportPresetPack would write.
std::string packText(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<plugincore::PresetPackEntry> list;
    for (const auto& [n, t] : entries)
        list.push_back({n, t});
    std::string text = plugincore::formatPresetPack(mirzobaltek::presetContext(), name, list);
    return text;
}

// The second import finds "Acid" taken and picks "Acid_2". The entries land in each folder byte
// for byte, under their entry names.
TEST_F(Library, ImportingTheSamePackTwiceMakesTwoFolders) {
    const std::string pack = tmp / "acid.mirzobaltekpack";
    writeBytes(pack, packText("Acid", {{"One", presetText("One")}, {"Two", presetText("Two")}}));
    std::string folder, error;
    ASSERT_TRUE(mirzobaltek::importPresetPack(pack, folder, error)) << error;
    EXPECT_EQ(folder, "Acid");
    ASSERT_TRUE(mirzobaltek::importPresetPack(pack, folder, error)) << error;
    EXPECT_EQ(folder, "Acid_2");
    EXPECT_EQ(readBytes(userDir + "/Acid_2/Two.mirzobaltek"), presetText("Two"));
    EXPECT_EQ(userEntries(mirzobaltek::buildPresetList(userDir)),
              (std::vector<std::string>{"Acid|One", "Acid|Two", "Acid_2|One", "Acid_2|Two"}));
}

TEST_F(Library, ImportFolderNamesComeFromThePackOrItsFile) {
    const struct {
        std::string file;
        std::string packName;
        const char* folder;
    } cases[] = {
        {"Night Drive.mirzobaltekpack", "", "Night_Drive"},
        {"x.mirzobaltekpack", "../../../../tmp/evil", "tmp_evil"},
        {"y.mirzobaltekpack", "!!!", "pack"},
        {"z.mirzobaltekpack", "a/b\\c", "a_b_c"},
    };
    for (const auto& c : cases) {
        const std::string pack = tmp / c.file;
        std::string text = packText(c.packName, {{"Entry", presetText("Entry")}});
        // "pack_name = \n" is 13 characters. Removing the whole line leaves a pack without a name,
        // so the folder is taken from the pack's file stem, giving "Night_Drive".
        if (c.packName.empty()) text.replace(text.find("pack_name = \n"), 13, "");
        writeBytes(pack, text);
        std::string folder, error;
        ASSERT_TRUE(mirzobaltek::importPresetPack(pack, folder, error)) << c.file << error;
        EXPECT_EQ(folder, c.folder);
        EXPECT_TRUE(fs::is_regular_file(userDir + "/" + c.folder + "/Entry.mirzobaltek"));
    }
}

// Entry names are cut to file stems inside the new folder. ".." and the empty name both fall back
// to "preset" and so share one file, which is why five entries give four files.
TEST_F(Library, ImportKeepsHostileEntryNamesInsideTheNewFolder) {
    const std::string pack = tmp / "evil.mirzobaltekpack";
    writeBytes(pack, packText("Evil", {{"../../../../outside", "cutoff = 1\n"},
                                       {"/etc/passwd", "cutoff = 2\n"},
                                       {"..", "cutoff = 3\n"},
                                       {"", "cutoff = 4\n"},
                                       {"dir/inner", "cutoff = 5\n"}}));
    std::string folder, error;
    ASSERT_TRUE(mirzobaltek::importPresetPack(pack, folder, error)) << error;
    std::vector<std::string> files = allFiles();
    // The pack itself lies in the temporary folder, so it is taken out before comparing the files
    // the import wrote.
    std::erase(files, "evil.mirzobaltekpack");
    EXPECT_EQ(files,
              (std::vector<std::string>{"config/MirzoBaltek/presets/Evil/dir_inner.mirzobaltek",
                                        "config/MirzoBaltek/presets/Evil/etc_passwd.mirzobaltek",
                                        "config/MirzoBaltek/presets/Evil/outside.mirzobaltek",
                                        "config/MirzoBaltek/presets/Evil/preset.mirzobaltek"}));
}

// "My Line", "My  Line" and "My Line!" all reduce to the stem My_Line. Each entry overwrites the
// last, so only the third one's text remains.
TEST_F(Library, ImportOfEntriesSharingOneStemWritesOneFile) {
    const std::string pack = tmp / "same.mirzobaltekpack";
    writeBytes(pack, packText("Same", {{"My Line", "cutoff = 1\n"},
                                       {"My  Line", "cutoff = 2\n"},
                                       {"My Line!", "cutoff = 3\n"}}));
    std::string folder, error;
    ASSERT_TRUE(mirzobaltek::importPresetPack(pack, folder, error)) << error;
    EXPECT_EQ(readBytes(userDir + "/Same/My_Line.mirzobaltek"), "cutoff = 3\n");
    EXPECT_EQ(userEntries(mirzobaltek::buildPresetList(userDir)).size(), 1u);
}

TEST_F(Library, ImportFailures) {
    const std::string notPack = tmp / "notapack.mirzobaltekpack";
    writeBytes(notPack, presetText("Just A Preset"));
    const std::string empty = tmp / "empty.mirzobaltekpack";
    writeBytes(empty, "# MirzoBaltek preset pack\npack_format = 1\npack_name = Empty\n");
    const std::string huge = tmp / "huge.mirzobaltekpack";
    writeBytes(huge, packText("Huge", {{"A", "cutoff = 1\n"}}));
    // resize_file pads the pack past kMaxPresetPackFileBytes, so the reader refuses it even though
    // its start is a valid pack.
    fs::resize_file(huge, plugincore::kMaxPresetPackFileBytes + 1);
    const std::string missing = tmp / "missing.mirzobaltekpack";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {notPack, notPack + ": not a preset pack: no pack_format line"},
        {empty, empty + ": the pack holds no presets"},
        {huge, "read error on '" + huge + "'"},
        {missing, "cannot open '" + missing + "'"},
    };
    for (const auto& c : cases) {
        // Failed imports must leave the folder output as it was and must not create the user
        // folder; the last check proves nothing was made.
        std::string folder = "untouched", error;
        EXPECT_FALSE(mirzobaltek::importPresetPack(c.path, folder, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(folder, "untouched");
    }
    EXPECT_FALSE(fs::exists(userDir));
}

TEST_F(Library, ImportWithNoWritableFolderReportsTheWriter) {
    const std::string pack = tmp / "p.mirzobaltekpack";
    writeBytes(pack, packText("P", {{"A", "cutoff = 1\n"}, {"B", "cutoff = 2\n"}}));
    // The product folder is a file, so no preset folder can be made below it.
    fs::create_directories(tmp.path() + "/config");
    // A file sits where the product folder should be, so creating the presets folder below it
    // fails. The error names the path that could not be made.
    writeBytes(tmp.path() + "/config/MirzoBaltek", "in the way");
    std::string folder, error;
    EXPECT_FALSE(mirzobaltek::importPresetPack(pack, folder, error));
    EXPECT_TRUE(error.starts_with("cannot create ")) << error;
}

TEST_F(Library, ImportWithoutUserFolderFails) {
    const std::string pack = tmp / "p.mirzobaltekpack";
    writeBytes(pack, packText("P", {{"A", "cutoff = 1\n"}}));
    ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv noHome("HOME", std::nullopt);
    std::string folder, error;
    EXPECT_FALSE(mirzobaltek::importPresetPack(pack, folder, error));
    EXPECT_EQ(error, "No user preset directory: neither XDG_CONFIG_HOME nor HOME is set.");
}

// Any existing name is skipped: a folder, a plain file, or even a dangling symlink. Acid, Acid_2
// and Acid_3 are all taken, so the next free name is Acid_4.
TEST_F(Library, ImportFolderChoiceSkipsTakenNamesAndLinks) {
    fs::create_directories(userDir + "/Acid");
    writeBytes(userDir + "/Acid_2", "a file takes the name too");
    fs::create_symlink(tmp.path() + "/nowhere", userDir + "/Acid_3");
    EXPECT_EQ(mirzobaltek::chooseImportFolder(userDir, "Acid"), "Acid_4");
    for (int n = 4; n <= 98; ++n)
        fs::create_directories(userDir + "/Acid_" + std::to_string(n));
    // With numbers 4 to 98 also taken, the search reaches Acid_99. A name with nothing usable
    // falls back to "pack", as on import.
    EXPECT_EQ(mirzobaltek::chooseImportFolder(userDir, "Acid"), "Acid_99");
    EXPECT_EQ(mirzobaltek::chooseImportFolder(userDir, "..."), "pack");
}

// The entries go to userPresetPathIn(folder, name), which cuts the folder to a file stem again:
// a folder name longer than a stem, or ending in '_', would send them somewhere else.
TEST_F(Library, ImportOfALongPackNameTwiceMakesTwoFolders) {
    const std::string longName(200, 'L');
    const std::string pack = tmp / "long.mirzobaltekpack";
    writeBytes(pack, packText(longName, {{"One", presetText("One")}}));
    std::string first, second, error;
    ASSERT_TRUE(mirzobaltek::importPresetPack(pack, first, error)) << error;
    ASSERT_TRUE(mirzobaltek::importPresetPack(pack, second, error)) << error;
    EXPECT_NE(first, second);
    for (const std::string& folder : {first, second}) {
        // Each chosen folder must already equal its own stem. Otherwise the entry paths, which cut
        // the folder again, would point at a different folder.
        EXPECT_EQ(plugincore::presetFileStem(folder), folder);
        EXPECT_TRUE(fs::is_regular_file(userDir + "/" + folder + "/One.mirzobaltek")) << folder;
    }

    // Shortened to leave room for a number, the name must not end on the '_' of a blank.
    const std::string cutAtBlank = std::string(124, 'a') + " bbbb";
    const std::string folder = mirzobaltek::chooseImportFolder(userDir, cutAtBlank);
    EXPECT_EQ(plugincore::presetFileStem(folder), folder);
    fs::create_directories(userDir + "/" + folder);
    const std::string next = mirzobaltek::chooseImportFolder(userDir, cutAtBlank);
    EXPECT_NE(next, folder);
    EXPECT_EQ(plugincore::presetFileStem(next), next);
}

TEST_F(Library, ExportOfFactoryPresetsCarriesAllThirty) {
    const std::vector<GuiPreset> list = mirzobaltek::buildPresetList(userDir);
    // The "out" folder does not exist beforehand, so the export has to create it.
    const std::string dest = tmp / "out/factory.mirzobaltekpack";
    std::string error;
    ASSERT_TRUE(mirzobaltek::exportPresetPack(list, "Factory Presets", dest, error)) << error;
    std::string packName;
    std::vector<plugincore::PresetPackEntry> entries;
    ASSERT_TRUE(plugincore::parsePresetPackFile(mirzobaltek::presetContext(), dest, packName,
                                                entries, error));
    EXPECT_EQ(packName, "Factory Presets");
    ASSERT_EQ(entries.size(), kBuiltinPresetCount);
    for (std::size_t i = 0; i < kBuiltinPresetCount; ++i) {
        EXPECT_EQ(entries[i].name, list[i].name);
        // Factory entries are exported with their display names and the exact built-in texts.
        EXPECT_EQ(entries[i].text, kBuiltinPresets[i].text);
    }
}

TEST_F(Library, ExportOfAUserFolderRoundTripsThroughImport) {
    put("Bass/a.mirzobaltek", presetText("Alpha"));
    put("Bass/b.mirzobaltek", presetText("Beta", "description = second\n"));
    put("Lead/c.mirzobaltek", presetText("Gamma"));
    put("top.mirzobaltek", presetText("Top"));
    const std::vector<GuiPreset> list = mirzobaltek::buildPresetList(userDir);
    const std::string dest = tmp / "bass.mirzobaltekpack";
    std::string error;
    ASSERT_TRUE(mirzobaltek::exportPresetPack(list, "Bass", dest, error)) << error;
    std::string folder;
    ASSERT_TRUE(mirzobaltek::importPresetPack(dest, folder, error)) << error;
    // Bass already exists, so the import goes to Bass_2. The imported files are named after the
    // presets (Alpha, Beta), not after the original a and b files.
    EXPECT_EQ(folder, "Bass_2");
    EXPECT_EQ(readBytes(userDir + "/Bass_2/Alpha.mirzobaltek"), presetText("Alpha"));
    EXPECT_EQ(readBytes(userDir + "/Bass_2/Beta.mirzobaltek"),
              presetText("Beta", "description = second\n"));

    const std::string top = tmp / "top.mirzobaltekpack";
    // The empty folder name exports the top-level presets. The pack is then named "Presets" and
    // each entry is headed by its preset name.
    ASSERT_TRUE(mirzobaltek::exportPresetPack(list, "", top, error)) << error;
    EXPECT_NE(readBytes(top).find("pack_name = Presets\n"), std::string::npos);
    EXPECT_NE(readBytes(top).find("--- preset: Top ---\n"), std::string::npos);
}

TEST_F(Library, ExportWritesNamesOnOneLine) {
    put("x.mirzobaltek", presetText("X"));
    std::vector<GuiPreset> list = mirzobaltek::buildPresetList(userDir);
    // Newlines and carriage returns in a name or folder are written as blanks. That keeps a forged
    // entry heading or pack_format line from ever starting a line of its own.
    list.back().name = "Two\nLines\r--- preset: forged ---";
    list.back().folder = "Folder\npack_format = 9";
    const std::string dest = tmp / "names.mirzobaltekpack";
    std::string error;
    ASSERT_TRUE(mirzobaltek::exportPresetPack(list, list.back().folder, dest, error)) << error;
    std::string packName;
    std::vector<plugincore::PresetPackEntry> entries;
    ASSERT_TRUE(plugincore::parsePresetPackFile(mirzobaltek::presetContext(), dest, packName,
                                                entries, error));
    EXPECT_EQ(packName, "Folder pack_format = 9");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Two Lines --- preset: forged ---");
}

TEST_F(Library, ExportOfNothingFailsWithoutWriting) {
    put("gone.mirzobaltek", presetText("Gone"));
    const std::vector<GuiPreset> list = mirzobaltek::buildPresetList(userDir);
    // The list still names gone.mirzobaltek, but the file is removed, so the top-level folder has
    // nothing readable left to export.
    fs::remove(userDir + "/gone.mirzobaltek");
    const std::string dest = tmp / "nothing.mirzobaltekpack";
    // The folder match is case-sensitive, so "factory presets" finds nothing, and an empty list
    // fails too. The destination must never be created.
    for (const char* folder : {"", "No Such Folder", "factory presets"}) {
        std::string error;
        EXPECT_FALSE(mirzobaltek::exportPresetPack(list, folder, dest, error)) << folder;
        EXPECT_EQ(error, "That folder has no presets in it.");
    }
    std::string error;
    EXPECT_FALSE(mirzobaltek::exportPresetPack({}, "Factory Presets", dest, error));
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(Library, PackFilesAreTheSortedPackFilesOfThePackFolder) {
    fs::create_directories(packDir + "/sub.mirzobaltekpack");
    // Directories, a bare extension, a longer extension and the single-preset extension are all
    // skipped, while a symlink to a pack is kept. The result is in byte order, so "A" comes before
    // "b".
    for (const char* name : {"b.mirzobaltekpack", "A.mirzobaltekpack", ".mirzobaltekpack",
                             "c.mirzobaltekpack.bak", "d.mirzobaltek"})
        writeBytes(packDir + "/" + name, "x");
    fs::create_symlink(packDir + "/b.mirzobaltekpack", packDir + "/link.mirzobaltekpack");
    EXPECT_EQ(
        mirzobaltek::presetPackFiles(),
        (std::vector<std::string>{packDir + "/A.mirzobaltekpack", packDir + "/b.mirzobaltekpack",
                                  packDir + "/link.mirzobaltekpack"}));
}

TEST_F(Library, PackPathsUseTheFolderStem) {
    // The path uses the folder's file stem. An empty folder or one with nothing usable, such as
    // "../..", falls back to "presets".
    EXPECT_EQ(mirzobaltek::packPathFor(""), packDir + "/presets.mirzobaltekpack");
    EXPECT_EQ(mirzobaltek::packPathFor("Factory Presets"),
              packDir + "/Factory_Presets.mirzobaltekpack");
    EXPECT_EQ(mirzobaltek::packPathFor("../.."), packDir + "/presets.mirzobaltekpack");
    EXPECT_EQ(mirzobaltek::packPathFor("Bass"), packDir + "/Bass.mirzobaltekpack");
}

TEST(LibraryNoUserFolder, OnlyBuiltinsAndNoPacks) {
    // Unset, empty and relative values of both variables all count as having no user folder.
    for (const auto& env : {std::pair<std::optional<std::string>, std::optional<std::string>>{
                                std::nullopt, std::nullopt},
                            {"", ""},
                            {"relative", "also/relative"}}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", env.first);
        ScopedEnv home("HOME", env.second);
        const std::string dir = mirzobaltek::userPresetDir();
        // With no user folder, the list holds only built-ins, no pack files are found, and no pack
        // path can be formed.
        EXPECT_EQ(dir, "");
        EXPECT_EQ(mirzobaltek::buildPresetList(dir).size(), kBuiltinPresetCount);
        EXPECT_TRUE(mirzobaltek::presetPackFiles().empty());
        EXPECT_EQ(mirzobaltek::packPathFor("Bass"), "");
    }
}

} // namespace
