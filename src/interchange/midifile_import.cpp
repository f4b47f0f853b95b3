/*
 * Reads a Standard MIDI File into start-ordered notes and mod-wheel events, then lays them on a
 * grid of quarter-beat slots to build one pattern and a preset. parseMidiFile walks the MTrk
 * chunks through readTrack, which pairs each note-on with a later note-off on its key, oldest
 * first, in a TrackState that carries over from track to track. closeOpenNotes then ends whatever
 * is still waiting. parseMidiPattern snaps starts to slots, derives slides from note ends and
 * vibrato from mod events, cuts a repeating line to one period and passes it to buildImport.
 * buildImport picks the octave shift, packs the steps into the bank and sets the preset values
 * through setPresetValue.
 */
#include "interchange/midifile_import.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "params/param_table.h"

namespace mirzobaltek {

namespace {

// Reported for a division of zero and, in parseMidiPattern, for one under four ticks per beat.
constexpr char kTooCoarse[] = "That MIDI file's resolution is too coarse to read as steps.";
constexpr char kMidiDescription[] =
    "Imported from a MIDI file. The notes, their octaves and the accents are what the file held; "
    "a note still sounding when the next step began became a slide, and a velocity at or above "
    "the accent threshold became an accent. Nothing else in the file is a thing this pattern has "
    "anywhere to put.";

// A velocity at or above this makes an accent; anything from 1 to 99 plays plain.
constexpr std::int32_t kAccentVelocity = 100;
constexpr int kMaxOctave = 2;
// The pattern octaves buildImport tries, from four below to four above.
constexpr int kLowestShift = -4;
constexpr int kHighestShift = 4;
constexpr std::int64_t kBaseKey = 36; // C two octaves below middle C is the pattern's C, octave 0

// Ticks stop growing here: no real file comes near, and sums of deltas can never overflow.
constexpr std::int64_t kTickLimit = std::numeric_limits<std::int64_t>::max() / 4;

// Header and chunk fields are stored most significant byte first.
std::uint32_t be16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// A variable-length quantity of at most four bytes; false when it is longer or cut off.
bool readQuantity(const std::uint8_t* data, std::size_t end, std::size_t& pos,
                  std::uint32_t& value) {
    // Each byte adds seven bits, and a clear top bit ends the value: 0x81 0x00 gives 1, then 128.
    // If the fourth byte still has its top bit set, pos has moved four bytes on and the read
    // fails.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end) return false;
        const std::uint8_t b = data[pos++];
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0) return true;
    }
    return false;
}

// A note-on still waiting for its note-off.
struct OpenNote {
    std::int64_t start;
    std::int32_t velocity;
};

// Notes sounding on one key, oldest first; `head` is the oldest not yet closed.
struct OpenKey {
    std::vector<OpenNote> notes;
    std::size_t head = 0;
};

// Holds one queue per key, indexed by the note's data byte, which the top-bit check keeps under
// 128. openCount is the number of notes waiting across all keys.
struct TrackState {
    std::array<OpenKey, 128> open;
    std::size_t openCount = 0;
};

// Done ends one track, malformed or not. Full means a cap was reached, and parseMidiFile reads no
// further tracks.
enum class TrackEnd { Done, Full };

