#include "plan.h"

#include <algorithm>
#include <cmath>

#include "options.h"

namespace mirzobaltek::render {

int64_t frameAtBeat(double beats, double tempo, double sampleRate) {
    return std::llround(beats * 60.0 / tempo * sampleRate);
}

bool makePlan(const RenderOptions& opts, RenderPlan& plan, std::string& error) {
    plan = RenderPlan{};
    // Without --bars, notes play to the end of the last one; the sequencer plays the default bars.
    plan.playBeats = opts.barsGiven || opts.notes.empty() ? 4.0 * opts.bars : 0.0;
    for (const NoteSpec& n : opts.notes)
        plan.playBeats = std::max(plan.playBeats, n.startBeats + n.lengthBeats);
    plan.tailAuto = opts.tailAuto;
    const double tailSeconds = opts.tailAuto ? kAutoTailCapSeconds : opts.tailSeconds;
    const double playSeconds = plan.playBeats * 60.0 / opts.tempo;
    const double total = (playSeconds + tailSeconds) * opts.sampleRate;
    if (total > static_cast<double>(kMaxRenderFrames)) {
        error = "render too long: more than " + std::to_string(kMaxRenderFrames) + " frames";
        return false;
    }
    plan.playFrames = frameAtBeat(plan.playBeats, opts.tempo, opts.sampleRate);
    plan.tailFrames = std::llround(tailSeconds * opts.sampleRate);
    for (const NoteSpec& n : opts.notes) {
        const int64_t start = frameAtBeat(n.startBeats, opts.tempo, opts.sampleRate);
        // A note shorter than a frame still lasts one: an end on its start frame would sort
        // before it and leave it hanging.
        const int64_t end = std::max(
            start + 1, frameAtBeat(n.startBeats + n.lengthBeats, opts.tempo, opts.sampleRate));
        plan.events.push_back({start, true, n.key, n.velocity});
        plan.events.push_back({end, false, n.key, 0.0});
    }
    // A note that ends where the next one starts is a new note, not a slide: its end goes first.
    std::stable_sort(plan.events.begin(), plan.events.end(),
                     [](const NoteEvent& a, const NoteEvent& b) {
                         if (a.frame != b.frame) return a.frame < b.frame;
                         return !a.on && b.on;
                     });
    return true;
}

} // namespace mirzobaltek::render
