// Runs the built mirzobaltek-render as a user would and checks what it leaves behind: the WAV
// file it writes (read back with libsndfile), its exit status and its one-line messages.

#ifdef MB_RENDER_PATH

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
    bool exited = false; // false when the tool died on a signal
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct WavInfo {
    bool opened = false;
    SF_INFO info{};
    std::vector<float> samples; // interleaved
};

WavInfo readWav(const fs::path& p) {
    WavInfo w;
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &w.info);
    if (!f) return w;
    w.opened = true;
    w.samples.resize(static_cast<size_t>(w.info.frames) * static_cast<size_t>(w.info.channels));
    sf_readf_float(f, w.samples.data(), w.info.frames);
    sf_close(f);
    return w;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

// A shared library that certainly exists and certainly has no clap_entry: libsndfile itself.
std::string libraryWithoutEntry() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&sf_version_string), &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mb-render-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Replaces {dir}, {module} and {nolib} in each argument.
    std::string expand(std::string s) const {
        const std::pair<std::string, std::string> vars[] = {{"{dir}", dir_.string()},
                                                            {"{module}", MB_MODULE_PATH},
                                                            {"{nolib}", libraryWithoutEntry()}};
        for (const auto& [name, value] : vars)
            for (size_t at; (at = s.find(name)) != std::string::npos;)
                s.replace(at, name.size(), value);
        return s;
    }

    RunResult run(const std::vector<std::string>& args) const {
        std::vector<std::string> argStrings{MB_RENDER_PATH};
        for (const std::string& a : args)
            argStrings.push_back(expand(a));
        std::vector<char*> argv;
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const fs::path outFile = dir_ / "stdout.txt";
        const fs::path errFile = dir_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        RunResult r;
        const int rc = posix_spawn(&pid, MB_RENDER_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return r;
        int status = 0;
        waitpid(pid, &status, 0);
        r.exited = WIFEXITED(status);
        r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
        r.out = slurp(outFile);
        r.err = slurp(errFile);
        fs::remove(outFile);
        fs::remove(errFile);
        return r;
    }

    fs::path dir_;
};

struct ErrorCase {
    const char* what;
    std::vector<std::string> args;
    const char* message; // expected inside the one line on stderr, after expansion
};

TEST_F(RenderToolTest, EveryFailureIsOneLineAndANonZeroExit) {
    const ErrorCase cases[] = {
        {"missing module",
         {"--module", "{dir}/missing.clap", "--out", "{dir}/a.wav"},
         "cannot load module '{dir}/missing.clap': "},
        {"library without clap_entry",
         {"--module", "{nolib}", "--out", "{dir}/a.wav"},
         "no clap_entry in '{nolib}'"},
        {"unknown parameter key",
         {"--module", "{module}", "--set", "xyz=1", "--out", "{dir}/a.wav"},
         "unknown parameter 'xyz'"},
        {"parameter keys are case-sensitive",
         {"--module", "{module}", "--set", "Cutoff=800", "--out", "{dir}/a.wav"},
         "unknown parameter 'Cutoff'"},
        {"unparseable value",
         {"--module", "{module}", "--set", "cutoff=abc", "--out", "{dir}/a.wav"},
         "cannot parse 'abc' for cutoff"},
        {"unknown mode",
         {"--module", "{module}", "--mode", "Arpeggio", "--out", "{dir}/a.wav"},
         "cannot parse 'Arpeggio' for mode"},
        {"missing preset",
         {"--module", "{module}", "--preset", "{dir}/missing.mirzobaltek", "--out", "{dir}/a.wav"},
         "cannot load preset"},
        {"unwritable output",
         {"--module", "{module}", "--out", "{dir}/no/such/folder/a.wav"},
         "cannot write '{dir}/no/such/folder/a.wav': "},
        {"no output", {"--module", "{module}"}, "no output file"},
        {"unknown option", {"--out", "{dir}/a.wav", "--speed", "2"}, "unknown option '--speed'"},
        {"option without its value", {"--out", "{dir}/a.wav", "--rate"}, "'--rate' needs a value"},
        {"rate of zero", {"--out", "{dir}/a.wav", "--rate", "0"}, "bad value '0' for --rate"},
        {"negative block", {"--out", "{dir}/a.wav", "--block", "-3"}, "for --block"},
        {"tempo not a number", {"--out", "{dir}/a.wav", "--tempo", "nan"}, "for --tempo"},
        {"huge bar count", {"--out", "{dir}/a.wav", "--bars", "99999999999"}, "for --bars"},
        {"set without =", {"--out", "{dir}/a.wav", "--set", "cutoff"}, "expected key=value"},
        {"note with a bad start",
         {"--out", "{dir}/a.wav", "--notes", "60:x:1"},
         "bad note '60:x:1'"},
        {"note key out of range", {"--out", "{dir}/a.wav", "--notes", "128:0:1"}, "bad note"},
        {"note of no length", {"--out", "{dir}/a.wav", "--notes", "C2:0:0:100"}, "bad note"},
        {"empty note list", {"--out", "{dir}/a.wav", "--notes", ","}, "no notes"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.args);
        ASSERT_TRUE(r.exited) << "the tool crashed";
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(expand(c.message)), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_FALSE(fs::exists(dir_ / "a.wav"));
    }
}