// Decodes events from pos to end and advances an absolute tick by each delta. It pairs note-ons
// with note-offs in state and appends finished notes and controller-1 events to out.
TrackEnd readTrack(const std::uint8_t* data, std::size_t pos, std::size_t end, TrackState& state,
                   MidiRead& out) {
    std::int64_t tick = 0;
    // Until a status byte is seen, a data byte in status position ends the track.
    int running = -1;
    while (true) {
        std::uint32_t delta = 0;
        if (!readQuantity(data, end, pos, delta)) return TrackEnd::Done;
        tick = std::min(tick + delta, kTickLimit);
        if (pos >= end) return TrackEnd::Done;
        const std::uint8_t lead = data[pos];

        // Meta and sysex events are skipped by their stated length, and any other byte from 0xF0
        // up by two bytes. None of them changes the running status.
        if (lead >= 0xF0) {
            ++pos;
            std::uint32_t length = 2;
            if (lead == 0xFF) {
                if (pos >= end) return TrackEnd::Done;
                ++pos; // the meta type
                if (!readQuantity(data, end, pos, length)) return TrackEnd::Done;
            } else if (lead == 0xF0 || lead == 0xF7) {
                if (!readQuantity(data, end, pos, length)) return TrackEnd::Done;
            }
            // A length beyond the track's end stops the track rather than reading past it.
            if (length > end - pos) return TrackEnd::Done;
            pos += length;
            continue;
        }

        int status = lead;
        if (lead >= 0x80) {
            running = lead;
            ++pos;
        } else if (running < 0) {
            return TrackEnd::Done;
        } else {
            status = running;
        }
        const int type = status & 0xF0;
        // Program change and channel pressure carry one data byte; every other channel message
        // carries two.
        const std::size_t need = (type == 0xC0 || type == 0xD0) ? 1 : 2;
        if (end - pos < need) return TrackEnd::Done;
        const std::uint8_t first = data[pos];
        const std::uint8_t second = need == 2 ? data[pos + 1] : 0;
        // A status byte where a data byte belongs: the track is broken from here on.
        if (((first | second) & 0x80u) != 0) return TrackEnd::Done;
        pos += need;

        // A note-on with velocity 0 falls to the next branch and ends a note. The cap counts
        // stored and waiting notes together, so it is checked before anything is queued.
        if (type == 0x90 && second > 0) {
            if (out.notes.size() + state.openCount >= kMaxMidiNotes) return TrackEnd::Full;
            state.open[first].notes.push_back({tick, second});
            ++state.openCount;
        } else if (type == 0x80 || type == 0x90) {
            OpenKey& key = state.open[first];
            if (key.head == key.notes.size()) continue;
            const OpenNote& n = key.notes[key.head++];
            out.notes.push_back({n.start, tick, first, n.velocity});
            --state.openCount;
            // Once every queued note on the key is closed, the queue is emptied, so it does not
            // grow with each note played on that key.
            if (key.head == key.notes.size()) {
                key.notes.clear();
                key.head = 0;
            }
        } else if (type == 0xB0 && first == 1) {
            if (out.modEvents.size() >= kMaxMidiModEvents) return TrackEnd::Full;
            out.modEvents.emplace_back(tick, second != 0);
        }
    }
}

// Notes that never ended stop with the latest end seen so far (running over the notes closed
// here too), or one tick after they began.
void closeOpenNotes(TrackState& state, MidiRead& out) {
    // While no note has been closed, latest stays at the minimum, and each open note then ends one
    // tick after its start.
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    for (const MidiNote& n : out.notes)
        latest = std::max(latest, n.end);
    for (std::int32_t key = 0; key < 128; ++key) {
        const OpenKey& open = state.open[key];
        for (std::size_t i = open.head; i < open.notes.size(); ++i) {
            const OpenNote& n = open.notes[i];
            // Example: an open note from tick 480 with a latest end of 960 ends at 960; one from
            // tick 1000 ends at 1001.
            const std::int64_t end = std::max(n.start + 1, latest);
            out.notes.push_back({n.start, end, key, n.velocity});
            latest = std::max(latest, end);
        }
    }
}

// Rounds toward negative infinity, so keys below the base key land in the octave below:
// floorDiv(-1, 12) is -1, where -1 / 12 is 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The smallest period that divides the line and repeats through all of it, or its length.
std::size_t linePeriod(const RawPattern& slots) {
    // Tries each divisor j of the length in turn. Eight slots A B A B A B A B fail at j = 1 and
    // repeat at j = 2. An empty line returns 0.
    const std::size_t count = slots.size();
    for (std::size_t j = 1; j < count; ++j) {
        if (count % j != 0) continue;
        bool repeats = true;
        for (std::size_t k = j; k < count && repeats; ++k)
            repeats = slots[k] == slots[k % j];
        if (repeats) return j;
    }
    return count;
}

} // namespace

