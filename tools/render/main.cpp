// mirzobaltek-render: renders MirzoBaltek offline through its CLAP entry, as a host would.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "event_lists.h"
#include "options.h"
#include "plugin_host.h"
#include "render_loop.h"
#include "wav_writer.h"

// Only the parameter table is linked in, to turn a key into an id: the params extension shows
// a parameter's name and id but not the key that presets and this command line use. Every value
// is still parsed by the loaded module's text_to_value, and all sound comes from the module.
#include "params/params.h"

namespace {

using mirzobaltek::render::ParamChange;
using mirzobaltek::render::PluginHost;
using mirzobaltek::render::RenderOptions;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(const std::string& message, int code = kExitFailure) {
    std::fprintf(stderr, "mirzobaltek-render: %s\n", message.c_str());
    return code;
}

bool fileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The module of this build first, then the per-user CLAP folder.
bool findModule(std::string& path, std::string& error) {
    std::vector<std::string> candidates;
#ifdef MB_DEFAULT_MODULE_PATH
    candidates.push_back(MB_DEFAULT_MODULE_PATH);
#endif
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(std::string(home) + "/.clap/MirzoBaltek.clap");
    std::string tried;
    for (const std::string& c : candidates) {
        if (fileExists(c)) {
            path = c;
            return true;
        }
        tried += (tried.empty() ? "'" : ", '") + c + "'";
    }
    error = "cannot find MirzoBaltek.clap (tried " + (tried.empty() ? "nothing" : tried) +
            "); give --module PATH";
    return false;
}

bool resolveSettings(const PluginHost& host, const RenderOptions& opts,
                     std::vector<ParamChange>& changes, std::string& error) {
    for (const auto& s : opts.settings) {
        const plugincore::ParamDesc* desc = mirzobaltek::paramByKey(s.key.c_str());
        if (!desc) {
            error = "unknown parameter '" + s.key + "'";
            return false;
        }
        if (!host.params()) {
            error = "the plug-in offers no parameters to set";
            return false;
        }
        ParamChange c{desc->id, 0.0};
        if (!host.textToValue(desc->id, s.text, c.value)) {
            error = "cannot parse '" + s.text + "' for " + s.key;
            return false;
        }
        changes.push_back(c);
    }
    // Host notes mean MIDI mode unless the command line chose a mode itself.
    if (opts.notesGiven && !opts.modeGiven) {
        ParamChange c{mirzobaltek::kParamMode, 0.0};
        if (!host.textToValue(c.id, "MIDI", c.value)) {
            error = "the plug-in does not accept mode MIDI";
            return false;
        }
        changes.push_back(c);
    }
    return true;
}

// Hands the changes to the plug-in now when it can flush outside processing; otherwise they
// stay in changes for the first block.
void flushSettings(const PluginHost& host, std::vector<ParamChange>& changes) {
    if (changes.empty() || !host.params() || !host.params()->flush) return;
    mirzobaltek::render::InputEvents in;
    for (const ParamChange& c : changes)
        in.addParamValue(0, c.id, c.value);
    mirzobaltek::render::OutputEvents out;
    host.params()->flush(host.plugin(), in.list(), out.queue());
    changes.clear();
}

bool inMidiMode(const PluginHost& host) {
    double mode = 0.0;
    return host.params() && host.params()->get_value &&
           host.params()->get_value(host.plugin(), mirzobaltek::kParamMode, &mode) &&
           std::floor(mode + 0.5) == 0.0;
}

std::string decibels(double x) {
    if (!(x > 0.0)) return "-inf dBFS";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f dBFS", 20.0 * std::log10(x));
    return buf;
}

} // namespace

int main(int argc, char** argv) {
    RenderOptions opts;
    std::string error;
    if (!mirzobaltek::render::parseArgs(argc - 1, argv + 1, opts, error))
        return fail(error, kExitUsage);
    if (opts.help) {
        std::fputs(mirzobaltek::render::usageText(), stdout);
        return 0;
    }
    mirzobaltek::render::RenderPlan plan;
    if (!mirzobaltek::render::makePlan(opts, plan, error)) return fail(error, kExitUsage);

    std::string modulePath = opts.modulePath;
    if (modulePath.empty() && !findModule(modulePath, error)) return fail(error);

    PluginHost host;
    std::vector<ParamChange> changes;
    if (!host.load(modulePath, error) || !host.create(error) ||
        !resolveSettings(host, opts, changes, error) ||
        !host.activate(opts.sampleRate, opts.blockSize, error))
        return fail(error);
    if (!opts.presetPath.empty() && !host.loadPreset(opts.presetPath, error)) return fail(error);
    flushSettings(host, changes);

    if (opts.listParams) {
        for (const plugincore::ParamDesc& d : mirzobaltek::kParams)
            std::printf("%s = %s\n", d.key, host.valueText(d.id).c_str());
        return 0;
    }

    const bool silentMidi = !opts.notesGiven && changes.empty() && inMidiMode(host);

    mirzobaltek::render::WavWriter writer;
    if (!writer.open(opts.outPath, static_cast<int>(opts.sampleRate), error)) return fail(error);
    if (!host.startProcessing(error) ||
        !mirzobaltek::render::renderPlan(host, opts, plan, changes, writer, error) ||
        !writer.close(error)) {
        // A cut-off render is worse than none: it would pass for the real thing.
        std::string ignored;
        writer.close(ignored);
        std::remove(opts.outPath.c_str());
        return fail(error);
    }

    const mirzobaltek::render::LevelStats s = writer.stats();
    if (silentMidi)
        std::fprintf(stderr, "mirzobaltek-render: warning: MIDI mode and no --notes, so nothing "
                             "was played; try --mode Sequencer\n");
    if (s.nonFinite > 0)
        std::fprintf(stderr, "mirzobaltek-render: warning: %lld samples were not finite\n",
                     static_cast<long long>(s.nonFinite));
    std::printf("wrote '%s': %lld frames (%.3f s at %.0f Hz, stereo 32-bit float), peak %s, "
                "RMS %s\n",
                opts.outPath.c_str(), static_cast<long long>(s.frames),
                static_cast<double>(s.frames) / opts.sampleRate, opts.sampleRate,
                decibels(s.peak).c_str(), decibels(s.rms).c_str());
    return 0;
}
