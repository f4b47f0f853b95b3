// The render tool with the files a producer hands it and takes from it: presets by key, name or
// path, MIDI files played and the note output written as one, the audio formats, the automatic
// tail, a failed write, and progress on a terminal.

#include "render_tool_rig.h"

#ifdef MB_RENDER_PATH

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/midifile_import.h"

namespace {

using namespace rendertest;

constexpr char kUserPreset[] = "# MirzoBaltek preset\n"
                               "format = 1\n"
                               "name = My Line\n"
                               "\n"
                               "# VCF\n"
                               "cutoff = 1234\n";

std::string lineFor(const std::string& listing, const std::string& key) {
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + " = ", 0) == 0) return line.substr(0, line.find("  "));
    return "";
}

TEST_F(RenderToolTest, PresetsLoadByKeyNameUserNameOrFile) {
    writeText(dir_ / "config/MirzoBaltek/presets/Bass/My_Line.mirzobaltek", kUserPreset);
    writeText(dir_ / "mine.mirzobaltek", kUserPreset);
    const struct {
        const char* preset;
        std::vector<std::string> more;
        const char* key;
        const char* line;
    } cases[] = {
        {"accent_pump", {}, "cutoff", "cutoff = 380 Hz"},
        {"Accent Pump", {}, "cutoff", "cutoff = 380 Hz"},
        {"ACCENT-PUMP", {}, "volume", "volume = -7.00 dB"},
        {"basement", {}, "mode", "mode = Sequencer"},
        {"Basement", {}, "waveform", "waveform = Square"},
        {"My Line", {}, "cutoff", "cutoff = 1.23 kHz"},
        {"{dir}/mine.mirzobaltek", {}, "cutoff", "cutoff = 1.23 kHz"},
        // A user preset file names only cutoff: the rest returns to its defaults.
        {"{dir}/mine.mirzobaltek", {}, "volume", "volume = -6.00 dB"},
        {"accent_pump", {"--set", "cutoff=800"}, "cutoff", "cutoff = 800 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        std::vector<std::string> args{"--module", "{module}", "--preset", c.preset};
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.push_back("--list-params");
        const RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(lineFor(r.out, c.key), c.line);
    }

    // The list: the thirty built-ins by key and name, then the user's preset with its file.
    const RunResult list = run({"--module", "{module}", "--list-presets"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> lines;
    std::istringstream in(list.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 31u) << list.out;
    EXPECT_EQ(lines[0].substr(0, 11), "accent_pump");
    EXPECT_NE(lines[0].find(" Accent Pump"), std::string::npos);
    EXPECT_EQ(lines[29].substr(0, 10), "wide_range");
    EXPECT_NE(lines[30].find("My Line ("), std::string::npos);
    EXPECT_NE(lines[30].find("Bass/My_Line.mirzobaltek)"), std::string::npos);

    // A built-in by key and by name is the same sound.
    for (const char* preset : {"classic_squelch", "Classic Squelch"})
        ASSERT_EQ(run({"--module", "{module}", "--preset", preset, "--notes", "C2:0:1", "--tail",
                       "0", "--out", std::string("{dir}/") + preset + ".wav"})
                      .exitCode,
                  0);
    const AudioRead byKey = readAudio(dir_ / "classic_squelch.wav");
    const AudioRead byName = readAudio(dir_ / "Classic Squelch.wav");
    ASSERT_TRUE(byKey.opened && byName.opened);
    EXPECT_GT(peakOf(byKey.samples), 1e-3f);
    EXPECT_EQ(byKey.samples, byName.samples);
}

// Tempo 60 then (ignored) 240 BPM in the first track; notes in the other two, one of them
// ended by a note-on of velocity 0 under running status, and a chunk of an unknown kind
// between the tracks. 96 ticks a beat.
std::vector<uint8_t> threeTrackSong() {
    std::vector<uint8_t> file =
        midiFile(1, 96,
                 {
                     {0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, // 1,000,000 us a beat
                      0x60, 0xff, 0x51, 0x03, 0x03, 0xd0, 0x90, // 250,000 at tick 96
                      0x00, 0xff, 0x2f, 0x00},
                     {0x00, 0x90, 36, 100,  // C2 at 0
                      0x60, 36, 0,          // ends at 96 (running status)
                      0x00, 43, 80,         // G2 at 96
                      0x60, 0x80, 43, 0x40, // ends at 192
                      0x00, 0xff, 0x2f, 0x00},
                     {0x81, 0x10, 0x91, 48, 127,  // C3 at 144, channel 2
                      0x81, 0x10, 0x81, 48, 0x00, // ends at 288
                      0x00, 0xff, 0x2f, 0x00},
                 });
    const std::vector<uint8_t> alien = {'X', 'F', 'I', 'H', 0, 0, 0, 2, 0xab, 0xcd};
    // Between the header and the first track.
    file.insert(file.begin() + 14, alien.begin(), alien.end());
    return file;
}

TEST_F(RenderToolTest, MidiFilePlaysItsNotesAtItsFirstTempo) {
    writeBytes(dir_ / "song.mid", threeTrackSong());
    // Three beats at 60 BPM; at 120 BPM when the command line says so.
    ASSERT_EQ(run({"--module", "{module}", "--midi", "{dir}/song.mid", "--tail", "0", "--out",
                   "{dir}/midi.wav"})
                  .exitCode,
              0);
    ASSERT_EQ(run({"--module", "{module}", "--midi", "{dir}/song.mid", "--tempo", "120", "--tail",
                   "0", "--out", "{dir}/fast.wav"})
                  .exitCode,
              0);
    // The same notes typed out.
    ASSERT_EQ(run({"--module", "{module}", "--notes", "36:0:1:100,43:1:1:80,48:1.5:1.5:127",
                   "--tempo", "60", "--tail", "0", "--out", "{dir}/typed.wav"})
                  .exitCode,
              0);
    const AudioRead midi = readAudio(dir_ / "midi.wav");
    const AudioRead fast = readAudio(dir_ / "fast.wav");
    const AudioRead typed = readAudio(dir_ / "typed.wav");
    EXPECT_EQ(midi.info.frames, 144000);
    EXPECT_EQ(fast.info.frames, 72000);
    EXPECT_GT(peakOf(midi.samples), 1e-3f);
    EXPECT_EQ(midi.samples, typed.samples);
}

TEST_F(RenderToolTest, NotesOutHoldsTheSequencersLineOnItsGrid) {
    const RunResult r =
        run({"--module", "{module}", "--mode", "Sequencer", "--tempo", "90", "--bars", "2",
             "--tail", "0", "--out", "{dir}/a.wav", "--notes-out", "{dir}/line.mid"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::string bytes = slurp(dir_ / "line.mid");
    mirzobaltek::MidiRead read;
    std::string error;
    ASSERT_TRUE(mirzobaltek::parseMidiFile(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size(), read, error))
        << error;
    EXPECT_EQ(read.division, 960);
    ASSERT_FALSE(read.notes.empty());
    EXPECT_NE(r.out.find("wrote '" + expand("{dir}") +
                         "/line.mid': " + std::to_string(read.notes.size()) + " notes"),
              std::string::npos)
        << r.out;
    // Sixteenths are 240 ticks at any tempo; two bars are 7680.
    for (const mirzobaltek::MidiNote& n : read.notes) {
        EXPECT_EQ(n.start % 240, 0) << n.start;
        EXPECT_LT(n.start, 7680);
        EXPECT_GT(n.end, n.start);
    }

    // The file plays back through the tool itself.
    EXPECT_EQ(run({"--module", "{module}", "--midi", "{dir}/line.mid", "--tail", "0", "--out",
                   "{dir}/again.wav"})
                  .exitCode,
              0);
}

TEST_F(RenderToolTest, OutputFormatFollowsTheExtension) {
    const std::vector<std::string> line = {"--module", "{module}", "--mode", "Sequencer",
                                           "--bars",   "1",        "--tail", "0"};
    const struct {
        const char* file;
        const char* bits;
        int format;
        float tolerance; // against the float file; negative: lossy, compare only the level
    } cases[] = {
        {"a.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
        {"b.WAV", "32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
        {"c.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2.0f / 8388608.0f},
        {"d.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0f / 32768.0f},
        {"e.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2.0f / 8388608.0f},
        {"f.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.0f / 32768.0f},
        {"g.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1.0f},
    };
    AudioRead reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = line;
        args.insert(args.end(), {"--out", std::string("{dir}/") + c.file});
        if (*c.bits) args.insert(args.end(), {"--bits", c.bits});
        const RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const AudioRead a = readAudio(dir_ / c.file);
        ASSERT_TRUE(a.opened);
        EXPECT_EQ(a.info.format, c.format);
        EXPECT_EQ(a.info.channels, 2);
        EXPECT_EQ(a.info.samplerate, 48000);
        if (reference.samples.empty()) reference = a;
        if (c.tolerance < 0.0f) {
            EXPECT_NEAR(peakOf(a.samples), peakOf(reference.samples), 0.1f);
            continue;
        }
        EXPECT_EQ(a.info.frames, 96000);
        ASSERT_EQ(a.samples.size(), reference.samples.size());
        float worst = 0.0f;
        for (size_t i = 0; i < a.samples.size(); ++i)
            worst = std::max(worst, std::fabs(a.samples[i] - reference.samples[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(RenderToolTest, AutomaticTailEndsOneQuietSecondAfterTheLastLoudSample) {
    // Half a second of note at 8 kHz; the default tail.
    const RunResult r = run({"--module", "{module}", "--rate", "8000", "--notes", "C2:0:1", "--set",
                             "amp_decay=300 ms", "--out", "{dir}/a.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const AudioRead a = readAudio(dir_ / "a.wav");
    ASSERT_TRUE(a.opened);
    const float quiet = std::pow(10.0f, -90.0f / 20.0f);
    int64_t lastLoud = -1;
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (std::fabs(a.samples[i]) >= quiet) lastLoud = static_cast<int64_t>(i / 2);
    ASSERT_GE(lastLoud, 0);
    EXPECT_EQ(a.info.frames, std::max<int64_t>(4000, lastLoud + 1) + 8000);
    EXPECT_LT(a.info.frames, 4000 + 60 * 8000);
}

TEST_F(RenderToolTest, FailedWriteLeavesTheFileAlreadyThereUntouched) {
    writeText(dir_ / "a.wav", "keep me");
    // Four bars of float samples are some 3 MB; the file may grow to 64 kB.
    const std::vector<std::string> args = {"--module", "{module}",    "--mode", "Sequencer",
                                           "--out",    "{dir}/a.wav", "--tail", "0"};
    const RunResult failed = run(args, {.fileSizeLimit = 64 * 1024});
    ASSERT_TRUE(failed.exited);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(
        firstLine(failed.err).find(expand("mirzobaltek-render: cannot write '{dir}/a.wav': ")), 0u)
        << failed.err;
    EXPECT_EQ(slurp(dir_ / "a.wav"), "keep me");
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"a.wav"});

    // Without the limit the new render takes its place.
    ASSERT_EQ(run(args).exitCode, 0);
    EXPECT_EQ(readAudio(dir_ / "a.wav").info.frames, 384000);
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"a.wav"});

    // Through a symbolic link the file it points to is replaced, and the link stays.
    fs::create_symlink("a.wav", dir_ / "link.wav");
    ASSERT_EQ(
        run({"--module", "{module}", "--notes", "C2:0:1", "--tail", "0", "--out", "{dir}/link.wav"})
            .exitCode,
        0);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
    EXPECT_EQ(readAudio(dir_ / "a.wav").info.frames, 24000);
}

TEST_F(RenderToolTest, ProgressShowsOnATerminalForLongRendersOnly) {
    // Eight seconds of sound: past the five seconds after which progress shows.
    const RunResult longRender = run({"--module", "{module}", "--mode", "Sequencer", "--bars", "4",
                                      "--tail", "0", "--out", "{dir}/a.wav"},
                                     {.errToTerminal = true});
    ASSERT_EQ(longRender.exitCode, 0);
    EXPECT_NE(longRender.err.find("\rmirzobaltek-render: rendered 5 s of 8 s"), std::string::npos)
        << longRender.err;
    // The line is wiped when the render ends.
    EXPECT_TRUE(longRender.err.ends_with("\r\033[K")) << longRender.err;

    const RunResult shortRender = run({"--module", "{module}", "--mode", "Sequencer", "--bars", "2",
                                       "--tail", "0", "--out", "{dir}/a.wav"},
                                      {.errToTerminal = true});
    ASSERT_EQ(shortRender.exitCode, 0);
    EXPECT_EQ(shortRender.err, "");
}

} // namespace

#endif // MB_RENDER_PATH
