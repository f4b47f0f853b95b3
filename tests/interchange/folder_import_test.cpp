/*
 * Drives importPatternFiles from start to finish against real folders. Each test writes ABL-style
 * .pat text and small MIDI files under a temporary src/ and runs the import into a user preset
 * directory that is redirected into the same temporary root. It then checks which .mirzobaltek
 * files appeared and parses them back. The fixture's import helpers return the count together with
 * the folder and error out-parameters, so each case can check all three. The cases cover grouping,
 * name clashes, companion .par files, failure messages, links, hostile names and size caps, and a
 * last test checks isPatternImportSource on its own.
 */
#include "interchange/folderimport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "params/param_table.h"
#include "pattern/steps.h"
#include "presets/instrument_presets.h"
#include "presets/preset_test_support.h"

namespace mirzobaltek {
namespace {

namespace fs = std::filesystem;

// A fresh folder with the sources in src/ and the configuration home in config/.
class FolderImport : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME is pointed into the temporary root before userPresetDir is asked, so the
    // presets written land there; the assertion stops the test if the directory resolves some
    // other way.
    void SetUp() override {
        root = temp.path();
        src = root / "src";
        fs::create_directories(src);
        config.emplace("XDG_CONFIG_HOME", (root / "config").string());
        userDir = mirzobaltek::userPresetDir();
        ASSERT_EQ(userDir, (root / "config" / "MirzoBaltek" / "presets").string());
    }
    struct Result {
        std::int32_t count;
        std::string folder;
        std::string error;
    };
    // r.folder starts empty, which lets the import fill in the folder it chose; the count comes
    // straight from importPatternFiles.
    Result import(const fs::path& source, const std::string& dir) {
        Result r;
        r.count = importPatternFiles(source.string(), dir, r.folder, r.error);
        return r;
    }
    Result import(const fs::path& source) { return import(source, userDir); }

