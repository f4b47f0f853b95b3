// The render tool's command line as a user meets it: what each command line answers (exit
// status, first line, warnings, files left behind), how long the files it writes are, and how
// parameter texts and presets reach the plug-in.

#include "render_tool_rig.h"

#ifdef MB_RENDER_PATH

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace rendertest;

// Files the command-line cases read; made before the cases run.
void writeFixtures(const fs::path& dir) {
    // A text file with a .mid name, for the "not a MIDI file" case.
    writeText(dir / "text.mid", "not a MIDI file at all\n");
    // A folder named like an output file; it counts among the fixtures every case compares
    // against.
    fs::create_directory(dir / "folder.wav");
    // Format 2, SMPTE timing, and a file with nothing but its tempo.
    writeBytes(dir / "format2.mid", midiFile(2, 96, {{0x00, 0xff, 0x2f, 0x00}}));
    // A division with its top bit set, which the MIDI file standard reads as SMPTE timing rather
    // than ticks per beat.
    writeBytes(dir / "smpte.mid", midiFile(0, 0xe728, {{0x00, 0xff, 0x2f, 0x00}}));
    // A single track holding a tempo meta event and end-of-track but no note events.
    writeBytes(
        dir / "tempo-only.mid",
        midiFile(0, 96, {{0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x2f, 0x00}}));
}

// One command line and everything it must answer; placeholders in firstLine are expanded before
// matching.
struct CommandCase {
    const char* what;
    std::vector<std::string> args;
    // 0 for success, 2 for a mistake on the command line, 1 for a failure while loading, reading
    // or writing.
    int exitCode;
    // Inside the first line: of standard output on success, of standard error otherwise.
    const char* firstLine;
    const char* written; // the file the run leaves in the test folder, "" for none
    const char* warning; // inside standard error on success; "" for an empty standard error
};

