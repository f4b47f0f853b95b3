// mirzobaltek-render: renders MirzoBaltek offline through its CLAP entry, as a host would.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio_file.h"
#include "midi_reader.h"
#include "midi_writer.h"
#include "options.h"
#include "param_settings.h"
#include "params/param_table.h"
#include "plugin_host.h"
#include "preset_finder.h"
#include "problem.h"
#include "render_loop.h"

namespace {

using namespace mirzobaltek::render;

// The exit code defaults to kExitFailure; callers pass kExitUsage for bad arguments.
int fail(const std::string& message, int code = kExitFailure) {
    std::fprintf(stderr, "mirzobaltek-render: %s\n", message.c_str());
    return code;
}

// The Problem carries both the message and its own exit code.
int fail(const Problem& problem) {
    return fail(problem.message, problem.exitCode);
}

void warn(const std::string& message) {
    std::fprintf(stderr, "mirzobaltek-render: warning: %s\n", message.c_str());
}

// The module of this build first, then the per-user CLAP folder.
bool findModule(std::string& path, std::string& error) {
    // Checked in order: the build's default path when the macro is defined, then HOME's .clap
    // folder. The first that exists wins.
    std::vector<std::string> candidates;
#ifdef MB_DEFAULT_MODULE_PATH
    candidates.push_back(MB_DEFAULT_MODULE_PATH);
#endif
    // An unset or empty HOME adds no candidate.
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(std::string(home) + "/.clap/MirzoBaltek.clap");
    std::string tried;
    for (const std::string& c : candidates) {
        if (access(c.c_str(), F_OK) == 0) {
            path = c;
            return true;
        }
        // Builds the quoted list for the error. For example, two misses read 'a', 'b'.
        tried += (tried.empty() ? "'" : ", '") + c + "'";
    }
    // With no macro and no HOME, the message says it tried nothing.
    error = "cannot find MirzoBaltek.clap (tried " + (tried.empty() ? "nothing" : tried) +
            "); give --module PATH";
    return false;
}

// The notes of --midi join those of --notes; the file's tempo counts unless --tempo was given.
bool addMidiFile(RenderOptions& opts, std::string& error) {
    MidiFileNotes file;
    if (!readMidiNotes(opts.midiPath, file, error)) return false;
    // File notes are appended after any --notes notes, so both play.
    opts.notes.insert(opts.notes.end(), file.notes.begin(), file.notes.end());
    // The file's tempo is clamped into the allowed range. A file without a tempo, which parses as
    // 0, keeps the current opts.tempo.
    if (!opts.tempoGiven && file.tempo > 0.0)
        opts.tempo = std::clamp(file.tempo, kMinTempo, kMaxTempo);
    return true;
}

std::string decibels(double x) {
    // Written as !(x > 0) so that 0, negatives and NaN all print as -inf.
    if (!(x > 0.0)) return "-inf dBFS";
    char buf[32];
    // For example, a peak of 0.5 gives 20 * log10(0.5) ≈ -6.0 dBFS.
    std::snprintf(buf, sizeof buf, "%.1f dBFS", 20.0 * std::log10(x));
    return buf;
}

// What a listener would miss: a render that cannot have any notes in it, or a tail cut short.
void warnAfterRender(const PluginHost& host, const RenderPlan& plan, const RenderOutcome& outcome,
                     const std::vector<SentNote>& sent, bool midiWithoutNotes) {
    // Sequencer means any mode other than Midi. A missing mode value reads as 0.
    const bool sequencer = wholeValue(host, mirzobaltek::kParamMode, 0) !=
                           static_cast<long>(mirzobaltek::PlayMode::Midi);
    if (midiWithoutNotes && !sequencer)
        warn("MIDI mode and no --notes or --midi, so nothing was played; try --mode Sequencer");
    if (sequencer && plan.playFrames == 0)
        warn("the sequencer plays only while the transport runs and --bars is 0, so the render "
             "is silent");
    const bool anyNote =
        std::any_of(sent.begin(), sent.end(), [](const SentNote& n) { return n.on; });
    // Only a note-on in the plug-in's note output counts as a played note.
    if (sequencer && plan.playFrames > 0 && !anyNote)
        warn("the sequencer played no notes: pattern " +
             std::to_string(wholeValue(host, mirzobaltek::kParamPattern, 1)) +
             " has none to play, so the render is silent");
    if (outcome.tailCut) {
        double feedback = 0.0;
        // The tail counts as a drone when the host reports an endless tail, or when the delay is
        // on with feedback at 100 or more.
        const bool drone =
            host.tailIsEndless() ||
            (wholeValue(host, mirzobaltek::kParamDelayOn, 0) != 0 &&
             host.getValue(mirzobaltek::kParamDelayFeedback, feedback) && feedback >= 100.0);
        // The cap prints as whole seconds, truncated by the int cast.
        const std::string cap = std::to_string(static_cast<int>(kAutoTailCapSeconds)) + " s";
        if (drone)
            warn("the delay feeds back at " + host.valueText(mirzobaltek::kParamDelayFeedback) +
                 ", so its echoes never die away; the tail was cut at " + cap);
        else
            warn("the tail was still above -90 dBFS after " + cap +
                 " and was cut there; give "
                 "--tail SECONDS for a longer one");
    }
}

} // namespace

