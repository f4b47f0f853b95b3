#pragma once

// The render tool's command line and the timeline it describes: what to load, which parameters
// to set, which notes to play and for how long, at which rate and block size.

#include <cstdint>
#include <string>
#include <vector>

namespace mirzobaltek::render {

// One note of --notes, in beats from the start of the render.
struct NoteSpec {
    int key = 36;
    double startBeats = 0.0;
    double lengthBeats = 1.0;
    double velocity = 0.0; // 0..1
};

// One parameter change: a key and the display text the plug-in parses for it.
struct ParamSetting {
    std::string key;
    std::string text;
};

struct RenderOptions {
    bool help = false;
    bool listParams = false;
    std::string modulePath; // empty: look for the module in the usual places
    std::string outPath;
    std::string presetPath;
    double sampleRate = 48000.0;
    uint32_t blockSize = 512;
    double tempo = 120.0;
    uint32_t bars = 4;
    double tailSeconds = 1.0;
    bool modeGiven = false; // by --mode or --set mode=...
    bool notesGiven = false;
    std::vector<ParamSetting> settings; // in command-line order, --mode included
    std::vector<NoteSpec> notes;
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
    int64_t tailFrames = 0;
    std::vector<NoteEvent> events; // sorted by frame, note ends before note starts
};

// The most frames one render may write: a WAV file's sizes are 32-bit, and two float channels
// take eight bytes a frame.
inline constexpr int64_t kMaxRenderFrames = 500000000;

// Fills opts from the arguments after the program name. False with one line in error on a
// malformed command line; --help succeeds without checking anything else.
bool parseArgs(int argc, const char* const* argv, RenderOptions& opts, std::string& error);

// Parses "key:start:length[:velocity],..." where key is a MIDI number or a name such as C2 or
// F#1 (C2 is 36), start and length are in beats, and velocity is 0..1 or, above 1, 0..127.
bool parseNotes(const std::string& text, std::vector<NoteSpec>& notes, std::string& error);

// The sample frame at a beat position: beats * 60 / tempo * rate, rounded to the nearest frame.
int64_t frameAtBeat(double beats, double tempo, double sampleRate);

// Lays the notes and the bars out on frames; false when the render would be too long.
bool makePlan(const RenderOptions& opts, RenderPlan& plan, std::string& error);

const char* usageText();

} // namespace mirzobaltek::render