// Every case runs with --module {module} put in front of its own arguments, in the same folder,
// which is returned to the fixtures after each case.
TEST_F(RenderToolTest, EachCommandLineAnswersWithItsExitStatusFirstLineAndFile) {
    writeFixtures(dir_);
    // Snapshot of the fixture names taken before any case runs, the base every case's leftover
    // check starts from.
    const std::vector<std::string> fixtures = filesInDir();
    // The drone case's length: 0.5 s of note is 4000 frames at 8 kHz and the 60 s cap adds 480000,
    // giving 484000.
    const CommandCase cases[] = {
        // Successes, with the warnings a silent or cut render earns.
        {"help", {"--help"}, 0, "Usage: mirzobaltek-render --out FILE [options]", "", ""},
        {"a bar of the sequencer",
         {"--mode", "Sequencer", "--bars", "1", "--tail", "0", "--out", "{dir}/a.wav"},
         0,
         "wrote '{dir}/a.wav': 96000 frames",
         "a.wav",
         ""},
        {"a FLAC file",
         {"--mode", "Sequencer", "--bars", "1", "--tail", "0", "--out", "{dir}/a.flac"},
         0,
         "wrote '{dir}/a.flac': 96000 frames (2.000 s at 48000 Hz, stereo 24-bit FLAC)",
         "a.flac",
         ""},
        {"an empty pattern",
         {"--mode", "Sequencer", "--set", "pattern=2", "--bars", "1", "--tail", "0", "--out",
          "{dir}/a.wav"},
         0,
         "wrote '{dir}/a.wav'",
         "a.wav",
         "the sequencer played no notes: pattern 2 has none to play"},
        {"the sequencer with no bars",
         {"--mode", "Sequencer", "--bars", "0", "--tail", "0.1", "--out", "{dir}/a.wav"},
         0,
         "wrote '{dir}/a.wav': 4800 frames",
         "a.wav",
         "--bars is 0, so the render is silent"},
        {"MIDI mode and nothing to play",
         {"--bars", "1", "--tail", "0", "--out", "{dir}/a.wav"},
         0,
         "wrote '{dir}/a.wav'",
         "a.wav",
         "MIDI mode and no --notes or --midi"},
        // Half a second of note, then the automatic tail's 60 s cap, at 8 kHz.
        {"a drone at 110 % feedback",
         {"--rate", "8000", "--notes", "C2:0:1", "--set", "delay_on=On", "--set",
          "delay_feedback=110", "--out", "{dir}/a.wav"},
         0,
         "wrote '{dir}/a.wav': 484000 frames",
         "a.wav",
         "so its echoes never die away; the tail was cut at 60 s"},
        {"parameter list", {"--list-params"}, 0, "waveform = Sawtooth", "", ""},
        {"preset list", {"--list-presets"}, 0, "accent_pump", "", ""},

        // Mistakes on the command line: exit status 2, before anything is written.
        {"unknown option",
         {"--out", "{dir}/a.wav", "--speed", "2"},
         2,
         "unknown option '--speed'",
         "",
         ""},
        {"option without its value",
         {"--out", "{dir}/a.wav", "--rate"},
         2,
         "'--rate' needs a value",
         "",
         ""},
        {"no output", {"--module", "{module}"}, 2, "no output file", "", ""},
        {"rate of zero",
         {"--out", "{dir}/a.wav", "--rate", "0"},
         2,
         "bad value '0' for --rate",
         "",
         ""},
        {"negative block", {"--out", "{dir}/a.wav", "--block", "-3"}, 2, "for --block", "", ""},
        {"tempo not a number",
         {"--out", "{dir}/a.wav", "--tempo", "nan"},
         2,
         "for --tempo",
         "",
         ""},
        {"huge bar count",
         {"--out", "{dir}/a.wav", "--bars", "99999999999"},
         2,
         "for --bars",
         "",
         ""},
        {"tail neither auto nor seconds",
         {"--out", "{dir}/a.wav", "--tail", "forever"},
         2,
         "bad value 'forever' for --tail",
         "",
         ""},
        {"set without =",
         {"--out", "{dir}/a.wav", "--set", "cutoff"},
         2,
         "expected key=value",
         "",
         ""},
        {"note with a bad start",
         {"--out", "{dir}/a.wav", "--notes", "60:x:1"},
         2,
         "bad note '60:x:1'",
         "",
         ""},
        {"note key out of range",
         {"--out", "{dir}/a.wav", "--notes", "128:0:1"},
         2,
         "bad note",
         "",
         ""},
        {"note of no length",
         {"--out", "{dir}/a.wav", "--notes", "C2:0:0:100"},
         2,
         "bad note",
         "",
         ""},
        {"empty note list", {"--out", "{dir}/a.wav", "--notes", ","}, 2, "no notes", "", ""},
        {"unknown output extension",
         {"--out", "{dir}/a.mp3"},
         2,
         "cannot tell the format of '{dir}/a.mp3' from its extension: use .wav, .flac or .ogg",
         "",
         ""},
        {"no extension at all", {"--out", "{dir}/a"}, 2, "cannot tell the format", "", ""},
        {"float FLAC",
         {"--out", "{dir}/a.flac", "--bits", "32f"},
         2,
         "bad value '32f' for --bits: .flac files hold 16 or 24 bits",
         "",
         ""},
        {"bits for Vorbis",
         {"--out", "{dir}/a.ogg", "--bits", "16"},
         2,
         "--bits does not apply to .ogg files",
         "",
         ""},
        {"8-bit WAV", {"--out", "{dir}/a.wav", "--bits", "8"}, 2, "16, 24 or 32f", "", ""},
        {"unknown parameter key",
         {"--set", "xyz=1", "--out", "{dir}/a.wav"},
         2,
         "unknown parameter 'xyz' (nearest: ",
         "",
         ""},
        {"parameter keys are case-sensitive",
         {"--set", "Cutoff=800", "--out", "{dir}/a.wav"},
         2,
         "unknown parameter 'Cutoff' (nearest: cutoff, tone or tuning; --list-params shows "
         "them all)",
         "",
         ""},
        {"the unknown key points to the list",
         {"--set", "resonanse=0.5", "--out", "{dir}/a.wav"},
         2,
         "(nearest: resonance, ",
         "",
         ""},
        {"unparseable value",
         {"--set", "cutoff=abc", "--out", "{dir}/a.wav"},
         2,
         "cannot parse 'abc' for cutoff (range: 30.0 Hz .. 5.00 kHz)",
         "",
         ""},
        {"unknown mode",
         {"--mode", "Arpeggio", "--out", "{dir}/a.wav"},
         2,
         "cannot parse 'Arpeggio' for mode (choices: MIDI, Sequencer, Live)",
         "",
         ""},
        {"unknown preset",
         {"--preset", "acid_pmup", "--out", "{dir}/a.wav"},
         2,
         "unknown preset 'acid_pmup' (nearest: accent_pump, dig_in or screamer; "
         "--list-presets shows them all)",
         "",
         ""},

        // Failures while loading, reading or writing: exit status 1, nothing written.
        {"missing module",
         {"--module", "{dir}/missing.clap", "--out", "{dir}/a.wav"},
         1,
         "cannot load module '{dir}/missing.clap': ",
         "",
         ""},
        {"library without clap_entry",
         {"--module", "{nolib}", "--out", "{dir}/a.wav"},
         1,
         "no clap_entry in '{nolib}'",
         "",
         ""},
        {"missing preset file",
         {"--preset", "{dir}/missing.mirzobaltek", "--out", "{dir}/a.wav"},
         1,
         "cannot load preset '{dir}/missing.mirzobaltek'",
         "",
         ""},
        {"unwritable output",
         {"--out", "{dir}/no/such/folder/a.wav"},
         1,
         "cannot write '{dir}/no/such/folder/a.wav': ",
         "",
         ""},
        {"unwritable note output",
         {"--bars", "1", "--out", "{dir}/a.wav", "--notes-out", "{dir}/no/such/n.mid"},
         1,
         "cannot write '{dir}/no/such/n.mid': ",
         "",
         ""},
        {"missing MIDI file",
         {"--midi", "{dir}/missing.mid", "--out", "{dir}/a.wav"},
         1,
         "cannot read '{dir}/missing.mid': ",
         "",
         ""},
        {"not a MIDI file",
         {"--midi", "{dir}/text.mid", "--out", "{dir}/a.wav"},
         1,
         "cannot play '{dir}/text.mid': not a MIDI file",
         "",
         ""},
        {"format 2",
         {"--midi", "{dir}/format2.mid", "--out", "{dir}/a.wav"},
         1,
         "only format 0 and 1",
         "",
         ""},
        {"SMPTE timing",
         {"--midi", "{dir}/smpte.mid", "--out", "{dir}/a.wav"},
         1,
         "timed in SMPTE frames",
         "",
         ""},
        {"MIDI file without notes",
         {"--midi", "{dir}/tempo-only.mid", "--out", "{dir}/a.wav"},
         1,
         "the file has no notes in it",
         "",
         ""},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--module", "{module}"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        // ASSERT stops the whole loop, since a crashed tool leaves nothing the remaining checks
        // could judge.
        ASSERT_TRUE(r.exited) << "the tool crashed";
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0) {
            // Only the first line of standard output is searched, and as a substring, so a case
            // may name just part of it.
            EXPECT_NE(firstLine(r.out).find(expand(c.firstLine)), std::string::npos) << r.out;
            // Warnings are searched in all of standard error and without placeholder expansion; a
            // case without a warning demands an empty standard error.
            if (*c.warning)
                EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
            else
                EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(firstLine(r.err).find(expand(c.firstLine)), std::string::npos) << r.err;
            // A failure must print exactly one line: one newline in all of standard error.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            // A failing run must print nothing to standard output.
            EXPECT_EQ(r.out, "");
        }
        // Nothing else stays behind: no half-written or temporary file.
        std::vector<std::string> expected = fixtures;
        // The written file, if any, is the only name allowed besides the fixtures; any other name
        // is a leftover temporary or half-written file.
        if (*c.written) expected.push_back(c.written);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesInDir(), expected);
        // Removed so the next case starts from the fixtures alone.
        if (*c.written) fs::remove(dir_ / c.written);
    }
}

