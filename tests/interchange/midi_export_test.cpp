/*
 * Tests the MIDI export path. patternToMidiFile turns a pattern's packed steps plus timing
 * settings into the bytes of a one-track file, and dragOutExport fills those settings from
 * parameter values. midiExportBase and midiExportPath choose and check a private folder under
 * XDG_RUNTIME_DIR or TMPDIR, and writeMidiFile puts the bytes there. A small reader, parse, walks
 * the written track back into messages at absolute ticks, so the timing tests compare ticks
 * instead of bytes. The ExportFiles fixture gives each file test its own temporary folder and
 * environment.
 */
#include "interchange/midi_dragout.h"
#include "interchange/midifile.h"
#include "pattern/steps.h"
#include "presets/preset_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mirzobaltek {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A channel message as it lands in the file, at its absolute tick.
struct Message {
    std::int64_t tick;
    std::uint8_t status, data1, data2;
};

// Reads a big-endian 32-bit value, the form of MIDI chunk lengths.
std::uint32_t big32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Decodes a variable-length quantity: seven bits per byte, most significant first, with the top
// bit set on every byte but the last; at is left just past it, and b.at throws if the number runs
// off the end.
std::uint64_t readVar(const Bytes& b, std::size_t& at) {
    std::uint64_t v = 0;
    while (b.at(at) & 0x80)
        v = (v << 7) | (b[at++] & 0x7F);
    return (v << 7) | b[at++];
}

// Walks the single track, collecting channel messages and the tempo. Enough of a reader for
// files of the shape the exporter writes (meta events and three-byte messages only).
struct ParsedFile {
    std::uint32_t tempo = 0;
    std::string name;
    std::vector<Message> messages;
};

