#pragma once

// Parameters by the keys presets and this command line use. Of our code only the parameter
// table is linked in, to turn a key into an id and to know a menu's labels: the params
// extension shows a parameter's name and id but not its key. Every value is parsed and shown
// by the loaded module's text_to_value and value_to_text.

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "plugin_host.h"
#include "problem.h"

namespace mirzobaltek::render {

struct ParamChange {
    uint32_t id = 0;
    double value = 0.0;
};

// The --set and --mode values as parameter changes, in order, plus MIDI mode when notes are
// given without a mode. An unknown key names the nearest keys; an unreadable value names the
// parameter's range or choices (exit status 2).
bool resolveSettings(const PluginHost& host, const RenderOptions& opts,
                     std::vector<ParamChange>& changes, Problem& problem);

// Hands the changes to the plug-in now when it can flush outside processing; otherwise they
// stay in changes for the first block.
void flushSettings(const PluginHost& host, std::vector<ParamChange>& changes);

// One line per parameter: "key = value", then its range or menu choices.
void printParams(const PluginHost& host);

// The parameter's current value rounded to a whole number (a menu index); fallback when the
// plug-in gives none.
long wholeValue(const PluginHost& host, uint32_t id, long fallback);

} // namespace mirzobaltek::render