// A run whose output length is known in advance; every case writes to {dir}/a.wav.
struct LengthCase {
    const char* what;
    std::vector<std::string> args;
    int sampleRate;
    // E.g. 4 bars of 4 beats at 120 BPM are 8 s, 384000 frames at 48 kHz, plus a 1 s tail of
    // 48000, giving 432000.
    sf_count_t frames; // worked out by hand from tempo, bars, notes and tail
};

TEST_F(RenderToolTest, WritesStereoFilesOfTheExactLength) {
    // With bars given, the length is at least the bars: 2 bars of 4 beats at the tempo the
    // host-notes cases imply, 120 BPM, are 4 s or 192000 frames, though the note ends after 0.5 s.
    // Zero bars and zero tail give a file of 0 frames.
    const LengthCase cases[] = {
        // 16 beats at 120 BPM are 8 s, plus a second of tail.
        {"the set-up demo",
         {"--mode", "Sequencer", "--tempo", "120", "--bars", "4", "--tail", "1"},
         48000,
         432000},
        // 4 beats at 130 BPM are 1.846153 s = 81415.38 frames, plus 22050.
        {"odd rate, tempo and block",
         {"--mode", "sequencer", "--rate", "44100", "--block", "333", "--tempo", "130", "--bars",
          "1", "--tail", "0.5"},
         44100,
         103465},
        // The last note ends at beat 3.5 (1.75 s), plus 0.25 s.
        {"host notes",
         {"--notes", "36:0:1:100, C3:1:2.5:0.9", "--tail", "0.25", "--block", "64"},
         48000,
         96000},
        // Bars given: at least that long, though the notes end sooner.
        {"host notes within two bars",
         {"--notes", "36:0:1", "--bars", "2", "--tail", "0"},
         48000,
         192000},
        // One frame per process call: 2 s at 8 kHz.
        {"blocks of one frame",
         {"--mode", "Live", "--rate", "8000", "--block", "1", "--bars", "1", "--tail", "0"},
         8000,
         16000},
        {"nothing to play", {"--bars", "0", "--tail", "0"}, 48000, 0},
    };
    // The lowercase "sequencer" in one case also exercises case-insensitive mode values, which
    // --set keys do not have.
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--module", "{module}", "--out", "{dir}/a.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The frame count the tool reports on standard output must match what the file holds.
        EXPECT_NE(r.out.find(std::to_string(c.frames) + " frames"), std::string::npos) << r.out;

        const AudioRead a = readAudio(dir_ / "a.wav");
        ASSERT_TRUE(a.opened);
        EXPECT_EQ(a.info.frames, c.frames);
        EXPECT_EQ(a.info.samplerate, c.sampleRate);
        EXPECT_EQ(a.info.channels, 2);
        // No --bits and a .wav name give 32-bit float WAV.
        EXPECT_EQ(a.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Removed so each case's file is freshly written.
        fs::remove(dir_ / "a.wav");
    }
}

