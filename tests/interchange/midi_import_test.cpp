/*
 * Builds Standard MIDI File bytes by hand and checks what parseMidiFile and parseMidiPattern make
 * of them. The helpers compose bottom-up: put16, put32 and putQuantity write big-endian numbers
 * and variable-length quantities, events turns absolute-tick events into delta-timed track bytes,
 * header and chunk wrap them, and file joins the pieces; noteFile and lineFile are shortcuts for
 * common note lists. Results come back through importBytes, and keysOf and stepOf read the packed
 * bank back as MIDI keys and steps. The tests cover grid rounding, note pairing, slides, accents,
 * vibrato, period detection, octave choice, error messages, damaged input and files from an
 * installed package.
 */
#include "interchange/midifile_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "params/param_table.h"
#include "pattern/steps.h"

namespace mirzobaltek {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of v high byte first, as MIDI files store numbers; 0x1234 becomes 0x12
// 0x34, and any higher bits are dropped.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// Writes all 32 bits big-endian as two 16-bit halves, so 6 becomes 00 00 00 06.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// Writes v as a MIDI variable-length quantity: seven bits a byte, most significant group first,
// with the top bit set on every byte but the last. Groups are gathered low to high and written
// reversed; 200 gives 0x48, then 0x81 for the remaining 1, and goes out as 0x81 0x48. Zero gives
// the single byte 0x00.
void putQuantity(Bytes& b, std::uint32_t v) {
    Bytes groups{static_cast<std::uint8_t>(v & 0x7F)};
    for (v >>= 7; v > 0; v >>= 7)
        groups.push_back(static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    b.insert(b.end(), groups.rbegin(), groups.rend());
}

// A 14-byte header chunk: the tag, a stated length of 6, then format, track count and division as
// 16-bit fields.
Bytes header(std::uint32_t format, std::uint32_t tracks, std::uint32_t division) {
    Bytes b{'M', 'T', 'h', 'd'};
    put32(b, 6);
    put16(b, format);
    put16(b, tracks);
    put16(b, division);
    return b;
}

// A track chunk around raw event bytes; length overrides the stated length.
Bytes chunk(const Bytes& events, std::int64_t length = -1) {
    Bytes b{'M', 'T', 'r', 'k'};
    put32(b, length < 0 ? static_cast<std::uint32_t>(events.size())
                        : static_cast<std::uint32_t>(length));
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

// Appends the chunks after the header in the order given, with nothing between them.
Bytes file(const Bytes& head, const std::vector<Bytes>& chunks) {
    Bytes b = head;
    for (const Bytes& c : chunks)
        b.insert(b.end(), c.begin(), c.end());
    return b;
}

// A note to write, in absolute ticks; velocity defaults to 64, which the accent tests treat as
// unaccented.
struct Note {
    std::int64_t start, end;
    int key, velocity = 64;
};

// One event at an absolute tick, holding its status and data bytes but not its delta.
struct Event {
    std::int64_t tick;
    Bytes bytes;
};

// Events at absolute ticks (kept in tick order, ties in the given order) as a track's bytes.
Bytes events(std::vector<Event> list) {
    // stable_sort keeps events of one tick in list order, which is what lets noteEvents put
    // note-offs ahead of note-ons. Each delta is the gap from the previous event, so after the
    // sort it is never negative; ticks {0, 24, 24} give deltas 0, 24, 0.
    std::stable_sort(list.begin(), list.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    Bytes b;
    std::int64_t tick = 0;
    for (const Event& e : list) {
        putQuantity(b, static_cast<std::uint32_t>(e.tick - tick));
        tick = e.tick;
        b.insert(b.end(), e.bytes.begin(), e.bytes.end());
    }
    return b;
}

// Turns notes into channel-1 events: a 0x80 off with velocity 0 at each end and a 0x90 on at each
// start, left unsorted for events to order.
std::vector<Event> noteEvents(const std::vector<Note>& notes) {
    std::vector<Event> list;
    // Offs first at equal ticks, as a sequencer writes them.
    for (const Note& n : notes)
        list.push_back({n.end, {0x80, static_cast<std::uint8_t>(n.key), 0}});
    for (const Note& n : notes)
        list.push_back(
            {n.start,
             {0x90, static_cast<std::uint8_t>(n.key), static_cast<std::uint8_t>(n.velocity)}});
    return list;
}

// A format 0 file with one track holding the notes, at 96 ticks a quarter note unless another
// division is given.
Bytes noteFile(const std::vector<Note>& notes, std::uint32_t division = 96) {
    return file(header(0, 1, division), {chunk(events(noteEvents(notes)))});
}

// Notes of 8 ticks, one per sixteenth at 96 ppq, a rest where the key is negative.
Bytes lineFile(const std::vector<int>& keys, const std::set<int>& accents = {}) {
    std::vector<Note> notes;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Key i starts at i * 24, so {36, -1, 40} gives notes at ticks 0 and 48 with step 1 empty.
        // Indexes listed in accents get velocity 110, the others 64.
        const auto at = static_cast<std::int64_t>(i) * 24;
        if (keys[i] >= 0)
            notes.push_back({at, at + 8, keys[i], accents.count(static_cast<int>(i)) ? 110 : 64});
    }
    return noteFile(notes);
}

// Gathers parseMidiPattern's return value, its error text and its result so each test can check
// all three.
struct Imported {
    bool ok = false;
    std::string error;
    AblImport result;
};

Imported importBytes(const Bytes& bytes, const std::string& name = "Line") {
    Imported r;
    r.ok = parseMidiPattern(bytes.data(), bytes.size(), name, r.result, r.error);
    return r;
}

// Finds a parameter in the imported preset by id. A missing one records a non-fatal failure and
// returns -1000, a value no check expects, so the test goes on and its later comparison fails too.
double presetValue(const AblImport& imp, std::uint32_t id) {
    for (const auto& v : imp.preset.values)
        if (v.id == id) return v.value;
    ADD_FAILURE() << "no value for parameter " << id;
    return -1000;
}

// The MIDI keys of pattern p's first `length` steps, -1 for a rest.
std::vector<int> keysOf(const AblImport& imp, int p, int length) {
    // Rebuilds each key as 36 + note + 12 * (step octave + pattern octave); key 60 imported with
    // pattern octave 2 comes back from note 0, octave 0 as 36 + 0 + 24. Pattern p's steps begin at
    // p * kStepCount in the bank.
    const int shift = static_cast<int>(presetValue(imp, kParamPatternOctave));
    std::vector<int> keys;
    for (int i = 0; i < length; ++i) {
        const Step s = Step::unpack(imp.data.bank[p * kStepCount + i]);
        keys.push_back(s.note < 0 ? -1 : 36 + s.note + 12 * (s.octave + shift));
    }
    return keys;
}

// Indexes the bank directly, so any i below kStepCount reads pattern 0.
Step stepOf(const AblImport& imp, int i) {
    return Step::unpack(imp.data.bank[i]);
}

TEST(MidiImportGrid, StartsRoundToTheNearestSixteenth) {
    const struct {
        std::int64_t start;
        int slot;
    } cases[] = {{0, 0}, {11, 0}, {12, 1}, {24, 1}, {35, 1}, {36, 2}, {200, 8}, {203, 8}, {204, 9}};
    for (const auto& c : cases) {
        // A far note fixes the length at 11 steps, so that no line shortens.
        const Imported r = importBytes(noteFile({{c.start, c.start + 6, 50}, {240, 246, 48}}));
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.result.maxLength, 11);
        std::vector<int> expected(11, -1);
        expected[c.slot] = 50;
        expected[10] = 48;
        EXPECT_EQ(keysOf(r.result, 0, 11), expected) << "start " << c.start;
    }
}

TEST(MidiImportGrid, OtherResolutionsUseAQuarterOfTheDivision) {
    // 480 ppq: a step is 120 ticks.
    const Imported r = importBytes(noteFile({{0, 60, 48}, {180, 200, 50}, {360, 380, 52}}, 480));
    ASSERT_TRUE(r.ok) << r.error;
    // Tick 180 is 1.5 steps and rounds up to slot 2, leaving slot 1 a rest; tick 360 is exactly
    // slot 3.
    EXPECT_EQ(keysOf(r.result, 0, 4), (std::vector<int>{48, -1, 50, 52}));
}

TEST(MidiImportNotes, FirstNoteOffClosesTheOldestNoteOfItsKey) {
    // Two note-ons of key 48 overlap; the off at tick 24 and the velocity-0 note-on at tick 60
    // each close one of them, oldest first.
    const Bytes bytes = file(header(0, 1, 96), {chunk(events({
                                                   {0, {0x90, 48, 64}},
                                                   {12, {0x90, 48, 110}},
                                                   {24, {0x80, 48, 0}},
                                                   {60, {0x90, 48, 0}},
                                               }))});
    MidiRead read;
    std::string error;
    // parseMidiFile gives the raw notes in ticks, before any rounding to the grid.
    ASSERT_TRUE(parseMidiFile(bytes.data(), bytes.size(), read, error)) << error;
    ASSERT_EQ(read.notes.size(), 2u);
    EXPECT_EQ(read.notes[0].start, 0);
    EXPECT_EQ(read.notes[0].end, 24);
    EXPECT_EQ(read.notes[0].velocity, 64);
    EXPECT_EQ(read.notes[1].start, 12);
    EXPECT_EQ(read.notes[1].end, 60);
    EXPECT_EQ(read.notes[1].velocity, 110);

    // On the grid, the note starting at tick 12 rounds into step 1 and takes its accent from
    // velocity 110.
    const Imported r = importBytes(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(stepOf(r.result, 0).slide); // ended right at step 1
    EXPECT_TRUE(stepOf(r.result, 1).accent);
    EXPECT_TRUE(stepOf(r.result, 1).slide); // 60 > 2 * 24 + 1
}

TEST(MidiImportNotes, SlideNeedsMoreThanOneTickIntoTheNextStep) {
    const struct {
        std::int64_t end;
        bool slide;
    } cases[] = {{12, false}, {24, false}, {25, false}, {26, true}, {47, true}, {100, true}};
    for (const auto& c : cases) {
        const Imported r = importBytes(noteFile({{0, c.end, 48}, {24, 30, 50}}));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(stepOf(r.result, 0).slide, c.slide) << "end " << c.end;
        EXPECT_FALSE(stepOf(r.result, 1).slide);
    }
}

TEST(MidiImportNotes, AccentFromVelocityAndLowestKeyWinsAChord) {
    // Keys 55 and 52 sound together at tick 0 with velocities 99 and 100, and the lower key 52
    // takes step 0. The soft import below shows that a lone velocity of 99 is not accented.
    const Imported r =
        importBytes(noteFile({{0, 10, 55, 99}, {0, 10, 52, 100}, {24, 30, 50, 127}}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(keysOf(r.result, 0, 2), (std::vector<int>{52, 50}));
    EXPECT_TRUE(stepOf(r.result, 0).accent);
    EXPECT_TRUE(stepOf(r.result, 1).accent);
    const Imported soft = importBytes(noteFile({{0, 10, 52, 99}, {24, 30, 50, 1}}));
    EXPECT_FALSE(stepOf(soft.result, 0).accent);
}

TEST(MidiImportNotes, ModWheelMarksVibrato) {
    std::vector<Event> list = noteEvents({{0, 8, 48}, {24, 32, 48}, {48, 56, 50}, {72, 80, 52}});
    list.push_back({23, {0xB0, 1, 90}});  // rounds to step 1
    list.push_back({48, {0xB0, 1, 0}});   // the wheel back at rest marks nothing
    list.push_back({72, {0xB0, 7, 100}}); // another controller
    const Imported r = importBytes(file(header(0, 1, 96), {chunk(events(list))}));
    ASSERT_TRUE(r.ok) << r.error;
    // Four steps with no repeat among them keep the length at 4, so each step's vibrato flag can
    // be checked.
    ASSERT_EQ(r.result.maxLength, 4);
    EXPECT_FALSE(stepOf(r.result, 0).vibrato);
    EXPECT_TRUE(stepOf(r.result, 1).vibrato);
    EXPECT_FALSE(stepOf(r.result, 2).vibrato);
    EXPECT_FALSE(stepOf(r.result, 3).vibrato);
}

TEST(MidiImportNotes, RunningStatusMetaAndSysexAreFollowed) {
    // Running status lets delta 0x18, 24 ticks, be followed straight by key 50 under status 0x91,
    // and the program change must be known to take one data byte so that 0x0C is read as the next
    // delta.
    Bytes track = {0x00, 0xFF, 0x03, 0x04, 'B',  'a',  's', 's', // track name
                   0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,           // system exclusive
                   0x00, 0x91, 48,   100,                        // note on, channel 2
                   0x18, 50,   64,                               // running status: note on
                   0x00, 48,   0,                                // velocity 0: off
                   0x00, 0xC1, 5,                                // program change, one byte
                   0x0C, 0x81, 50,   0,                          // note off
                   0x00, 0xFF, 0x2F, 0x00};
    const Imported r = importBytes(file(header(0, 1, 96), {chunk(track)}));
    ASSERT_TRUE(r.ok) << r.error;
    // Notes on channel 2 are imported: key 50 at tick 24 lands in step 1, and key 48's velocity of
    // 100 accents step 0.
    EXPECT_EQ(keysOf(r.result, 0, 2), (std::vector<int>{48, 50}));
    EXPECT_TRUE(stepOf(r.result, 0).accent);
}

TEST(MidiImportNotes, OpenNotesCarryAcrossTracksAndEndLast) {
    // Format 1: the note-off of key 48 lives in the second track; key 50 never ends.
    const Bytes bytes =
        file(header(1, 2, 96), {chunk(events({{0, {0x90, 48, 64}}, {24, {0x90, 50, 64}}})),
                                chunk(events({{40, {0x80, 48, 0}}}))});
    MidiRead read;
    std::string error;
    ASSERT_TRUE(parseMidiFile(bytes.data(), bytes.size(), read, error)) << error;
    ASSERT_EQ(read.notes.size(), 2u);
    EXPECT_EQ(read.notes[0].end, 40);
    EXPECT_EQ(read.notes[1].key, 50);
    EXPECT_EQ(read.notes[1].end, 40); // the latest end seen
}

TEST(MidiImportLine, RepeatingLineShortensToItsPeriod) {
    const std::vector<int> eight = {36, 48, -1, 39, 36, 43, 46, 36};
    const std::vector<int> five = {36, 38, 40, 41, 43};
    // Cycles the line out to count keys; the five-step line taken to 16 gives three whole copies
    // and one more 36.
    auto repeat = [](const std::vector<int>& line, std::size_t count) {
        std::vector<int> keys;
        for (std::size_t i = 0; i < count; ++i)
            keys.push_back(line[i % line.size()]);
        return keys;
    };
    // The expectations show a period is taken only when it divides the slot count and every step
    // matches, accents included: 16 slots of a 5-step line stay 16, one accent at step 13 of 32
    // blocks every period, accents at 13 and 29 allow 16, and 200 slots of a 7-step line find no
    // period and are cut to 128.
    const struct {
        const char* what;
        Bytes bytes;
        int length;
    } cases[] = {
        {"8-step line four times", lineFile(repeat(eight, 32)), 8},
        {"5-step line inside 16 slots", lineFile(repeat(five, 16)), 16},
        {"one note sixteen times", lineFile(std::vector<int>(16, 40)), 1},
        {"a single note", lineFile({40}), 1},
        {"accent once", lineFile(repeat({36, 38, 40, 41}, 32), {13}), 32},
        {"accent in both halves", lineFile(repeat({36, 38, 40, 41}, 32), {13, 29}), 16},
        {"accent in every period",
         lineFile(repeat({36, 38, 40, 41}, 32), {1, 5, 9, 13, 17, 21, 25, 29}), 4},
        {"last period differs", lineFile({36, -1, 36, -1, 36, -1, 36, 40}), 8},
        {"200 distinct steps keep the first 128",
         lineFile(repeat({36, 37, 38, 39, 40, 41, 42}, 200)), 128},
    };
    for (const auto& c : cases) {
        const Imported r = importBytes(c.bytes);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(r.result.maxLength, c.length) << c.what;
        // The preset's step-count parameter repeats the pattern length.
        EXPECT_EQ(presetValue(r.result, kParamSeqSteps), c.length) << c.what;
    }
}

TEST(MidiImportLine, NoteFarAwayGivesAtMost1024SlotsBeforeTheCut) {
    // A note at step 5000 makes 1024 slots (no period), of which 128 are kept.
    const Imported r = importBytes(noteFile({{0, 8, 48}, {24 * 5000, 24 * 5000 + 8, 50}}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result.maxLength, 128);
    // Only note 48 is left in the kept slots; step 5000 lies beyond the cut.
    std::vector<int> expected(128, -1);
    expected[0] = 48;
    EXPECT_EQ(keysOf(r.result, 0, 128), expected);
}

TEST(MidiImportOctave, ChoosesTheShiftThatKeepsMostNotesInRange) {
    // Key 60 alone: pattern octave 2 puts it at note 0, octave 0 of the step, as 36 + 0 + 12 * 2.
    const Imported single = importBytes(lineFile({60}));
    ASSERT_TRUE(single.ok) << single.error;
    EXPECT_EQ(stepOf(single.result, 0).note, 0);
    EXPECT_EQ(stepOf(single.result, 0).octave, 0);
    EXPECT_EQ(presetValue(single.result, kParamPatternOctave), 2);
    EXPECT_EQ(presetValue(single.result, kParamMode), 1);
    EXPECT_EQ(presetValue(single.result, kParamSeqSteps), 1);
    EXPECT_EQ(single.result.clampedNotes, 0);

    std::vector<int> wide;
    for (int k = 24; k <= 95; ++k)
        wide.push_back(k);
    const Imported r = importBytes(lineFile(wide));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.result.maxLength, 72);
    // Six octaves for a window of five: shifts 1 and 2 both leave one octave out, 1 is lower.
    EXPECT_EQ(r.result.clampedNotes, 12);
    EXPECT_EQ(presetValue(r.result, kParamPatternOctave), 1);
    for (int i = 0; i < 72; ++i) {
        const Step s = stepOf(r.result, i);
        EXPECT_EQ(s.note, (24 + i) % 12);
        // With pattern octave 1, key k needs step octave k / 12 - 4, clamped to -2..2; key 24
        // gives -2, and key 95 would need 3.
        EXPECT_EQ(s.octave, std::clamp((24 + i) / 12 - 3 - 1, -2, 2));
    }
    EXPECT_EQ(stepOf(r.result, 71).octave, 2); // key 95 pulled down an octave

    // Keys 0 and 5 lie far below the other tests' keys; the import picks pattern octave -3 and
    // keeps their notes 0 and 5.
    const Imported low = importBytes(lineFile({0, 5}));
    ASSERT_TRUE(low.ok) << low.error;
    EXPECT_EQ(presetValue(low.result, kParamPatternOctave), -3);
    EXPECT_EQ(stepOf(low.result, 0).note, 0);
    EXPECT_EQ(stepOf(low.result, 1).note, 5);
}

TEST(MidiImportResult, PresetCarriesNameAuthorAndDescription) {
    const Imported r = importBytes(lineFile({36, 48}), "Acid Line");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result.preset.name, "Acid Line");
    EXPECT_EQ(r.result.preset.author, "Imported");
    // rfind from position 0 can only match at the start, so this checks that the description
    // begins with that text.
    EXPECT_EQ(r.result.preset.description.rfind("Imported from a MIDI file. The notes", 0), 0u);
    EXPECT_EQ(r.result.patternCount, 1);
    EXPECT_TRUE(r.result.data.hasSteps);
    EXPECT_FALSE(r.result.data.hasChain);
    // The two notes fill steps 0 and 1; every other bank entry must stay kEmptyStep.
    for (int i = 2; i < kBankSize; ++i)
        ASSERT_EQ(r.result.data.bank[i], kEmptyStep) << i;
}

TEST(MidiImportErrors, EachFailureHasItsMessage) {
    const std::string notMidi = "Not a MIDI file.";
    const std::string format = "Only format 0 and format 1 MIDI files are read.";
    const std::string smpte = "That MIDI file is timed in SMPTE frames rather than in beats.";
    const std::string coarse = "That MIDI file's resolution is too coarse to read as steps.";
    const std::string noNotes = "That MIDI file has no notes in it.";
    const Bytes oneNote = events(noteEvents({{0, 10, 48}}));
    const std::string text = "C-3 1 0 0\nD-3 1 1 0\n";
    Bytes shortHeader = header(0, 1, 96);
    // One byte short of the 14-byte header.
    shortHeader.resize(13);
    // Format 0x100 has a low byte of 0, so reading only that byte would take it for format 0;
    // division 3 leaves under one tick a sixteenth. A chunk not tagged as a track is skipped,
    // which leaves no notes.
    const struct {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"empty", {}, notMidi},
        {"a text file", Bytes(text.begin(), text.end()), notMidi},
        {"13 bytes", shortHeader, notMidi},
        {"RIFF", file({'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, {chunk(oneNote)}),
         notMidi},
        {"format 2", file(header(2, 1, 96), {chunk(oneNote)}), format},
        {"format 0x100", file(header(256, 1, 96), {chunk(oneNote)}), format},
        {"SMPTE 25 fps", file(header(0, 1, 0xE728), {chunk(oneNote)}), smpte},
        {"division 0", file(header(0, 1, 0), {chunk(oneNote)}), coarse},
        {"division 3", file(header(0, 1, 3), {chunk(oneNote)}), coarse},
        {"controllers only",
         file(header(0, 1, 96), {chunk(events({{0, {0xB0, 1, 64}}, {24, {0xB0, 1, 0}}}))}),
         noNotes},
        {"no track", header(0, 0, 96), noNotes},
        {"a chunk that is not a track",
         file(header(0, 1, 96), {Bytes{'M', 'T', 'r', 'x', 0, 0, 0, 3, 0x90, 48, 64}}), noNotes},
        {"header length past the end",
         [] {
             Bytes b = file(header(0, 1, 96), {chunk(events(noteEvents({{0, 10, 48}})))});
             // Byte 7 is the low byte of the header's stated length; 200 makes the header run past
             // the whole file, so no track is found and the failure is no notes rather than not
             // MIDI.
             b[7] = 200;
             return b;
         }(),
         noNotes},
        {"note-on with a status byte for its key",
         file(header(0, 1, 96), {chunk({0, 0x90, 0x90, 64})}), noNotes},
    };
    for (const auto& c : cases) {
        const Imported r = importBytes(c.bytes);
        // A failed import leaves the result empty: no pattern, no preset values and no steps.
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.message) << c.what;
        EXPECT_EQ(r.result.patternCount, 0) << c.what;
        EXPECT_TRUE(r.result.preset.values.empty()) << c.what;
        EXPECT_FALSE(r.result.data.hasSteps) << c.what;
    }
    std::string error;
    AblImport out;
    // A null pointer with a non-zero size is reported as not MIDI.
    EXPECT_FALSE(parseMidiPattern(nullptr, 100, "x", out, error));
    EXPECT_EQ(error, notMidi);
}

TEST(MidiImportHostile, BrokenTracksEndTheirReadingOnly) {
    const Bytes twoNotes = events(noteEvents({{0, 10, 48}, {24, 30, 50}}));
    Bytes cutMidEvent = twoNotes;
    cutMidEvent.resize(cutMidEvent.size() - 1); // the last note-off loses its velocity
    // Damage stops the reading of that track only, and notes already read stay. Sixty-four bytes
    // with the top bit set make a delta that never ends, the meta event states a length past the
    // track's end, and a data byte with no earlier status gives nothing to follow, so each keeps
    // only what came before it.
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<int> keys;
    } cases[] = {
        {"stated length far past the end",
         file(header(0, 1, 96), {chunk(twoNotes, 0x7FFFFFFF)}),
         {48, 50}},
        {"cut in the middle of an event", file(header(0, 1, 96), {chunk(cutMidEvent)}), {48, 50}},
        {"a delta that never ends",
         [&] {
             Bytes t = events(noteEvents({{0, 10, 48}}));
             t.insert(t.end(), 64, 0xFF);
             t.insert(t.end(), twoNotes.begin(), twoNotes.end());
             return file(header(0, 1, 96), {chunk(t)});
         }(),
         {48}},
        {"a meta event longer than the track",
         [&] {
             Bytes t = events(noteEvents({{0, 10, 48}}));
             t.insert(t.end(), {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'x'});
             return file(header(0, 1, 96), {chunk(t)});
         }(),
         {48}},
        {"a data byte with no running status",
         file(header(0, 1, 96), {chunk(Bytes{0, 48, 64})}),
         {}},
        {"second track broken, first read",
         file(header(1, 2, 96), {chunk(twoNotes), chunk({0x80})}),
         {48, 50}},
        {"more tracks stated than present",
         file(header(1, 60000, 96), {chunk(twoNotes)}),
         {48, 50}},
        {"track count zero reads nothing", file(header(0, 0, 96), {chunk(twoNotes)}), {}},
    };
    for (const auto& c : cases) {
        const Imported r = importBytes(c.bytes);
        // An empty key list marks a case where nothing is read and the import fails as having no
        // notes.
        if (c.keys.empty()) {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.error, "That MIDI file has no notes in it.") << c.what;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(keysOf(r.result, 0, static_cast<int>(c.keys.size())), c.keys) << c.what;
    }
}

TEST(MidiImportHostile, NoteCountIsCapped) {
    // Three hundred thousand notes that never end, all on one tick.
    Bytes track{0x00, 0x90, 48, 64};
    // After the first full note-on, each later one is a delta of 0 and two data bytes under
    // running status, with keys cycling from 36 to 59.
    for (int i = 1; i < 300000; ++i)
        track.insert(track.end(), {0x00, static_cast<std::uint8_t>(36 + i % 24), 64});
    const Bytes bytes = file(header(0, 1, 96), {chunk(track)});
    MidiRead read;
    std::string error;
    ASSERT_TRUE(parseMidiFile(bytes.data(), bytes.size(), read, error)) << error;
    // Only kMaxMidiNotes of the 300000 notes are kept.
    EXPECT_EQ(read.notes.size(), kMaxMidiNotes);
    const Imported r = importBytes(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    // Every note starts at tick 0, so step 0 takes the lowest kept key, 36.
    EXPECT_EQ(keysOf(r.result, 0, 1), std::vector<int>{36});
}

// Real-world files from a Debian package the test set-up installs.
std::vector<std::string> packageMidiFiles() {
    std::vector<std::string> files;
    // Lists the installed package's files through dpkg and keeps paths ending in .mid or .midi,
    // matched case-sensitively; if the command cannot start, the list is empty.
    FILE* list = ::popen("dpkg -L openttd-openmsx 2>/dev/null", "r");
    if (list == nullptr) return files;
    char line[4096];
    while (std::fgets(line, sizeof line, list) != nullptr) {
        std::string path(line);
        // fgets keeps the line ending, so it is trimmed before the suffix check.
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        const auto dot = path.rfind('.');
        if (dot != std::string::npos && (path.substr(dot) == ".mid" || path.substr(dot) == ".midi"))
            files.push_back(path);
    }
    ::pclose(list);
    return files;
}

TEST(MidiImportRealFiles, OpenMsxFilesImportOrFailWithAMessage) {
    const std::vector<std::string> files = packageMidiFiles();
    // With no files the test fails, instead of passing with nothing checked.
    ASSERT_FALSE(files.empty()) << "the openttd-openmsx package is not installed";
    const std::set<std::string> messages = {
        "Not a MIDI file.",
        "Only format 0 and format 1 MIDI files are read.",
        "That MIDI file is timed in SMPTE frames rather than in beats.",
        "That MIDI file's resolution is too coarse to read as steps.",
        "That MIDI file has no notes in it.",
    };
    int imported = 0;
    for (const std::string& path : files) {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        // Reads the whole file as raw bytes; the extra parentheses keep the declaration from being
        // parsed as a function.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Imported r = importBytes(bytes, "Real");
        // A file may fail, but only with one of the known messages; one that imports must give one
        // pattern of 1 to kStepCount steps.
        if (!r.ok) {
            EXPECT_EQ(messages.count(r.error), 1u) << path << ": " << r.error;
            continue;
        }
        ++imported;
        EXPECT_EQ(r.result.patternCount, 1) << path;
        EXPECT_GE(r.result.maxLength, 1) << path;
        EXPECT_LE(r.result.maxLength, kStepCount) << path;
    }
    // At least one packaged file must import.
    EXPECT_GT(imported, 0);
}

} // namespace
} // namespace mirzobaltek