    // The error_code overload of the iterator means a missing sub-folder gives an empty set
    // instead of throwing.
    std::set<std::string> presetsIn(const std::string& folder) const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(userDir) / folder, ec))
            names.insert(e.path().filename().string());
        return names;
    }

    // EXPECT rather than ASSERT, so a parse failure is reported with its message and the preset is
    // still returned to the caller.
    plugincore::PresetData readPreset(const std::string& relative, PatternData* pattern = nullptr) {
        plugincore::PresetData preset;
        std::string error;
        EXPECT_TRUE(parsePresetFile(userDir + "/" + relative, preset, pattern, error))
            << relative << ": " << error;
        return preset;
    }

    presets_test::TempDir temp;
    fs::path root, src;
    // Optional so the variable can be set in SetUp, once temp's path is known, and restored when
    // the fixture is destroyed.
    std::optional<presets_test::ScopedEnv> config;
    std::string userDir;
};

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A format-0 file at 96 ppq with one sixteenth note per key.
std::string midiBytes(const std::vector<int>& keys) {
    std::string track;
    for (const int key : keys) {
        // Each key gets a note-on at delta 0 and a note-off 0x18 = 24 ticks later, a sixteenth at
        // 96 ticks per quarter.
        track += {'\x00', '\x90', static_cast<char>(key), '\x64'};
        track += {'\x18', '\x80', static_cast<char>(key), '\x00'};
    }
    // Big-endian 32-bit value, the form the header and track chunk lengths take.
    auto be32 = [](std::size_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    return std::string("MThd") + be32(6) + std::string("\x00\x00\x00\x01\x00\x60", 6) + "MTrk" +
           be32(track.size()) + track;
}

// Three step lines after a comment line, giving a three-step pattern; the first line yields an
// accented step and the second a D#.
const std::string kAblText = "; Meta tag\nC-3 1 0 1\nD#3 1 1 0\nG-2 1 0 0\n";

// Returns nullopt when the preset has no value for the id, so tests can tell a missing parameter
// from zero.
std::optional<double> valueOf(const plugincore::PresetData& preset, std::uint32_t id) {
    for (const auto& v : preset.values)
        if (v.id == id) return v.value;
    return std::nullopt;
}

// Files are grouped by the folder holding them, each group going into a sub-folder of that name;
// folderOut reports the first group's name, here Acid.
TEST_F(FolderImport, GroupsByFolderIntoFreshSubFolders) {
    writeFile(src / "Acid" / "One.pat", kAblText);
    writeFile(src / "Acid" / "Two.mid", midiBytes({36, 48, 39}));
    writeFile(src / "Deep" / "Three.midi", midiBytes({40}));

    const Result first = import(src);
    EXPECT_EQ(first.count, 3);
    EXPECT_EQ(first.folder, "Acid");
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(presetsIn("Acid"), (std::set<std::string>{"One.mirzobaltek", "Two.mirzobaltek"}));
    EXPECT_EQ(presetsIn("Deep"), std::set<std::string>{"Three.mirzobaltek"});

    PatternData pattern;
    const plugincore::PresetData one = readPreset("Acid/One.mirzobaltek", &pattern);
    EXPECT_EQ(one.name, "One");
    EXPECT_EQ(one.author, "Imported");
    // The three step lines of kAblText give three steps.
    EXPECT_EQ(valueOf(one, kParamSeqSteps), 3);
    EXPECT_EQ(valueOf(one, kParamMode), 1);
    ASSERT_TRUE(pattern.hasSteps);
    // The second ABL line is D#, note 3 counting from C, and the first carries the accent.
    EXPECT_EQ(Step::unpack(pattern.bank[1]).note, 3);
    EXPECT_TRUE(Step::unpack(pattern.bank[0]).accent);
    const plugincore::PresetData two = readPreset("Acid/Two.mirzobaltek");
    EXPECT_EQ(two.description.rfind("Imported from a MIDI file.", 0), 0u);

    // Importing again must not overwrite: each group takes the next free numbered name, so Acid
    // becomes Acid_2 and Deep becomes Deep_2 with the same files.
    const Result second = import(src);
    EXPECT_EQ(second.count, 3);
    EXPECT_EQ(second.folder, "Acid_2");
    EXPECT_EQ(presetsIn("Acid_2"), presetsIn("Acid"));
    EXPECT_EQ(presetsIn("Deep_2"), presetsIn("Deep"));

    // folderOut that already holds text is left alone.
    std::string folder = "mine", error;
    // A third import with folderOut already set still writes, into Acid_3, but leaves the caller's
    // text in place.
    EXPECT_EQ(importPatternFiles(src.string(), userDir, folder, error), 3);
    EXPECT_EQ(folder, "mine");
    EXPECT_FALSE(presetsIn("Acid_3").empty());
}

// Grouping uses only the name of the immediate parent folder, so two Loops folders at different
// depths merge; extensions match in any case, and readme.txt and notes.pat.bak are skipped,
// leaving a count of 3.
TEST_F(FolderImport, FoldersOfTheSameNameFormOneGroup) {
    writeFile(src / "a" / "Loops" / "x.pat", kAblText);
    writeFile(src / "b" / "c" / "Loops" / "y.PAT", kAblText);
    writeFile(src / "b" / "X.MID", midiBytes({36}));
    writeFile(src / "b" / "readme.txt", kAblText);
    writeFile(src / "b" / "notes.pat.bak", kAblText);
    const Result r = import(src);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.folder, "Loops");
    EXPECT_EQ(presetsIn("Loops"), (std::set<std::string>{"x.mirzobaltek", "y.mirzobaltek"}));
    EXPECT_EQ(presetsIn("b"), std::set<std::string>{"X.mirzobaltek"});
}

// A .mid and a .pat with the same stem both count, but map to one output name, so only the one
// written last remains; its ABL description shows which.
TEST_F(FolderImport, SameStemTwiceLeavesTheLaterFile) {
    writeFile(src / "Same" / "A.mid", midiBytes({36}));
    writeFile(src / "Same" / "A.pat", kAblText);
    const Result r = import(src);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(presetsIn("Same"), std::set<std::string>{"A.mirzobaltek"});
    EXPECT_EQ(readPreset("Same/A.mirzobaltek").description.rfind("Imported from an ABL", 0), 0u);
}

// A single file is imported whatever its extension, into a folder named after its parent; spaces
// in the file name become underscores while the preset name keeps them.
TEST_F(FolderImport, SingleFileOfAnyExtension) {
    writeFile(src / "u" / "Loop One.pat", kAblText);
    const Result r = import(src / "u" / "Loop One.pat");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.folder, "u");
    EXPECT_EQ(readPreset("u/Loop_One.mirzobaltek").name, "Loop One");

    writeFile(src / "docs" / "readme.txt", "Nothing in here\nis a step line at all\n");
    const Result text = import(src / "docs" / "readme.txt");
    // With nothing parsed no folder is created, and the error names the file by its stem.
    EXPECT_EQ(text.count, 0);
    EXPECT_EQ(text.error, "No pattern in readme.");
    EXPECT_FALSE(fs::exists(fs::path(userDir) / "docs"));

    writeFile(src / "docs" / "steps.txt", kAblText);
    const Result steps = import(src / "docs" / "steps.txt");
    EXPECT_EQ(steps.count, 1);
    EXPECT_EQ(presetsIn("docs"), std::set<std::string>{"steps.mirzobaltek"});
}

