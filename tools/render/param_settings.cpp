/*
 * Turns the command line's parameter settings into plug-in changes and shows parameters: keys are
 * looked up in the linked parameter table, values are parsed and printed by the loaded plug-in,
 * and the resulting changes are either flushed at once or left for the render loop.
 */
#include "param_settings.h"

#include <cmath>
#include <cstdio>

#include "event_lists.h"
#include "nearest.h"
#include "params/param_table.h"

namespace mirzobaltek::render {
namespace {

std::vector<std::string> allKeys() {
    std::vector<std::string> keys;
    for (const plugincore::ParamDesc& d : kParams)
        keys.emplace_back(d.key);
    return keys;
}

// "choices: Sawtooth, Square" for a menu, "range: 30.0 Hz .. 5.00 kHz" otherwise, in the
// plug-in's own texts.
std::string rangeText(const PluginHost& host, const plugincore::ParamDesc& d) {
    if (d.kind == plugincore::ParamKind::Enum && d.labels) {
        std::string text = "choices: ";
        for (uint32_t i = 0; i < d.labelCount; ++i)
            text += std::string(i ? ", " : "") + d.labels[i];
        return text;
    }
    // A parameter without labels is shown by its two ends; either end reads "?" when the plug-in
    // cannot render it as text.
    return "range: " + host.textFor(d.id, d.minValue) + " .. " + host.textFor(d.id, d.maxValue);
}

} // namespace

bool resolveSettings(const PluginHost& host, const RenderOptions& opts,
                     std::vector<ParamChange>& changes, Problem& problem) {
    // Stops at the first bad setting; changes pushed before it stay in changes.
    for (const auto& s : opts.settings) {
        const plugincore::ParamDesc* desc = paramByKey(s.key.c_str());
        if (!desc) {
            problem = {kExitUsage, "unknown parameter '" + s.key + "' (nearest: " +
                                       listedAsChoice(nearestNames(s.key, allKeys(), 3)) +
                                       "; --list-params shows them all)"};
            return false;
        }
        // Checked per setting, so a command line with no settings never reaches this check; the
        // MIDI mode below then fails through textToValue instead.
        if (!host.params()) {
            problem = {kExitFailure, "the plug-in offers no parameters to set"};
            return false;
        }
        ParamChange c{desc->id, 0.0};
        if (!host.textToValue(desc->id, s.text, c.value)) {
            problem = {kExitUsage, "cannot parse '" + s.text + "' for " + s.key + " (" +
                                       rangeText(host, *desc) + ")"};
            return false;
        }
        changes.push_back(c);
    }
    // Host notes mean MIDI mode unless the command line chose a mode itself.
    if (opts.notesGiven && !opts.modeGiven) {
        ParamChange c{kParamMode, 0.0};
        if (!host.textToValue(c.id, "MIDI", c.value)) {
            problem = {kExitFailure, "the plug-in does not accept mode MIDI"};
            return false;
        }
        changes.push_back(c);
    }
    return true;
}

void flushSettings(const PluginHost& host, std::vector<ParamChange>& changes) {
    if (changes.empty() || !host.params() || !host.params()->flush) return;
    InputEvents in;
    for (const ParamChange& c : changes)
        in.addParamValue(0, c.id, c.value);
    OutputEvents out;
    host.params()->flush(host.plugin(), in.list(), out.queue());
    changes.clear();
}

void printParams(const PluginHost& host) {
    for (const plugincore::ParamDesc& d : kParams) {
        const std::string setting = std::string(d.key) + " = " + host.valueText(d.id);
        // Pads the "key = value" part to 32 columns so the ranges line up.
        std::printf("%-32s  %s\n", setting.c_str(), rangeText(host, d).c_str());
    }
}

long wholeValue(const PluginHost& host, uint32_t id, long fallback) {
    double value = 0.0;
    // A failed read or a non-finite value gives fallback; otherwise lround rounds half away from
    // zero, so 2.5 gives 3.
    return host.getValue(id, value) && std::isfinite(value) ? std::lround(value) : fallback;
}

} // namespace mirzobaltek::render