// The first 22 bytes are the 14-byte header chunk plus the track's tag and length, so the length
// field sits at offset 18 and must equal everything after byte 22.
ParsedFile parse(const Bytes& file) {
    ParsedFile out;
    EXPECT_GE(file.size(), 22u);
    EXPECT_EQ(big32(file, 18), file.size() - 22) << "track length";
    std::size_t at = 22;
    std::int64_t tick = 0;
    while (at < file.size()) {
        // Deltas accumulate into an absolute tick, the value the tests compare.
        tick += static_cast<std::int64_t>(readVar(file, at));
        const std::uint8_t status = file.at(at++);
        if (status == 0xFF) {
            const std::uint8_t type = file.at(at++);
            const std::uint64_t length = readVar(file, at);
            const Bytes body(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
            // Tempo is a three-byte big-endian count of microseconds per quarter note.
            if (type == 0x51) out.tempo = (body[0] << 16) | (body[1] << 8) | body[2];
            if (type == 0x03) out.name.assign(body.begin(), body.end());
            if (type == 0x2F) {
                EXPECT_EQ(at, file.size()) << "end of track is last";
            }
            continue;
        }
        // Every non-meta event is taken as a status byte with two data bytes and no running
        // status, which holds for the note and controller messages the exporter writes.
        out.messages.push_back({tick, status, file.at(at), file.at(at + 1)});
        at += 2;
    }
    return out;
}

// Returns the nth match counting from 0; nth is decremented only on messages that match.
std::optional<Message> find(const ParsedFile& f, std::uint8_t status, std::uint8_t key,
                            int nth = 0) {
    for (const Message& m : f.messages) {
        if (m.status == status && m.data1 == key && nth-- == 0) return m;
    }
    return std::nullopt;
}

PatternSteps rests() {
    PatternSteps p;
    clearPattern(p);
    return p;
}

// Packs a step from the note within the octave, an octave offset and the three flags.
std::uint16_t note(int n, int octave = 0, bool slide = false, bool accent = false,
                   bool vibrato = false) {
    return Step{n, octave, slide, accent, vibrato}.pack();
}

// Three sounding steps, then a rest, with default settings. The header's division 0x03C0 = 960
// ticks per quarter makes a sixteenth step 240 ticks, and the half gate ends a note at 120. The
// slid D# overlaps the next note by 5 ticks, and vibrato is a controller-1 message wrapped around
// its note.
TEST(MidiExport, SmallPatternExactBytes) {
    PatternSteps p = rests();
    p[0] = note(0, 0, false, true);        // C, accent
    p[1] = note(3, 0, true);               // D#, slide
    p[2] = note(3, 1, false, false, true); // D# up an octave, vibrato
    MidiExport e;
    e.steps = p.data();
    e.stepCount = 4;
    e.patternNumber = 3;

    const Bytes
        track =
            {
                0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // 500000 us per quarter
                0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, // 4/4
                0x00, 0xFF, 0x03, 0x15, 'M',  'i',  'r',  'z',  'o',  'B',
                'a',  'l',  't',  'e',  'k',  ' ',  'P',  'a',  't',  't',
                'e',  'r',  'n',  ' ',  '3',  0x00, 0x90, 0x24, 0x7F, // 0: C on, accented
                0x78, 0x80, 0x24, 0x00,                               // 120: C off
                0x78, 0x90, 0x27, 0x50,                               // 240: D# on
                0x81, 0x70, 0xB0, 0x01, 0x7F,                         // 480: vibrato on
                0x00, 0x90, 0x33, 0x50,                               // 480: high D# on
                0x05, 0x80, 0x27, 0x00,                               // 485: slid D# off
                0x73, 0x80, 0x33, 0x00,                               // 600: high D# off
                0x00, 0xB0, 0x01, 0x00,                               // 600: vibrato off
                0x00, 0xFF, 0x2F, 0x00,
            };
    Bytes expected = {
        'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0x03, 0xC0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
    expected.insert(expected.end(), track.begin(), track.end());
    EXPECT_EQ(patternToMidiFile(e), expected);
}

// At 960 ticks per quarter a step lasts 960 / stepsPerBeat ticks: 240 at 4, 480 at 2 and 320 at 3.
// Gate is clamped, with 0.01 giving 12 ticks (5 % of 240) and 1.2 giving a full 240, and a rate of
// 0 or NaN falls back to four steps per beat.
TEST(MidiExport, Timing) {
    struct Case {
        const char* what;
        double swing, gate, stepsPerBeat;
        bool slideFirst;
        std::int64_t firstOn, firstOff, secondOn, secondOff;
    };
    // Swing 75 stretches the first step of each pair to 75 % of 480 = 360 ticks, so the first note
    // ends at 180 and the second, 120 ticks long, ends at 420. A slide holds its note 2 % of a
    // step (about 5 ticks) past the next start.
    const Case cases[] = {
        {"straight", 50, 0.5, 4, false, 0, 120, 240, 360},
        {"swing 75", 75, 0.5, 4, false, 0, 180, 360, 420},
        {"slide overlaps by 2 %", 50, 0.5, 4, true, 0, 245, 240, 360},
        {"gate below range", 50, 0.01, 4, false, 0, 12, 240, 252},
        {"gate above range", 50, 1.2, 4, false, 0, 240, 240, 480},
        {"two steps per beat", 50, 0.5, 2, false, 0, 240, 480, 720},
        {"no rate", 50, 0.5, 0, false, 0, 120, 240, 360},
        {"rate NaN", 50, 0.5, std::nan(""), false, 0, 120, 240, 360},
        {"three per beat", 50, 0.5, 3, false, 0, 160, 320, 480},
    };
    for (const Case& c : cases) {
        PatternSteps p = rests();
        for (int i = 0; i < 16; ++i)
            p[static_cast<std::size_t>(i)] = note(i % 2 == 0 ? 0 : 7);
        if (c.slideFirst) p[0] = note(0, 0, true);
        MidiExport e;
        e.steps = p.data();
        e.swing = c.swing;
        e.gate = c.gate;
        e.stepsPerBeat = c.stepsPerBeat;
        const ParsedFile f = parse(patternToMidiFile(e));
        SCOPED_TRACE(c.what);
        // Sixteen sounding steps, one on and one off each.
        ASSERT_EQ(f.messages.size(), 32u);
        EXPECT_EQ(find(f, 0x90, 36)->tick, c.firstOn);
        EXPECT_EQ(find(f, 0x80, 36)->tick, c.firstOff);
        EXPECT_EQ(find(f, 0x90, 43)->tick, c.secondOn);
        EXPECT_EQ(find(f, 0x80, 43)->tick, c.secondOff);
    }
}

// Where two vibrato notes meet at tick 240, the note-off comes first, then the controller ending
// vibrato, then the one starting it, then the note-on, so the earlier note is released before the
// next begins.
TEST(MidiExport, AtOneTickOffsComeBeforeControllersBeforeOns) {
    PatternSteps p = rests();
    p[0] = note(0, 0, false, false, true);
    p[1] = note(0, 0, false, false, true);
    MidiExport e;
    e.steps = p.data();
    e.gate = 1.0; // step 0 ends exactly where step 1 starts
    const ParsedFile f = parse(patternToMidiFile(e));
    std::vector<std::uint8_t> at240;
    for (const Message& m : f.messages) {
        // Folding the value into the status byte gives one byte per message that still tells the
        // four apart: 0x80 | 0, 0xB0 | 0, 0xB0 | 0x7F and 0x90 | 80.
        if (m.tick == 240) at240.push_back(static_cast<std::uint8_t>(m.status | m.data2));
    }
    // off, vibrato off, vibrato on, on
    const std::vector<std::uint8_t> want = {0x80, 0xB0, 0xB0 | 0x7F, 0x90 | 80};
    EXPECT_EQ(at240, want);
}

// In these cases the key is 36 + note + 12 * octave, giving 71 for B two octaves up and 12 for C
// two octaves down. Lower thresholds give softer unaccented notes, down to 1 at 5, NaN keeps 80,
// and an accent gives 127 even at threshold 5.
TEST(MidiExport, KeysAndVelocities) {
    struct Case {
        std::uint16_t step;
        double threshold;
        std::uint8_t key, velocity;
    };
    const Case cases[] = {
        {note(0), 100, 36, 80},
        {note(0), 5, 36, 1},
        {note(0), 50.9, 36, 40},
        {note(0), std::nan(""), 36, 80},
        {note(0, 0, false, true), 5, 36, 127},
        {note(11, 2), 100, 71, 80},
        {note(0, -2), 100, 12, 80},
        {note(9, -1), 100, 33, 80},
        {0x023D, 100, 96, 80}, // nibble 13, octave 4: unpacked arithmetically, still a key
    };
    for (const Case& c : cases) {
        PatternSteps p = rests();
        // Step 5 is the only sounding step, so the file holds one on and one off.
        p[5] = c.step;
        MidiExport e;
        e.steps = p.data();
        e.accentThreshold = c.threshold;
        const ParsedFile f = parse(patternToMidiFile(e));
        ASSERT_EQ(f.messages.size(), 2u) << std::hex << c.step;
        EXPECT_EQ(f.messages[0].status, 0x90);
        EXPECT_EQ(f.messages[0].data1, c.key) << std::hex << c.step;
        EXPECT_EQ(f.messages[0].data2, c.velocity) << std::hex << c.step;
        EXPECT_EQ(f.messages[1].status, 0x80);
        EXPECT_EQ(f.messages[1].data1, c.key);
    }
}

// The tempo field is 60,000,000 divided by beats per minute, 428571 at 140. Tempos of 1 or less,
// negative or NaN fall back to 500000. The result is held between 1 and 0xFFFFFF, the largest
// three-byte value, since 2 bpm would need 30,000,000.
TEST(MidiExport, TempoAndName) {
    struct Case {
        double tempo;
        std::uint32_t microseconds;
    };
    const Case cases[] = {
        {120, 500000},
        {140, 428571},
        {0, 500000},
        {1, 500000},
        {-90, 500000},
        {std::nan(""), 500000},
        {2, 0xFFFFFF}, // slower than three bytes can say: the slowest there is
        {1e12, 1},     // never zero
        {std::numeric_limits<double>::infinity(), 1},
    };
    for (const Case& c : cases) {
        PatternSteps p = rests();
        p[0] = note(0);
        MidiExport e;
        e.steps = p.data();
        e.tempo = c.tempo;
        e.patternNumber = 64;
        const ParsedFile f = parse(patternToMidiFile(e));
        EXPECT_EQ(f.tempo, c.microseconds) << c.tempo;
        EXPECT_EQ(f.name, "MirzoBaltek Pattern 64");
    }
}

TEST(MidiExport, StepCountLimitsTheExport) {
    PatternSteps p = rests();
    for (auto& v : p)
        v = note(4);
    struct Case {
        int stepCount;
        std::size_t notes;
    };
    // With every step sounding, a stepCount of zero or below still exports one step, and anything
    // past 128 stops at 128.
    for (const Case c : {Case{16, 16}, Case{0, 1}, Case{-3, 1}, Case{128, 128}, Case{999, 128}}) {
        MidiExport e;
        e.steps = p.data();
        e.stepCount = c.stepCount;
        EXPECT_EQ(parse(patternToMidiFile(e)).messages.size(), 2 * c.notes) << c.stepCount;
    }
}

TEST(MidiExport, NothingToPlayGivesNoFile) {
    PatternSteps p = rests();
    p[1] = 0x0250;   // a rest with marks is still a rest
    p[40] = note(0); // sounds, but beyond the exported steps
    MidiExport e;
    e.steps = p.data();
    // Step 1 is a rest despite its marks, and step 40 lies beyond the default count, so nothing
    // sounds and no bytes are produced; a null step pointer gives the same.
    EXPECT_TRUE(patternToMidiFile(e).empty());
    e.steps = nullptr;
    EXPECT_TRUE(patternToMidiFile(e).empty());
}

// The drag-out takes the sequencer's settings from their parameters and the pattern's number
// from its index.
TEST(MidiDragOut, TheExportTakesTheSequencersSettings) {
    PatternSteps steps{};
    // Maps each sequencer parameter id to a fixed value; any other id gives -1.
    const auto realOf = [](std::uint32_t id) {
        switch (id) {
        case kParamSeqSteps:
            return 12.0;
        case kParamSeqRate:
            return 3.0; // the fourth rate: three steps to the beat
        case kParamGate:
            return 0.4;
        case kParamSwing:
            return 61.0;
        case kParamAccentThreshold:
            return 90.0;
        default:
            return -1.0;
        }
    };
    // Pattern index 4 becomes number 5, the rate value 3 becomes three steps per beat, the tempo
    // is passed through, and steps points at the given array itself.
    const MidiExport e = dragOutExport(steps, 4, 133.0, realOf);
    EXPECT_EQ(e.steps, steps.data());
    EXPECT_EQ(e.stepCount, 12);
    EXPECT_EQ(e.stepsPerBeat, 3.0);
    EXPECT_EQ(e.gate, 0.4);
    EXPECT_EQ(e.swing, 61.0);
    EXPECT_EQ(e.tempo, 133.0);
    EXPECT_EQ(e.accentThreshold, 90.0);
    EXPECT_EQ(e.patternNumber, 5);
}

// Seven bits per byte, most significant group first, with the continuation bit on all but the
// last; the largest 64-bit value needs ten bytes. The leading 0xAA checks that pushVar appends
// without touching what is already there.
TEST(MidiExport, VariableLengthQuantities) {
    struct Case {
        std::uint64_t value;
        Bytes encoded;
    };
    const Case cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
        {0x7FFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {~0ull, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        Bytes out = {0xAA};
        pushVar(out, c.value);
        Bytes want = {0xAA};
        want.insert(want.end(), c.encoded.begin(), c.encoded.end());
        EXPECT_EQ(out, want) << c.value;
    }
}

// The runtime directory wins when set and non-empty, then TMPDIR, and /tmp when both are empty or
// null.
TEST(MidiExportBase, FallbackOrder) {
    struct Case {
        const char* xdg;
        const char* tmp;
        const char* base;
    };
    const Case cases[] = {
        {"/run/user/1000", "/var/tmp", "/run/user/1000"},
        {"", "/var/tmp", "/var/tmp"},
        {nullptr, "/var/tmp", "/var/tmp"},
        {"", "", "/tmp"},
        {nullptr, nullptr, "/tmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(midiExportBase(c.xdg, c.tmp), c.base);
}

// Each test gets its own folder and its own values of the two variables the export reads.
class ExportFiles : public ::testing::Test {
protected:
    static Bytes readFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    static void writeText(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }

    fs::path exportDir() const { return root_ / "mirzobaltek"; }

    // Members are built in declaration order: tmp_ must exist before the runtime variable points
    // at it and before root_ copies its path, and TMPDIR is given no value, so only
    // XDG_RUNTIME_DIR decides the base.
    presets_test::TempDir tmp_;
    presets_test::ScopedEnv runtimeDir_{"XDG_RUNTIME_DIR", tmp_.path()};
    presets_test::ScopedEnv tmpDir_{"TMPDIR", std::nullopt};
    fs::path root_ = tmp_.path();
};

// midiExportPath creates the mirzobaltek folder with mode 0700, which lstat confirms is a real
// directory, and pads the pattern number to two digits.
TEST_F(ExportFiles, CreatesAPrivateFolderAndNamesTheFile) {
    EXPECT_EQ(midiExportPath(7), (exportDir() / "MirzoBaltek-Pattern-07.mid").string());
    struct stat st {};
    ASSERT_EQ(::lstat(exportDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // An existing private folder is used again.
    EXPECT_EQ(midiExportPath(64), (exportDir() / "MirzoBaltek-Pattern-64.mid").string());
}

// An empty XDG_RUNTIME_DIR is passed over for TMPDIR.
TEST_F(ExportFiles, TmpdirWhenNoRuntimeDir) {
    const fs::path other = root_ / "tmpdir";
    fs::create_directory(other);
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    ::setenv("TMPDIR", other.c_str(), 1);
    EXPECT_EQ(midiExportPath(1), (other / "mirzobaltek" / "MirzoBaltek-Pattern-01.mid").string());
}

// A missing base is not created; no path is given instead.
TEST_F(ExportFiles, MissingBaseGivesNoPath) {
    ::setenv("XDG_RUNTIME_DIR", (root_ / "gone" / "deeper").c_str(), 1);
    EXPECT_EQ(midiExportPath(1), "");
}

// A link in place of the folder is refused even when its target is a private directory.
TEST_F(ExportFiles, RefusesAFolderThatIsALink) {
    const fs::path real = root_ / "elsewhere";
    fs::create_directory(real);
    ::chmod(real.c_str(), 0700);
    fs::create_directory_symlink(real, exportDir());
    EXPECT_EQ(midiExportPath(1), "");
}

TEST_F(ExportFiles, RefusesAFolderOthersCanReach) {
    // Any group or other bit, the sticky bit, or an owner lacking write permission gets the folder
    // refused, and its mode is left as found.
    for (mode_t mode : {0755, 0711, 0770, 0707, 01700, 0500}) {
        fs::remove_all(exportDir());
        ASSERT_EQ(::mkdir(exportDir().c_str(), 0700), 0);
        ASSERT_EQ(::chmod(exportDir().c_str(), mode), 0);
        EXPECT_EQ(midiExportPath(1), "") << std::oct << mode;
        struct stat st {};
        ASSERT_EQ(::lstat(exportDir().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << "the folder was left as it was";
    }
}

TEST_F(ExportFiles, RefusesSomethingElseInThePlaceOfTheFolder) {
    writeText(exportDir(), "not a folder");
    EXPECT_EQ(midiExportPath(1), "");
}

// Handing the folder to another user needs root, so the test is skipped otherwise.
TEST_F(ExportFiles, RefusesAFolderOwnedBySomeoneElse) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    ASSERT_EQ(::mkdir(exportDir().c_str(), 0700), 0);
    ASSERT_EQ(::chown(exportDir().c_str(), 65534, 65534), 0);
    EXPECT_EQ(midiExportPath(1), "");
}

// A 500-byte file already at the path is replaced by the new bytes, and the folder then holds only
// that file, so no temporary file from the write is left behind.
TEST_F(ExportFiles, WritesTheBytesAndReplacesAnOldFile) {
    const std::string path = midiExportPath(2);
    ASSERT_FALSE(path.empty());
    writeText(path, std::string(500, 'x'));
    PatternSteps p = rests();
    p[0] = note(0);
    MidiExport e;
    e.steps = p.data();
    const Bytes data = patternToMidiFile(e);
    std::string error;
    ASSERT_TRUE(writeMidiFile(path, data, error)) << error;
    EXPECT_EQ(readFile(path), data);
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(exportDir()), fs::directory_iterator()), 1);
}

// A link at the target path, whether to an existing file or to a missing one, is replaced by a
// regular file holding the data; the victim keeps its text and the dangling target is never
// created.
TEST_F(ExportFiles, DoesNotWriteThroughAPlantedLink) {
    const std::string path = midiExportPath(3);
    ASSERT_FALSE(path.empty());
    const fs::path victim = root_ / "victim.txt";
    writeText(victim, "keep me");
    const fs::path dangling = root_ / "would-be-created";
    std::string error;
    for (const fs::path& target : {victim, dangling}) {
        fs::remove(path);
        fs::create_symlink(target, path);
        ASSERT_TRUE(writeMidiFile(path, Bytes{1, 2, 3}, error)) << error;
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(readFile(path), (Bytes{1, 2, 3}));
    }
    EXPECT_EQ(readFile(victim), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_FALSE(fs::exists(dangling));
}

TEST_F(ExportFiles, WriteFailures) {
    const std::string missing = (root_ / "no-such-folder" / "x.mid").string();
    const std::string folder = (root_ / "a-folder").string();
    fs::create_directory(folder);
    struct Case {
        std::string path;
        Bytes data;
        std::string error;
    };
    // Checks come in this order: an empty path first even with data, then empty data, then any
    // failure to write, whose message names the path.
    const Case cases[] = {
        {"", {1}, "no writable temporary directory"},
        {missing, {}, "the pattern is empty"},
        {missing, {1}, "cannot write " + missing},
        {folder, {1}, "cannot write " + folder},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(writeMidiFile(c.path, c.data, error));
        EXPECT_EQ(error, c.error);
    }
    // The case that targets a folder must fail without removing the folder.
    EXPECT_TRUE(fs::is_directory(folder));
    // The failed attempt leaves no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

} // namespace
} // namespace mirzobaltek
