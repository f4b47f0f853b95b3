#pragma once

// Drives the plug-in block by block over a render plan: transport playing from beat 0 for the
// playing part, stopped for the tail, notes at their frames, output into the WAV writer.

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "plugin_host.h"
#include "wav_writer.h"

namespace mirzobaltek::render {

struct ParamChange {
    uint32_t id = 0;
    double value = 0.0;
};

// firstBlockParams are sent at time 0 of the first block, for a plug-in that cannot flush
// parameters outside processing. The plug-in must be activated and processing.
bool renderPlan(PluginHost& host, const RenderOptions& opts, const RenderPlan& plan,
                const std::vector<ParamChange>& firstBlockParams, WavWriter& writer,
                std::string& error);

} // namespace mirzobaltek::render
