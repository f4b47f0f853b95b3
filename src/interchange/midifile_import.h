#pragma once

// Standard MIDI Files turned into a pattern and a preset: the notes are laid on a sixteenth-note
// grid, overlaps become slides, loud notes accents and mod-wheel movement vibrato, and a line
// that repeats is cut to one period. buildImport is shared with the ABL pattern import.
//
// Files are untrusted: malformed track data only ends the reading of that track, and what is
// kept in memory is capped whatever the file claims.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pattern/pattern.h"
#include "presets/core/preset_text.h"

namespace mirzobaltek {

struct MidiNote {
    std::int64_t start = 0; // ticks
    std::int64_t end = 0;
    std::int32_t key = 0;      // 0..127
    std::int32_t velocity = 0; // 1..127
};

struct MidiRead {
    std::int32_t division = 96; // ticks per quarter note
    std::vector<MidiNote> notes;
    // One per controller-1 message: tick and whether the wheel is away from zero.
    std::vector<std::pair<std::int64_t, bool>> modEvents;
};

struct RawStep {
    std::int32_t note = -1; // MIDI key; any negative value is a rest
    bool slide = false;
    bool accent = false;
    bool vibrato = false;

    bool operator==(const RawStep&) const = default;
};

using RawPattern = std::vector<RawStep>;

struct AblImport {
    plugincore::PresetData preset;
    PatternData data;
    std::int32_t patternCount = 0; // at most kPatternCount
    std::int32_t maxLength = 0;    // steps of the longest imported pattern
    std::int32_t clampedNotes = 0; // notes whose octave was pulled into -2..2
};

// Notes held at once (open and closed together) and mod-wheel events kept from one file; a file
// that holds more stops being read at that point. Far above any real bass line, small enough
// that a hostile file cannot ask for more than a few megabytes.
inline constexpr std::size_t kMaxMidiNotes = std::size_t{1} << 18;
inline constexpr std::size_t kMaxMidiModEvents = std::size_t{1} << 18;

// Slots a MIDI file is laid on before a repeating line is reduced to its period.
inline constexpr std::int32_t kMaxMidiSlots = 1024;

bool parseMidiFile(const std::uint8_t* data, std::size_t size, MidiRead& out, std::string& error);

// Resets out completely, then reads the file as one pattern named name.
bool parseMidiPattern(const std::uint8_t* data, std::size_t size, const std::string& name,
                      AblImport& out, std::string& error);

// Chooses the pattern octave that keeps the most notes inside -2..2 octaves, fills out.data with
// the patterns (at most 64 of at most 128 steps) and sets name, author and the sequencer values
// of out.preset.
bool buildImport(const std::vector<RawPattern>& patterns, const std::string& name, AblImport& out,
                 std::string& error);

// Stores a plain value (clamped to the parameter's range) in place of the preset's first value
// for id, or appends it.
void setPresetValue(plugincore::PresetData& preset, std::uint32_t id, double value);

} // namespace mirzobaltek