// A .par whose name matches the pattern's stem exactly overrides the values from the pattern's
// comment line: Cutoff goes from 0.2 to 0.9 while Decay keeps 0.4. Lead.PAR differs in case, so
// Lead gets no Cutoff at all.
TEST_F(FolderImport, CompanionParameterFile) {
    writeFile(src / "Kit" / "Bass.pat", "; Cutoff: 0.2 Decay: 0.4\n" + kAblText);
    writeFile(src / "Kit" / "Bass.par", "\"Cutoff\" = 0.9\n");
    writeFile(src / "Kit" / "Lead.pat", kAblText);
    writeFile(src / "Kit" / "Lead.PAR", "\"Cutoff\" = 0.9\n"); // not the same name
    ASSERT_EQ(import(src).count, 2);
    const plugincore::PresetData bass = readPreset("Kit/Bass.mirzobaltek");
    EXPECT_NEAR(valueOf(bass, kParamCutoff).value_or(-1), 0.9, 1e-3);
    EXPECT_NEAR(valueOf(bass, kParamDecay).value_or(-1), 0.4, 1e-3);
    EXPECT_FALSE(valueOf(readPreset("Kit/Lead.mirzobaltek"), kParamCutoff).has_value());
}

TEST_F(FolderImport, FailuresAndTheirMessages) {
    // An empty target directory is reported as if neither environment variable were set.
    EXPECT_EQ(import(src, "").error,
              "No user preset directory: neither XDG_CONFIG_HOME nor HOME is set.");

    writeFile(src / "text" / "a.txt", kAblText);
    writeFile(src / "text" / "b.md", kAblText);
    const Result none = import(src / "text");
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.error, "No pattern files in that folder: nothing ending .pat, .mid or .midi.");
    // A missing source gives the same message as a folder with no matching files.
    EXPECT_EQ(import(root / "missing").error, none.error);

    writeFile(src / "broken" / "empty.mid", "");
    const Result broken = import(src / "broken");
    EXPECT_EQ(broken.count, 0);
    EXPECT_EQ(broken.error, "Not a MIDI file.");

    // A later failure replaces an earlier message, a success does not clear it.
    writeFile(src / "mixed" / "a.mid", "MThd");
    writeFile(src / "mixed" / "b.pat", "no steps here\n");
    writeFile(src / "mixed" / "c.pat", kAblText);
    // a.mid holds only a header tag, b.pat has no step line, and c.pat is good: one import, and
    // the message left is b's, the last failure.
    const Result mixed = import(src / "mixed");
    EXPECT_EQ(mixed.count, 1);
    EXPECT_EQ(mixed.error, "No pattern in b.");

    // Mode 0 makes the only candidate unreadable; when nothing can be read, the count is 0 and a
    // folder-wide message is given instead of a per-file one.
    const Result unreadable = [&] {
        writeFile(src / "locked" / "x.pat", kAblText);
        ::chmod((src / "locked" / "x.pat").c_str(), 0);
        return import(src / "locked");
    }();
    if (::geteuid() != 0) { // root reads anything
        EXPECT_EQ(unreadable.count, 0);
        EXPECT_EQ(unreadable.error, "Nothing in that folder could be read as a pattern.");
    }

    fs::create_directories(src / "fifo");
    // A FIFO named .mid must not be read as a pattern, whether it is found in a folder or named
    // directly; opening it for reading would block the test.
    ASSERT_EQ(::mkfifo((src / "fifo" / "pipe.mid").c_str(), 0600), 0);
    EXPECT_EQ(import(src / "fifo").count, 0);
    EXPECT_EQ(import(src / "fifo" / "pipe.mid").count, 0);
}

// A link to a file is imported under the link's own name, the linked folder is not descended into,
// and the dangling link is skipped, leaving one preset.
TEST_F(FolderImport, LinksToFilesAreReadLinksToFoldersAreNot) {
    writeFile(root / "outside" / "Far.pat", kAblText);
    fs::create_directories(src / "Links");
    fs::create_directory_symlink(root / "outside", src / "Links" / "folder");
    fs::create_symlink(root / "outside" / "Far.pat", src / "Links" / "Near.pat");
    fs::create_symlink(root / "nowhere.pat", src / "Links" / "Dangling.pat");
    const Result r = import(src);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(presetsIn("Links"), std::set<std::string>{"Near.mirzobaltek"});
    EXPECT_FALSE(fs::exists(fs::path(userDir) / "outside"));
}

