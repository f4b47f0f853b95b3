/*
 * Checks the preset pack text layout: a "pack_format" line and an optional "pack_name" header,
 * followed by entries each opened by a "--- preset: NAME ---" separator. Tests run
 * formatPresetPack and then parsePresetPack to see what survives: trimmed names, normalized line
 * ends, names with line breaks, and preset lines shaped like separators. parsePresetPackFile adds
 * file errors prefixed with the path, and writePresetFile completes a round trip on disk.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "preset_test_support.h"
#include "presets/core/pack.h"
#include "presets/instrument_presets.h"

namespace plugincore {

// Lets gtest print entries readably when a comparison of entry vectors fails. It sits in
// plugincore so argument-dependent lookup finds it.
void PrintTo(const PresetPackEntry& e, std::ostream* os) {
    *os << "{\"" << e.name << "\", \"" << e.text << "\"}";
}

} // namespace plugincore

namespace {

using plugincore::PresetPackEntry;
using presets_test::TempDir;
using presets_test::writeBytes;

const plugincore::PresetContext& ctx() {
    return mirzobaltek::presetContext();
}

TEST(PresetPack, FormatsTheLayoutAndReadsItBack) {
    const std::vector<PresetPackEntry> entries = {
        {"First", "# MirzoBaltek preset\nname = First\n"},
        {"No Final Line Feed", "name = Second"},
        {"Empty", ""},
        {" padded ", "name = x\n\n\n"},
    };
    // The writer puts a blank line before each separator and adds a missing final line feed. It
    // adds nothing for an empty text and trims blanks around a name (" padded " is written as
    // "padded").
    const std::string text = plugincore::formatPresetPack(ctx(), "Acid", entries);
    EXPECT_EQ(text, "# MirzoBaltek preset pack\n"
                    "pack_format = 1\n"
                    "pack_name = Acid\n"
                    "\n--- preset: First ---\n# MirzoBaltek preset\nname = First\n"
                    "\n--- preset: No Final Line Feed ---\nname = Second\n"
                    "\n--- preset: Empty ---\n"
                    "\n--- preset: padded ---\nname = x\n\n\n");

    std::string name;
    std::vector<PresetPackEntry> back;
    std::string error;
    ASSERT_TRUE(plugincore::parsePresetPack(ctx(), text, name, back, error)) << error;
    EXPECT_EQ(name, "Acid");
    // Reading adds a final line feed where none was written and drops blank lines at the end of an
    // entry ("name = x\n\n\n" returns as "name = x\n").
    const std::vector<PresetPackEntry> expected = {
        {"First", "# MirzoBaltek preset\nname = First\n"},
        {"No Final Line Feed", "name = Second\n"},
        // The blank line written before the next separator is all an empty entry keeps.
        {"Empty", "\n"},
        {"padded", "name = x\n"},
    };
    EXPECT_EQ(back, expected);
}

// A line break in a name must not forge a header field or a separator of its own.
TEST(PresetPack, NamesWithLineBreaksStayOnTheirLine) {
    // Each line break becomes one space, so "\r\n" gives two spaces ("Second  Line"). The same
    // holds for the pack name, so neither can open a new header line or separator.
    const std::vector<PresetPackEntry> entries = {
        {"Evil\n--- preset: Forged ---\npack_name = x", "name = a\n"},
        {"Second\r\nLine", "name = b\n"},
    };
    const std::string text =
        plugincore::formatPresetPack(ctx(), "Pack\npack_name = Hijacked", entries);
    std::string name;
    std::vector<PresetPackEntry> back;
    std::string error;
    ASSERT_TRUE(plugincore::parsePresetPack(ctx(), text, name, back, error)) << error;
    EXPECT_EQ(name, "Pack pack_name = Hijacked");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "Evil --- preset: Forged --- pack_name = x");
    EXPECT_EQ(back[0].text, "name = a\n");
    EXPECT_EQ(back[1].name, "Second  Line");
}

// A preset text may hold a line shaped like a separator ("--- preset: a=b ---" is a valid,
// ignored preset line); written into a pack it must not split its entry.
TEST(PresetPack, EntryLinesShapedLikeSeparatorsStayInTheirEntry) {
    // The second text ends its separator-shaped line with "\r\r\n", covering stray carriage
    // returns as well.
    const std::vector<PresetPackEntry> entries = {
        {"One", "name = one\n--- preset: a=b ---\ncutoff = 400\n"},
        {"Two", "name = two\n--- preset: x=y ---\r\r\nresonance = 0.5\n"},
    };
    const std::string text = plugincore::formatPresetPack(ctx(), "Pack", entries);
    std::string name;
    std::vector<PresetPackEntry> back;
    std::string error;
    ASSERT_TRUE(plugincore::parsePresetPack(ctx(), text, name, back, error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "One");
    EXPECT_EQ(back[1].name, "Two");
    // Each text is parsed as a preset before and after the pack. Matching name and a single
    // matching value show that the separator-shaped line is still an ignored preset line and did
    // not split the entry.
    for (std::size_t i = 0; i < back.size(); ++i) {
        plugincore::PresetData original, read;
        std::string originalError, readError;
        ASSERT_TRUE(mirzobaltek::parsePreset(entries[i].text.data(), entries[i].text.size(),
                                             original, originalError));
        ASSERT_TRUE(
            mirzobaltek::parsePreset(back[i].text.data(), back[i].text.size(), read, readError))
            << readError;
        EXPECT_EQ(read.name, original.name);
        ASSERT_EQ(read.values.size(), 1u);
        EXPECT_EQ(read.values[0].id, original.values[0].id);
        EXPECT_EQ(read.values[0].value, original.values[0].value);
    }
}

// Traced edge rules: the pack_format value is not checked, and only one blank after "preset:"
// belongs to the separator. CRs are dropped, and the pack_name value loses its surrounding spaces
// but keeps its tab. An entry's text may be empty, and a line too short to be a separator is
// dropped when no entry is open.
TEST(PresetPack, ParsesTheEdgesOfTheLayout) {
    const struct {
        const char* what;
        std::string text;
        const char* packName;
        std::vector<PresetPackEntry> entries;
    } cases[] = {
        {"any pack_format value",
         "pack_format = 2\n--- preset: a ---\nx = 1\n",
         "",
         {{"a", "x = 1\n"}}},
        {"blank before the name is kept", "pack_format=1\n--- preset:  b ---\n", "", {{" b", ""}}},
        {"carriage returns",
         "pack_format = 1\r\npack_name = \tCR \r\n--- preset: c ---\r\nk = v\r\n",
         "\tCR",
         {{"c", "k = v\n"}}},
        {"two separators in a row",
         "pack_format = 1\n--- preset: d ---\n--- preset: e ---\nk\n",
         "",
         {{"d", ""}, {"e", "k\n"}}},
        {"blank lines before a separator",
         "pack_format = 1\n--- preset: f ---\nk\n\n\n\n"
         "--- preset: g ---\nm",
         "",
         {{"f", "k\n"}, {"g", "m\n"}}},
        {"empty separator name", "pack_format = 1\n--- preset:  ---\n", "", {{"", ""}}},
        {"a short line is no separator",
         "pack_format = 1\n--- preset: ---\n--- preset: h ---\n",
         "",
         {{"h", ""}}},
        {"key blanks",
         "pack_name   = Spaced  \npack_format\t= 1\n pack_format = 1\n"
         "--- preset: i ---\n",
         "Spaced",
         {}},
    };
    for (const auto& c : cases) {
        // Stale outputs show that parsing replaces both results: a pack without pack_name reads
        // back an empty name.
        std::string name = "stale";
        std::vector<PresetPackEntry> entries = {{"stale", "stale"}};
        std::string error;
        const bool ok = plugincore::parsePresetPack(ctx(), c.text, name, entries, error);
        if (c.entries.empty()) {
            // Neither "pack_format\t" nor " pack_format" is the pack_format key.
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(error, "not a preset pack: no pack_format line") << c.what;
        } else {
            ASSERT_TRUE(ok) << c.what << ": " << error;
            EXPECT_EQ(entries, c.entries) << c.what;
        }
        // Even on failure, a pack_name seen before the missing key is reported ("Spaced").
        EXPECT_EQ(name, c.packName) << c.what;
    }
}

// File errors are the path followed by ": " and the parse message. The pack_format line must come
// before the first separator ("late"), and a header with no entries fails.
TEST(PresetPack, ReportsEveryErrorWithItsMessage) {
    TempDir dir;
    const struct {
        const char* file; // null: the file is not created
        std::string text;
        std::string suffix;
    } cases[] = {
        {"empty.mirzobaltekpack", "", ": not a preset pack: no pack_format line"},
        {"late.mirzobaltekpack", "# pack\n--- preset: a ---\npack_format = 1\n",
         ": not a preset pack: no pack_format line"},
        {"header.mirzobaltekpack", "pack_format = 1\npack_name = Lonely\n",
         ": the pack holds no presets"},
        {"binary.mirzobaltekpack", std::string("\0\xff\n\x01=\x02", 6),
         ": not a preset pack: no pack_format line"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.file;
        writeBytes(path, c.text);
        std::string name;
        std::vector<PresetPackEntry> entries;
        std::string error;
        EXPECT_FALSE(plugincore::parsePresetPackFile(ctx(), path, name, entries, error));
        EXPECT_EQ(error, path + c.suffix);
    }

    std::string name;
    std::vector<PresetPackEntry> entries;
    std::string error;
    const std::string missing = dir / "missing.mirzobaltekpack";
    EXPECT_FALSE(plugincore::parsePresetPackFile(ctx(), missing, name, entries, error));
    EXPECT_EQ(error, "cannot open '" + missing + "'");

    const std::string huge = dir / "huge.mirzobaltekpack";
    writeBytes(huge, "pack_format = 1\n--- preset: a ---\n");
    // Padding one byte past kMaxPresetPackFileBytes makes reading fail before any parsing.
    std::filesystem::resize_file(huge, plugincore::kMaxPresetPackFileBytes + 1);
    EXPECT_FALSE(plugincore::parsePresetPackFile(ctx(), huge, name, entries, error));
    EXPECT_EQ(error, "read error on '" + huge + "'");
}

// The "packs" subfolder does not exist yet, so writePresetFile must create it for this to pass.
TEST(PresetPack, FileRoundTrip) {
    TempDir dir;
    const std::vector<PresetPackEntry> entries = {{"One", "name = One\n"}, {"Two", "name = Two\n"}};
    const std::string path = dir / "packs/Acid.mirzobaltekpack";
    std::string error;
    ASSERT_TRUE(plugincore::writePresetFile(
        path, plugincore::formatPresetPack(ctx(), "Acid", entries), error))
        << error;
    std::string name;
    std::vector<PresetPackEntry> back;
    ASSERT_TRUE(plugincore::parsePresetPackFile(ctx(), path, name, back, error)) << error;
    EXPECT_EQ(name, "Acid");
    EXPECT_EQ(back, entries);
}

} // namespace