int main(int argc, char** argv) {
    RenderOptions opts;
    std::string error;
    // argv[0] is skipped; bad arguments exit with kExitUsage.
    if (!parseArgs(argc - 1, argv + 1, opts, error)) return fail(error, kExitUsage);
    if (opts.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    // Merged into opts before makePlan, so the plan is built from the file's notes and tempo as
    // well.
    if (!opts.midiPath.empty() && !addMidiFile(opts, error)) return fail(error);
    RenderPlan plan;
    if (!makePlan(opts, plan, error)) return fail(error, kExitUsage);

    std::string modulePath = opts.modulePath;
    if (modulePath.empty() && !findModule(modulePath, error)) return fail(error);
    PluginHost host;
    if (!host.load(modulePath, error)) return fail(error);
    // Listing presets needs only the loaded module; it returns before any plug-in instance is
    // created.
    if (opts.listPresets) {
        PresetCatalogue catalogue;
        if (!discoverPresets(host, catalogue, error)) return fail(error);
        printPresets(catalogue.presets);
        return 0;
    }

    if (!host.create(error)) return fail(error);
    Problem problem;
    FoundPreset preset;
    // The preset is chosen before activation but loaded only after it, and settings are resolved
    // before activation too. A bad preset name or setting therefore fails before any processing
    // starts.
    if (!opts.preset.empty() && !choosePreset(host, opts.preset, preset, problem))
        return fail(problem);
    std::vector<ParamChange> changes;
    if (!resolveSettings(host, opts, changes, problem)) return fail(problem);
    if (!host.activate(opts.sampleRate, opts.blockSize, error)) return fail(error);
    if (!opts.preset.empty() &&
        !host.loadPreset(preset.kind, preset.location, preset.loadKey, opts.preset, error))
        return fail(error);
    // Runs after loadPreset, so the given settings are the last values written and sit on top of
    // the preset.
    flushSettings(host, changes);

    // Listed only after the preset and settings are applied, so the printed values include them.
    if (opts.listParams) {
        printParams(host);
        return 0;
    }
    // True only when neither notes nor any parameter change were given.
    const bool midiWithoutNotes = !opts.notesGiven && changes.empty();

    AudioFile audio;
    // Both output targets are created before rendering, so an unwritable path fails without
    // spending time on a render.
    if (!audio.open(opts.outPath, opts.outFormat, static_cast<int>(opts.sampleRate), error))
        return fail(error);
    ReplacingFile notesFile;
    if (!opts.notesOutPath.empty() && !notesFile.create(opts.notesOutPath, error))
        return fail(error);
    std::vector<SentNote> sent;
    RenderOutcome outcome;
    // Presumably lets an interrupt end the render early; the code from here on treats it like any
    // other finish.
    stopRenderOnInterrupt();
    // A failed render or write leaves whatever was at --out and --notes-out untouched.
    if (!host.startProcessing(error) ||
        !renderPlan(host, opts, plan, changes, audio, &sent, outcome, error) ||
        !audio.commit(error))
        return fail(error);
    // The notes file is written only after the audio file is already in place.
    if (!opts.notesOutPath.empty() &&
        !writeMidiFile(notesFile,
                       sentNotesToMidi(sent, outcome.frames, opts.tempo, opts.sampleRate), error))
        return fail(error);

    const LevelStats s = audio.stats();
    warnAfterRender(host, plan, outcome, sent, midiWithoutNotes);
    if (s.nonFinite > 0) warn(std::to_string(s.nonFinite) + " samples were not finite");
    // Only integer formats clip; a float file keeps samples above 1.0 as they are.
    if (opts.outFormat.integerPcm && s.peak > 1.0)
        warn("the peak is " + decibels(s.peak) + ", above full scale; the " +
             opts.outFormat.description + " file clips it");
    // Duration is frames divided by the rate; for example, 96000 frames at 48000 Hz print as 2.000
    // s.
    std::printf("wrote '%s': %lld frames (%.3f s at %.0f Hz, stereo %s), peak %s, RMS %s\n",
                opts.outPath.c_str(), static_cast<long long>(s.frames),
                static_cast<double>(s.frames) / opts.sampleRate, opts.sampleRate,
                opts.outFormat.description.c_str(), decibels(s.peak).c_str(),
                decibels(s.rms).c_str());
    if (!opts.notesOutPath.empty()) {
        // Counts note-ons only, so each note counts once.
        const auto count =
            std::count_if(sent.begin(), sent.end(), [](const SentNote& n) { return n.on; });
        std::printf("wrote '%s': %lld notes from the note output\n", opts.notesOutPath.c_str(),
                    static_cast<long long>(count));
    }
    return 0;
}