struct RenderCase {
    const char* what;
    std::vector<std::string> args;
    int sampleRate;
    sf_count_t frames; // worked out by hand from tempo, bars, notes and tail
};

TEST_F(RenderToolTest, WritesStereoFloatWavOfTheExactLength) {
    const RenderCase cases[] = {
        // 16 beats at 120 BPM are 8 s, plus the default second of tail.
        {"the set-up demo",
         {"--mode", "Sequencer", "--tempo", "120", "--bars", "4"},
         48000,
         432000},
        // 4 beats at 130 BPM are 1.846153 s = 81415.38 frames, plus 22050.
        {"odd rate, tempo and block",
         {"--mode", "sequencer", "--rate", "44100", "--block", "333", "--tempo", "130", "--bars",
          "1", "--tail", "0.5"},
         44100,
         103465},
        // The last note ends at beat 3.5 (1.75 s) with no bars asked for, plus 0.25 s.
        {"host notes",
         {"--notes", "36:0:1:100, C3:1:2.5:0.9", "--bars", "0", "--tail", "0.25", "--block", "64"},
         48000,
         96000},
        // One frame per process call: 2 s at 8 kHz.
        {"blocks of one frame",
         {"--mode", "Live", "--rate", "8000", "--block", "1", "--bars", "1", "--tail", "0"},
         8000,
         16000},
        {"nothing to play", {"--bars", "0", "--tail", "0"}, 48000, 0},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--module", "{module}", "--out", "{dir}/a.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(std::to_string(c.frames) + " frames"), std::string::npos) << r.out;

        const WavInfo w = readWav(dir_ / "a.wav");
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.info.frames, c.frames);
        EXPECT_EQ(w.info.samplerate, c.sampleRate);
        EXPECT_EQ(w.info.channels, 2);
        EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        fs::remove(dir_ / "a.wav");
    }
}

TEST_F(RenderToolTest, ParameterTextsGoThroughThePlugin) {
    const RunResult r =
        run({"--module", "{module}", "--set", "cutoff=800 Hz", "--set", "resonance=35 %", "--set",
             "waveform=Square", "--set", "decay=1.2 s", "--mode", "sequencer", "--list-params"});
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line : {"cutoff = 800 Hz\n", "resonance = 35.0 %\n", "waveform = Square\n",
                             "decay = 1.20 s\n", "mode = Sequencer\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in:\n" << r.out;

    const RunResult render =
        run({"--module", "{module}", "--set", "cutoff=800 Hz", "--set", "resonance=35 %", "--set",
             "waveform=Square", "--bars", "1", "--tail", "0", "--out", "{dir}/a.wav"});
    ASSERT_TRUE(render.exited);
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_TRUE(fs::exists(dir_ / "a.wav"));
}

TEST_F(RenderToolTest, FindsTheModuleOfItsOwnBuildWithoutModuleOption) {
    const RunResult r = run({"--bars", "0", "--tail", "0.01", "--out", "{dir}/a.wav"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWav(dir_ / "a.wav").info.frames, 480);
}

TEST_F(RenderToolTest, NotesSelectMidiModeUnlessAModeIsGiven) {
    const RunResult midi = run({"--module", "{module}", "--notes", "36:0:1", "--list-params"});
    ASSERT_EQ(midi.exitCode, 0) << midi.err;
    EXPECT_NE(midi.out.find("mode = MIDI\n"), std::string::npos);

    const RunResult seq = run(
        {"--module", "{module}", "--set", "mode=Sequencer", "--notes", "38:0:1", "--list-params"});
    ASSERT_EQ(seq.exitCode, 0) << seq.err;
    EXPECT_NE(seq.out.find("mode = Sequencer\n"), std::string::npos);
}

// Needs the voice and the sequencer to be in the module.
TEST_F(RenderToolTest, DemoAndHostNotesAreNotSilent) {
    const std::vector<std::string> cases[] = {
        {"--mode", "Sequencer", "--tempo", "120", "--bars", "1"},
        {"--notes", "36:0:0.5:127,48:1:0.5:60", "--bars", "1"},
    };
    for (const auto& extra : cases) {
        std::vector<std::string> args{"--module", "{module}", "--out", "{dir}/a.wav"};
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(args.back());
        const RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const WavInfo w = readWav(dir_ / "a.wav");
        ASSERT_TRUE(w.opened);
        EXPECT_GT(peakOf(w.samples), 1e-3f);
        EXPECT_TRUE(std::all_of(w.samples.begin(), w.samples.end(),
                                [](float s) { return std::isfinite(s); }));
        fs::remove(dir_ / "a.wav");
    }
}

} // namespace

#endif // MB_RENDER_PATH
