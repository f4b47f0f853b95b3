/*
 * Exercises presets on disk: parsing a file through the shared context, the size-capped byte
 * reader, and the writer that replaces a file in place. Each test works in its own TempDir and
 * sets up the case with writeBytes, mkfifo, resize_file, chmod or a lowered RLIMIT_FSIZE. It then
 * checks both the returned flag and the exact error string. The writer tests also list the folder
 * afterwards, because a leftover extra file or a damaged old preset counts as a failure just like
 * a wrong return value.
 */
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "params/param_table.h"
#include "preset_test_support.h"
#include "presets/core/preset_text.h"
#include "presets/instrument_presets.h"

namespace {

namespace fs = std::filesystem;
using plugincore::PresetData;
using presets_test::readBytes;
using presets_test::TempDir;
using presets_test::writeBytes;

// Every parse in this file goes through this one context, so all cases see the same parameter
// table and extension.
const plugincore::PresetContext& ctx() {
    return mirzobaltek::presetContext();
}

// Lists one folder without recursing, sorted so comparisons against expected vectors do not depend
// on directory iteration order; the writer tests use it to prove no extra file is left behind.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// With no name line, the expected name is the file name minus its last extension:
// "two.dots.mirzobaltek" gives "two.dots", a name without a dot is kept whole, and a file that is
// only the extension gives "". A name line in the text wins over the file name.
TEST(PresetFile, NameFallsBackToTheFileName) {
    TempDir dir;
    const struct {
        const char* file;
        const char* text;
        const char* name;
    } cases[] = {
        {"Acid Line.mirzobaltek", "cutoff = 300\n", "Acid Line"},
        {".mirzobaltek", "cutoff = 300\n", ""},
        {"no extension", "cutoff = 300\n", "no extension"},
        {"two.dots.mirzobaltek", "cutoff = 300\n", "two.dots"},
        {"named.mirzobaltek", "name = Given\n", "Given"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.file;
        writeBytes(path, c.text);
        PresetData data;
        std::string error;
        ASSERT_TRUE(plugincore::parsePresetFile(ctx(), path, data, error)) << error;
        EXPECT_EQ(data.name, c.name) << c.file;
    }
}

// Each failure has its own message: an open failure carries the system error text, a folder or an
// oversized file gives a bare read error, a syntax error is prefixed with path and line, and the
// FIFO reads as an empty preset.
TEST(PresetFile, ReportsUnreadableFilesAndParseErrors) {
    TempDir dir;
    const std::string missing = dir / "missing.mirzobaltek";
    const std::string broken = dir / "broken.mirzobaltek";
    const std::string huge = dir / "huge.mirzobaltek";
    const std::string fifo = dir / "fifo.mirzobaltek";
    writeBytes(broken, "name = x\nno equals sign\n");
    // Sparse: the cap must hold without the test writing megabytes.
    writeBytes(huge, "cutoff = 300\n");
    // One byte past kMaxPresetFileBytes must be refused by the reader; resize_file pads with
    // zeros, so the file stays sparse.
    fs::resize_file(huge, plugincore::kMaxPresetFileBytes + 1);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {missing, "cannot open '" + missing + "': No such file or directory"},
        {dir.path(), "read error on '" + dir.path() + "'"},
        {huge, "read error on '" + huge + "'"},
        {broken, broken + ": line 2: expected 'key = value'"},
        {fifo, fifo + ": preset is empty"},
    };
    // Fresh data and error for each case, so no earlier message can satisfy a later comparison.
    for (const auto& c : cases) {
        PresetData data;
        std::string error;
        EXPECT_FALSE(plugincore::parsePresetFile(ctx(), c.path, data, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }

    // At the cap the file is read; its zero padding is then a line without '='.
    fs::resize_file(huge, plugincore::kMaxPresetFileBytes);
    // Now the read succeeds and the failure moves to the parser, which shows the cap is inclusive.
    PresetData atCap;
    std::string error;
    EXPECT_FALSE(plugincore::parsePresetFile(ctx(), huge, atCap, error));
    EXPECT_EQ(error, huge + ": line 2: expected 'key = value'");
}

// The folders one/two do not exist yet and must be created. The second write replaces the
// contents, and the final listing must hold only the target, so nothing staged beside it may
// remain.
TEST(PresetWrite, CreatesMissingFoldersAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "one/two/Deep.mirzobaltek";
    std::string error;
    ASSERT_TRUE(plugincore::writePresetFile(path, "name = Deep\n", error)) << error;
    EXPECT_EQ(readBytes(path), "name = Deep\n");
    ASSERT_TRUE(plugincore::writePresetFile(path, "name = Again\n", error)) << error;
    EXPECT_EQ(readBytes(path), "name = Again\n");
    EXPECT_EQ(namesIn(dir / "one/two"), std::vector<std::string>{"Deep.mirzobaltek"});
}

TEST(PresetWrite, ReplacingKeepsTheFileMode) {
    TempDir dir;
    const std::string path = dir / "mode.mirzobaltek";
    writeBytes(path, "old\n");
    // st_mode is masked with 07777 below so that only permission, setuid, setgid and sticky bits
    // are compared, not the file type.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(plugincore::writePresetFile(path, "new\n", error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Two targets that cannot be written: a path that runs through a regular file, and a target that
// is itself a folder. The folder's contents and the top-level listing must stay as they were.
TEST(PresetWrite, ReportsFoldersAndTargetsThatCannotBeWritten) {
    TempDir dir;
    const std::string blocker = dir / "file";
    writeBytes(blocker, "not a folder");
    const std::string folderTarget = dir / "folder.mirzobaltek";
    fs::create_directory(folderTarget);
    writeBytes(folderTarget + "/inside", "keep");

    std::string error;
    EXPECT_FALSE(plugincore::writePresetFile(blocker + "/sub/x.mirzobaltek", "t", error));
    // rfind at position 0 is a starts-with test; only the prefix is fixed because the rest is the
    // system's error text.
    EXPECT_EQ(error.rfind("cannot create " + blocker + "/sub: ", 0), 0u) << error;
    EXPECT_FALSE(plugincore::writePresetFile(folderTarget, "t", error));
    EXPECT_EQ(error, "cannot write " + folderTarget + ": Is a directory");
    EXPECT_EQ(readBytes(folderTarget + "/inside"), "keep");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"file", "folder.mirzobaltek"}));
}

// A write that dies half way (here: the file size limit) must leave the previous preset whole.
TEST(PresetWrite, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "keep.mirzobaltek";
    const std::string old = "name = Old\ncutoff = 300\n";
    writeBytes(path, old);

    // A soft file-size limit of 4096 makes the 20000-byte write fail partway. SIGXFSZ is ignored
    // so the process gets a write error instead of being killed. Both settings are restored before
    // any EXPECT runs.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = plugincore::writePresetFile(path, std::string(20000, 'x'), error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "could not finish writing " + path);
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.mirzobaltek"});
}

TEST(PresetWrite, AReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
    TempDir dir;
    const std::string locked = dir / "locked";
    fs::create_directory(locked);
    const std::string path = locked + "/keep.mirzobaltek";
    writeBytes(path, "old\n");
    // Read and execute only: the old file stays readable but nothing can be created in the folder.
    // TempDir's destructor restores write access before removing it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(plugincore::writePresetFile(path, "new\n", error));
    EXPECT_EQ(error, "cannot write " + path + ": Permission denied");
    EXPECT_EQ(readBytes(path), "old\n");
    EXPECT_EQ(namesIn(locked), std::vector<std::string>{"keep.mirzobaltek"});
}

// Text from formatPreset, written by writePresetFile and read back with the instrument's
// parsePresetFile, must format to the same text.
TEST(PresetWrite, WrittenFilesReadBack) {
    TempDir dir;
    plugincore::PresetData data;
    data.name = "Back";
    data.values = {{mirzobaltek::kParamCutoff, 0.25}};
    const std::string path = dir / "Back.mirzobaltek";
    std::string error;
    ASSERT_TRUE(plugincore::writePresetFile(path, mirzobaltek::formatPreset(data), error));
    plugincore::PresetData back;
    ASSERT_TRUE(mirzobaltek::parsePresetFile(path, back, error)) << error;
    EXPECT_EQ(mirzobaltek::formatPreset(back), mirzobaltek::formatPreset(data));
}

// The file has exactly 10003 bytes, including a NUL, so reading goes by byte count. A cap equal to
// the size reads everything, one byte less fails, and a cap of 0 fails too. out starts as "stale"
// to show a failed read leaves it empty.
TEST(PresetRead, ReadFileBytesHonoursItsCap) {
    TempDir dir;
    const std::string path = dir / "bytes";
    writeBytes(path, std::string("a\0b", 3) + std::string(10000, 'z'));
    const struct {
        std::size_t cap;
        plugincore::FileReadStatus status;
        std::size_t size;
    } cases[] = {
        {10003, plugincore::FileReadStatus::Ok, 10003},
        {10002, plugincore::FileReadStatus::ReadError, 0},
        {0, plugincore::FileReadStatus::ReadError, 0},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        int err = -1;
        EXPECT_EQ(plugincore::readFileBytes(path, c.cap, out, err), c.status) << c.cap;
        EXPECT_EQ(out.size(), c.size);
    }
}

} // namespace
