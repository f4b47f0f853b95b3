#pragma once

// Drives the plug-in block by block over a render plan: transport playing from beat 0 for the
// playing part, stopped for the tail, notes at their frames, output into the audio file. An
// automatic tail runs until the output has stayed quiet for a second, or to its cap.

#include <cstdint>
#include <string>
#include <vector>

#include "audio_file.h"
#include "event_lists.h"
#include "options.h"
#include "param_settings.h"
#include "plan.h"
#include "plugin_host.h"

namespace mirzobaltek::render {

struct RenderOutcome {
    int64_t frames = 0;
    bool tailCut = false; // the automatic tail was still sounding at its cap
};

// From here on, an interrupt or termination signal makes renderPlan stop at its next block and
// fail, so that the files being written are removed rather than left half-done.
void stopRenderOnInterrupt();

// firstBlockParams are sent at time 0 of the first block, for a plug-in that cannot flush
// parameters outside processing. Notes the plug-in sends go to sentNotes when given. The
// plug-in must be activated and processing.
bool renderPlan(PluginHost& host, const RenderOptions& opts, const RenderPlan& plan,
                const std::vector<ParamChange>& firstBlockParams, AudioFile& file,
                std::vector<SentNote>* sentNotes, RenderOutcome& outcome, std::string& error);

} // namespace mirzobaltek::render