// Fills out with every note of every track in start order. The 14 bytes checked first cover the
// chunk tag, header length, format, track count and division.
bool parseMidiFile(const std::uint8_t* data, std::size_t size, MidiRead& out, std::string& error) {
    out = MidiRead{};
    if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        error = "Not a MIDI file.";
        return false;
    }
    if (be16(data + 8) >= 2) {
        error = "Only format 0 and format 1 MIDI files are read.";
        return false;
    }
    // The top bit marks SMPTE timing; without it, 0 ticks per beat is merely the coarsest.
    const auto division = static_cast<std::int16_t>(be16(data + 12));
    if (division < 0) {
        error = "That MIDI file is timed in SMPTE frames rather than in beats.";
        return false;
    }
    if (division == 0) {
        error = kTooCoarse;
        return false;
    }
    out.division = division;

    // Open notes carry over from one track to the next.
    TrackState state;
    const std::uint32_t trackCount = be16(data + 10);
    // The first chunk follows the header at 8 plus the header's stated length, so a longer header
    // is stepped over. 64-bit arithmetic keeps a huge length from wrapping.
    std::uint64_t pos = 8 + std::uint64_t{be32(data + 4)};
    for (std::uint32_t t = 0; t < trackCount; ++t) {
        // Fewer than eight bytes left, or a chunk that is not MTrk, ends the walk even if the
        // header promised more tracks.
        if (pos > size || size - pos < 8) break;
        if (std::memcmp(data + pos, "MTrk", 4) != 0) break;
        // A chunk that claims more bytes than the file holds is read up to the file's end.
        const std::uint64_t length = std::min<std::uint64_t>(be32(data + pos + 4), size - pos - 8);
        pos += 8;
        // On Full, the notes gathered so far are still closed and returned.
        if (readTrack(data, pos, pos + length, state, out) == TrackEnd::Full) break;
        pos += length;
    }
    closeOpenNotes(state, out);

    if (out.notes.empty()) {
        error = "That MIDI file has no notes in it.";
        return false;
    }
    // Equal starts go lowest key first, so a chord's slot in parseMidiPattern keeps its lowest
    // note. parseMidiPattern also relies on the last note having the latest start.
    std::stable_sort(out.notes.begin(), out.notes.end(), [](const MidiNote& a, const MidiNote& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    std::stable_sort(out.modEvents.begin(), out.modEvents.end());
    return true;
}

bool parseMidiPattern(const std::uint8_t* data, std::size_t size, const std::string& name,
                      AblImport& out, std::string& error) {
    out = AblImport{};
    MidiRead read;
    if (!parseMidiFile(data, size, read, error)) return false;
    // Below four ticks per beat, the slot width w would be zero.
    if (read.division < 4) {
        error = kTooCoarse;
        return false;
    }
    // w is the width of one slot, a quarter beat, and starts round to the nearest slot, halves up.
    // At 96 ticks per beat w is 24: tick 35 lands in slot 1 and tick 36 in slot 2.
    const std::int64_t w = read.division / 4;
    // The last note starts latest, so its slot fixes the line's length, capped at kMaxMidiSlots.
    const std::int64_t last = (read.notes.back().start + w / 2) / w;
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(last + 1, kMaxMidiSlots));

    RawPattern slots(count);
    std::vector<std::int64_t> ends(count, -1);
    for (const MidiNote& n : read.notes) {
        const std::int64_t slot = (n.start + w / 2) / w;
        if (slot >= static_cast<std::int64_t>(count)) break; // sorted by start: none later fits
        RawStep& s = slots[static_cast<std::size_t>(slot)];
        // A slot already filled keeps its note; later notes rounding into it are dropped.
        if (s.note >= 0) continue;
        s.note = n.key;
        s.accent = n.velocity >= kAccentVelocity;
        ends[static_cast<std::size_t>(slot)] = n.end;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Still sounding more than one tick into the next step.
        const auto nextStep = static_cast<std::int64_t>(i + 1) * w;
        // With w = 24, a note in slot 0 ending at tick 26 slides, and one ending at tick 25 does
        // not.
        if (slots[i].note >= 0 && ends[i] > nextStep + 1) slots[i].slide = true;
    }
    // Only a wheel moving away from zero marks a step. An off message clears nothing, and events
    // past the last slot are ignored.
    for (const auto& [tick, on] : read.modEvents) {
        const std::int64_t slot = (tick + w / 2) / w;
        if (on && slot < static_cast<std::int64_t>(count))
            slots[static_cast<std::size_t>(slot)].vibrato = true;
    }
    // A single-slot line stays as it is. Longer lines shrink to one period, so eight slots of a
    // repeated two-step figure become two steps.
    if (last > 0) slots.resize(linePeriod(slots));
    // The period can still exceed one pattern, so it is cut to kStepCount steps.
    if (slots.size() > static_cast<std::size_t>(kStepCount)) slots.resize(kStepCount);

    // buildImport sets the preset's name, author and values; the description set after it replaces
    // nothing of those.
    if (!buildImport({slots}, name, out, error)) return false;
    out.preset.description = kMidiDescription;
    return true;
}

