#pragma once

// The render tool's command line: what to load, which parameters to set, which notes to play
// and for how long, at which rate and block size, and what to write.

#include <cstdint>
#include <string>
#include <vector>

#include "output_format.h"
#include "plan.h"

namespace mirzobaltek::render {

// The transport tempo range, for --tempo and for the tempo a MIDI file brings.
inline constexpr double kMinTempo = 20.0;
inline constexpr double kMaxTempo = 999.0;

// One parameter change: a key and the display text the plug-in parses for it.
struct ParamSetting {
    std::string key;
    std::string text;
};

struct RenderOptions {
    bool help = false;
    bool listParams = false;
    bool listPresets = false;
    std::string modulePath; // empty: look for the module in the usual places
    std::string outPath;
    OutputFormat outFormat; // from outPath's extension and --bits
    std::string preset;     // a built-in's key or name, a user preset's name, or a file
    std::string midiPath;
    std::string notesOutPath;
    double sampleRate = 48000.0;
    uint32_t blockSize = 512;
    double tempo = 120.0;
    bool tempoGiven = false;
    uint32_t bars = 4;
    bool barsGiven = false;
    bool tailAuto = true;
    double tailSeconds = 0.0;           // without tailAuto
    bool modeGiven = false;             // by --mode or --set mode=...
    bool notesGiven = false;            // by --notes or --midi
    std::vector<ParamSetting> settings; // in command-line order, --mode included
    std::vector<NoteSpec> notes;
};

// Fills opts from the arguments after the program name. False with one line in error on a
// malformed command line; --help succeeds without checking anything else. Files named on the
// command line are not read here.
bool parseArgs(int argc, const char* const* argv, RenderOptions& opts, std::string& error);

// Parses "key:start:length[:velocity],..." where key is a MIDI number or a name such as C2 or
// F#1 (C2 is 36), start and length are in beats, and velocity is 0..1 or, above 1, 0..127.
bool parseNotes(const std::string& text, std::vector<NoteSpec>& notes, std::string& error);

const char* usageText();

} // namespace mirzobaltek::render
