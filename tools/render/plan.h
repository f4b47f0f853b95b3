#pragma once

// The render's timeline: the notes to play, laid out on sample frames, and how long the playing
// part and the tail last.

#include <cstdint>
#include <string>
#include <vector>

namespace mirzobaltek::render {

struct RenderOptions;

// One note to play, in beats from the start of the render.
struct NoteSpec {
    int key = 36;
    double startBeats = 0.0;
    double lengthBeats = 1.0;
    double velocity = 0.0; // 0..1
};

// A note start or end on the render's sample timeline.
struct NoteEvent {
    int64_t frame = 0;
    bool on = false;
    int key = 0;
    double velocity = 0.0;
};

// The render split into the part with the transport playing and the tail with it stopped.
struct RenderPlan {
    double playBeats = 0.0;
    int64_t playFrames = 0;
    // The tail's length, or with tailAuto the most it may run to.
    int64_t tailFrames = 0;
    bool tailAuto = false;
    std::vector<NoteEvent> events; // sorted by frame, note ends before note starts
};

// The most frames one render may write: a WAV file's sizes are 32-bit, and two float channels
// take eight bytes a frame.
inline constexpr int64_t kMaxRenderFrames = 500000000;

// The automatic tail ends once the output has stayed below kQuietLevel (-90 dBFS) for
// kQuietSeconds, and runs for kAutoTailCapSeconds at most.
inline constexpr double kQuietLevel = 3.1622776601683795e-5;
inline constexpr double kQuietSeconds = 1.0;
inline constexpr double kAutoTailCapSeconds = 60.0;

// The sample frame at a beat position: beats * 60 / tempo * rate, rounded to the nearest frame.
int64_t frameAtBeat(double beats, double tempo, double sampleRate);

// Lays the notes and the bars out on frames; false when the render would be too long.
bool makePlan(const RenderOptions& opts, RenderPlan& plan, std::string& error);

} // namespace mirzobaltek::render