bool buildImport(const std::vector<RawPattern>& patterns, const std::string& name, AblImport& out,
                 std::string& error) {
    // Trailing empty patterns are dropped, while empty ones between filled ones keep their places.
    std::size_t kept = patterns.size();
    while (kept > 0 && patterns[kept - 1].empty())
        --kept;
    if (kept == 0) {
        error = "No pattern in " + name + ".";
        return false;
    }
    // Patterns beyond kPatternCount are ignored, as lengthOf ignores steps beyond kStepCount.
    kept = std::min<std::size_t>(kept, kPatternCount);
    auto lengthOf = [&](std::size_t p) {
        return std::min<std::size_t>(patterns[p].size(), kStepCount);
    };

    // The shift that leaves the fewest notes outside -2..2 octaves, then the smallest distance
    // from the middle; the lowest shift on a tie.
    int shift = kLowestShift;
    std::int64_t bestOut = std::numeric_limits<std::int64_t>::max();
    std::int64_t bestSum = std::numeric_limits<std::int64_t>::max();
    // Example: keys 60 and 84 sit in octaves 2 and 4. Shift 2 leaves octaves 0 and 2, with nothing
    // outside and a sum of 2. Shifts 3 and 4 only tie that sum, so 2 is chosen.
    for (int s = kLowestShift; s <= kHighestShift; ++s) {
        std::int64_t outside = 0;
        std::int64_t sum = 0;
        for (std::size_t p = 0; p < kept; ++p) {
            for (std::size_t i = 0; i < lengthOf(p); ++i) {
                const std::int32_t k = patterns[p][i].note;
                if (k < 0) continue;
                const std::int64_t o = floorDiv(k - kBaseKey, 12) - s;
                if (o < -kMaxOctave || o > kMaxOctave) {
                    ++outside;
                    sum += 2;
                } else {
                    sum += o < 0 ? -o : o;
                }
            }
        }
        if (outside < bestOut || (outside == bestOut && sum < bestSum)) {
            shift = s;
            bestOut = outside;
            bestSum = sum;
        }
    }

    // Every slot starts empty, so steps past a pattern's length and patterns past kept stay rests.
    out.data.bank.fill(kEmptyStep);
    out.data.hasSteps = true;
    out.data.hasChain = false;
    std::size_t maxLength = 0;
    for (std::size_t p = 0; p < kept; ++p) {
        const std::size_t length = lengthOf(p);
        maxLength = std::max(maxLength, length);
        for (std::size_t i = 0; i < length; ++i) {
            const RawStep& raw = patterns[p][i];
            Step step;
            if (raw.note >= 0) {
                const std::int64_t rel = raw.note - kBaseKey;
                // The note is the key's place within its octave, counted from the base key: key 35
                // gives rel -1, note 11 and octave -1 before the shift.
                step.note = static_cast<std::int32_t>(rel - floorDiv(rel, 12) * 12);
                // Octaves the chosen shift could not bring into range are clamped here; bestOut
                // counted them.
                step.octave = static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(floorDiv(rel, 12) - shift, -kMaxOctave, kMaxOctave));
            }
            step.slide = raw.slide;
            step.accent = raw.accent;
            step.vibrato = raw.vibrato;
            // Pattern p starts at p times kStepCount in the bank, and slide, accent and vibrato
            // are copied even onto rests.
            out.data.bank[p * kStepCount + i] = step.pack();
        }
    }
    out.patternCount = static_cast<std::int32_t>(kept);
    out.maxLength = static_cast<std::int32_t>(maxLength);
    out.clampedNotes = static_cast<std::int32_t>(bestOut);

    out.preset.name = name;
    out.preset.author = "Imported";
    // setPresetValue clamps each value to its parameter's range. The step count is at least 1, and
    // the pattern octave is the chosen shift.
    setPresetValue(out.preset, kParamMode, static_cast<double>(PlayMode::Sequencer));
    setPresetValue(out.preset, kParamSeqSteps, std::max<double>(1, static_cast<double>(maxLength)));
    setPresetValue(out.preset, kParamPatternOctave, shift);
    return true;
}

// An unknown id is ignored. Otherwise only the first matching value is replaced, or a new one is
// appended.
void setPresetValue(plugincore::PresetData& preset, std::uint32_t id, double value) {
    const plugincore::ParamDesc* desc = paramById(id);
    if (desc == nullptr) return;
    const double v = plugincore::paramClamp(*desc, value);
    for (plugincore::PresetValue& existing : preset.values) {
        if (existing.id == id) {
            existing.value = v;
            return;
        }
    }
    preset.values.push_back({id, v});
}

} // namespace mirzobaltek