// The line of --list-params for key, its column padding reduced to two blanks.
std::string settingLine(const std::string& listing, const std::string& key) {
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + " = ", 0) != 0) continue;
        std::string squeezed;
        for (const char c : line)
            if (c != ' ' || !squeezed.ends_with("  ")) squeezed += c;
        return squeezed;
    }
    return "";
}

// Values given with units pass through the plug-in's own text parsing, and the listing shows them
// in its own formatting, e.g. "35 %" comes back as "35.0 %" and "1.2 s" as "1.20 s".
TEST_F(RenderToolTest, ParameterTextsGoThroughThePlugin) {
    const RunResult r =
        run({"--module", "{module}", "--set", "cutoff=800 Hz", "--set", "resonance=35 %", "--set",
             "waveform=Square", "--set", "decay=1.2 s", "--mode", "sequencer", "--list-params"});
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each line: the setting, then the range or menu in the plug-in's own texts.
    const std::pair<const char*, const char*> lines[] = {
        {"cutoff", "cutoff = 800 Hz  range: 30.0 Hz .. 5.00 kHz"},
        {"resonance", "resonance = 35.0 %  range: 0.0 % .. 100.0 %"},
        {"waveform", "waveform = Square  choices: Sawtooth, Square"},
        {"decay", "decay = 1.20 s  range: 30.0 ms .. 3.00 s"},
        {"mode", "mode = Sequencer  choices: MIDI, Sequencer, Live"},
        {"seq_steps", "seq_steps = 16  range: 1 .. 128"},
    };
    for (const auto& [key, expected] : lines)
        EXPECT_EQ(settingLine(r.out, key), expected) << r.out;

    // The same texts are then used in a real render, which must succeed and write the file.
    const RunResult render =
        run({"--module", "{module}", "--set", "cutoff=800 Hz", "--set", "resonance=35 %", "--set",
             "waveform=Square", "--bars", "1", "--tail", "0", "--out", "{dir}/a.wav"});
    ASSERT_TRUE(render.exited);
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_TRUE(fs::exists(dir_ / "a.wav"));
}

// With no --module the tool must find the module by itself; zero bars and a 0.01 s tail at the
// default 48 kHz give 480 frames.
TEST_F(RenderToolTest, FindsTheModuleOfItsOwnBuildWithoutModuleOption) {
    const RunResult r = run({"--bars", "0", "--tail", "0.01", "--out", "{dir}/a.wav"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readAudio(dir_ / "a.wav").info.frames, 480);
}

// --notes alone leaves mode at MIDI; a mode set explicitly with --set is kept even with notes
// given.
TEST_F(RenderToolTest, NotesSelectMidiModeUnlessAModeIsGiven) {
    const RunResult midi = run({"--module", "{module}", "--notes", "36:0:1", "--list-params"});
    ASSERT_EQ(midi.exitCode, 0) << midi.err;
    EXPECT_NE(settingLine(midi.out, "mode").find("mode = MIDI "), std::string::npos);

    const RunResult seq = run(
        {"--module", "{module}", "--set", "mode=Sequencer", "--notes", "38:0:1", "--list-params"});
    ASSERT_EQ(seq.exitCode, 0) << seq.err;
    EXPECT_NE(settingLine(seq.out, "mode").find("mode = Sequencer "), std::string::npos);
}

// Needs the voice and the sequencer to be in the module.
TEST_F(RenderToolTest, DemoAndHostNotesAreNotSilent) {
    // One sequencer render and one of two host notes; each must exceed a peak of 1e-3 and hold
    // only finite samples.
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
        const AudioRead a = readAudio(dir_ / "a.wav");
        ASSERT_TRUE(a.opened);
        EXPECT_GT(peakOf(a.samples), 1e-3f);
        // Not a number or infinity anywhere in either channel fails the case.
        EXPECT_TRUE(std::all_of(a.samples.begin(), a.samples.end(),
                                [](float s) { return std::isfinite(s); }));
        fs::remove(dir_ / "a.wav");
    }
}

} // namespace

#endif // MB_RENDER_PATH