// With Acid and Acid_2 to Acid_99 already present, numbering stops at 99 and the files go into the
// existing Acid_99 rather than Acid_100.
TEST_F(FolderImport, FolderNumbersStopAt99) {
    writeFile(src / "Acid" / "One.pat", kAblText);
    fs::create_directories(fs::path(userDir) / "Acid");
    for (int n = 2; n <= 99; ++n)
        fs::create_directories(fs::path(userDir) / ("Acid_" + std::to_string(n)));
    const Result r = import(src);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.folder, "Acid_99");
    EXPECT_EQ(presetsIn("Acid_99"), std::set<std::string>{"One.mirzobaltek"});
}

TEST_F(FolderImport, HostileNamesStayInsideTheUserFolder) {
    // Folder names made of dots, newlines, control bytes, shell syntax, backslashes, a lone space
    // and a 251-character name.
    const std::string hostileFolders[] = {
        "...",        "..a",  ". .",       "a\nb", "\x01\x02",
        "$(touch x)", "-rf ", "..\\..\\x", " ",    std::string(250, '.') + "x",
    };
    const std::string hostileFiles[] = {
        "..pat", ".pat", "...mid", "..\n..midi", "\x1b[2J.pat", "-- .pat",
    };
    int made = 0;
    for (const std::string& folder : hostileFolders) {
        for (const std::string& file : hostileFiles) {
            const fs::path path = src / "x" / folder / file;
            std::error_code ec;
            fs::create_directories(path.parent_path(), ec);
            // Names the file system rejects are skipped; at least 21 files must remain for the
            // test to mean anything.
            if (ec) continue;
            writeFile(path, path.extension() == ".pat" ? kAblText : midiBytes({40}));
            ++made;
        }
    }
    ASSERT_GT(made, 20);
    // A dangling link where the first sub-folder would go must not be written through.
    fs::create_directories(userDir);
    fs::create_directory_symlink(root / "elsewhere", fs::path(userDir) / "patterns");

    // The snapshot is taken after the link is made, so only paths the import creates are checked
    // below.
    std::set<std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(root))
        before.insert(e.path().string());
    const Result r = import(src);
    EXPECT_GT(r.count, 0) << r.error;
    const std::string inside = fs::canonical(userDir).string() + "/";
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string path = e.path().string();
        if (before.count(path)) continue;
        // Each new path must lie under userDir both as written and once links are resolved, so no
        // link can carry a write outside.
        EXPECT_EQ(path.rfind(userDir + "/", 0), 0u) << path;
        EXPECT_EQ(fs::weakly_canonical(e.path()).string().rfind(inside, 0), 0u) << path;
    }
    EXPECT_FALSE(fs::exists(root / "elsewhere"));
}

TEST_F(FolderImport, LargeFilesAreReadOnlyInPart) {
    // A MIDI file of 20 MB whose one track says it runs to the end: the notes at its start are
    // read, the tail beyond the cap never is.
    std::string bytes = midiBytes({36, 38});
    // Bytes 18 to 21 hold the track length; 0xFFFFFFFF makes the track claim to run past the end
    // of a file that is then padded with zeros to 20 MiB (20 << 20 bytes).
    bytes.replace(18, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    bytes.resize(std::size_t{20} << 20, '\0');
    writeFile(src / "Big" / "Big.mid", bytes);
    // The steps are followed by 20 MiB of trailing spaces.
    writeFile(src / "Big" / "Huge.pat", kAblText + std::string(std::size_t{20} << 20, ' '));
    const Result r = import(src);
    EXPECT_EQ(r.count, 2) << r.error;
    // Only the two notes at the start become steps.
    EXPECT_EQ(valueOf(readPreset("Big/Big.mirzobaltek"), kParamSeqSteps), 2);
}

// Folders count as sources; files count only by a .pat, .mid or .midi extension in any case, and a
// name merely ending in pat without the dot does not.
TEST(FolderImportSource, PatternFilesAndFolders) {
    EXPECT_TRUE(isPatternImportSource(fs::temp_directory_path().string()));
    EXPECT_TRUE(isPatternImportSource("/x/Loop.PAT"));
    EXPECT_TRUE(isPatternImportSource("/x/Loop.mid"));
    EXPECT_TRUE(isPatternImportSource("Loop.Midi"));
    EXPECT_FALSE(isPatternImportSource("/x/Loop.mirzobaltekpack"));
    EXPECT_FALSE(isPatternImportSource("/x/Loop.par"));
    EXPECT_FALSE(isPatternImportSource("/x/pat"));
}

} // namespace
} // namespace mirzobaltek
