/*
 * Pins every built-in preset text against a table of the sounds it should hold. Each key and
 * display name is checked, along with the pattern flag and every parameter value that differs from
 * its default. The tests walk each text as plain lines: fixed header lines, then parameter groups
 * in table order, then an optional sequence section. Values are compared as text. The default of
 * each unlisted parameter is turned into text by asking the preset formatter for a one-value
 * preset, so a change to number formatting moves both sides together. A separate test re-parses
 * and re-formats each text to show it is byte for byte what a save would write.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "params/param_table.h"
#include "pattern/pattern.h"
#include "presets/builtin_presets.h"
#include "presets/core/preset_text.h"
#include "presets/instrument_presets.h"

namespace {

using mirzobaltek::kBuiltinPresetCount;
using mirzobaltek::kBuiltinPresets;
using mirzobaltek::kParamCount;
using mirzobaltek::kParams;
using mirzobaltek::PatternData;
using plugincore::PresetData;

// The sounds as the instrument's sound design sheet lists them: every value that differs from the
// parameter's default, as the text writes it. Everything else must be at its default.
struct Expected {
    // The built-in preset's lookup key, which must match the table slot at the same index.
    const char* key;
    // The display name from the text's name line; it need not match the key, as detuned_pair
    // shows.
    const char* name;
    // Whether the text carries a sequence section with steps; it decides both the trailing
    // Sequence group and the pattern checks.
    bool pattern;
    // Comma-separated "key value" items. A value may contain blanks, as in "rand_scale Major
    // Pent", because only the first blank splits. An empty string means every parameter sits at
    // its default.
    const char* values;
};

const Expected kExpected[] = {
    {"accent_pump", "Accent Pump", true,
     "cutoff 380, resonance 0.7, envmod 0.75, decay 350, accent 0.85, accent_threshold 90, "
     "accent_decay 180, drive 0.3, tone 10000, volume -7"},
    {"basement", "Basement", true,
     "waveform Square, cutoff 190, resonance 0.62, envmod 0.45, decay 1600, accent 0.7, "
     "accent_decay 160, slide_time 110, drive 0.35, tone 3800, volume -5, env_bias 1.1, "
     "acc_decay_time 600, droop 62, drift 0.35, mode Sequencer, gate 0.62, vib_depth 20, "
     "vib_rate 3.2, vib_delay 200, rand_seed 13, rand_scale Phrygian, rand_notes 0.42, "
     "rand_accent 0.14, rand_octave 0.3, rand_vibrato 0.08"},
    {"blank_slate", "Blank Slate", true, ""},
    {"classic_squelch", "Classic Squelch", true,
     "cutoff 420, resonance 0.78, envmod 0.8, decay 300, accent 0.7, drive 0.35, tone 9000, "
     "volume -7"},
    {"dark_engine", "Dark Engine", false,
     "waveform Square, cutoff 200, resonance 0.55, envmod 0.45, decay 800, accent 0.65, "
     "drive 0.25, tone 5000, volume -4"},
    {"daylight", "Daylight", true,
     "cutoff 980, resonance 0.55, envmod 0.55, decay 260, tracking 0.15, accent 0.65, "
     "accent_decay 55, slide_time 45, drive 0.24, tone 13000, volume -7, mode Sequencer, "
     "gate 0.44, swing 56, rand_seed 214, rand_scale Major Pent, rand_notes 0.72, "
     "rand_accent 0.25, rand_slide 0.14, rand_octave 0.18, rand_vibrato 0"},
    {"detuned_pair", "Detuned", false,
     "tuning -14, cutoff 610, resonance 0.68, envmod 0.62, decay 450, drive 0.28, tone 9500, "
     "volume -7"},
    {"dig_in", "Dig In", true,
     "cutoff 380, resonance 0.74, envmod 0.7, decay 260, accent 0.85, accent_decay 90, "
     "drive 0.45, tone 11000, volume -1, acc_sweep 4, acc_build 0.8, acc_gain 95, "
     "mode Sequencer, gate 0.45, dist_type Crunch"},
    {"dry_reference", "Dry Reference", false, "resonance 0.4, drive 0, tone 18000"},
    {"every_accent_alone", "Every Accent Alone", false,
     "cutoff 450, resonance 0.65, envmod 0.7, decay 320, accent 0.8, accent_decay 20, "
     "drive 0.25, tone 10000, volume -7"},
    {"factory_reset", "Factory Reset", false, ""},
    {"fifteen_steps", "Fifteen Steps", true,
     "resonance 0.66, envmod 0.68, decay 320, accent 0.68, slide_time 55, drive 0.28, "
     "tone 10000, volume -7, mode Sequencer, seq_steps 15, gate 0.45"},
    {"halo", "Halo", true,
     "cutoff 300, resonance 0.66, envmod 0.62, decay 700, accent 0.65, accent_decay 140, "
     "slide_time 90, drive 0.8, tone 14000, volume 0, acc_decay_time 300, mode Sequencer, "
     "gate 0.7, dist_type Lead, dist_mix 0.3"},
    {"homesick", "Homesick", true,
     "cutoff 380, resonance 0.5, decay 1200, accent 0.45, accent_decay 140, slide_time 90, "
     "drive 0.12, tone 6500, drift 0.2, mode Sequencer, seq_rate 1/8, gate 0.78, vib_depth 35, "
     "vib_rate 4.5, vib_delay 120, rand_seed 77, rand_notes 0.55, rand_accent 0.16, "
     "rand_slide 0.22, rand_octave 0.06, rand_vibrato 0.18"},
    {"long_fall", "Long Fall", true,
     "cutoff 900, resonance 0.45, envmod 0.7, decay 2500, accent 0.5, accent_decay 120, "
     "drive 0.1, tone 14000, volume -8"},
    {"machine_running", "Machine Running", true,
     "cutoff 440, resonance 0.72, envmod 0.72, decay 380, accent 0.7, drive 0.3, tone 9500, "
     "volume -7, mode Sequencer"},
    {"normal_decay", "Normal Decay", false,
     "cutoff 460, resonance 0.7, envmod 0.7, decay 900, accent 0.7, drive 0.3, tone 9000, "
     "volume -7, acc_decay_time 900"},
    {"open_sweep", "Open Sweep", false,
     "cutoff 700, resonance 0.6, envmod 0.65, decay 1600, accent 0.55, drive 0.15, tone 12000, "
     "volume -7"},
    {"oscillator", "Oscillator", true,
     "cutoff 340, resonance 1, envmod 0.75, decay 500, accent_decay 90, drive 0.15, tone 12000, "
     "volume -10, ladder 40, res_range 120"},
    {"plain_envelope", "Plain Envelope", false,
     "cutoff 380, resonance 0.65, envmod 0.7, decay 450, accent_decay 200, drive 0.25, "
     "tone 10000, volume -7, env_bias 0"},
    {"rubber_band", "Rubber Band", false,
     "cutoff 520, resonance 0.72, envmod 0.6, decay 420, slide_time 150, drive 0.3, tone 9000, "
     "volume -7"},
    {"screamer", "Screamer", true,
     "cutoff 560, resonance 0.92, envmod 0.85, decay 260, accent 0.9, accent_threshold 95, "
     "slide_time 50, drive 0.8, tone 7000, volume -9"},
    {"stompbox", "Stompbox", true,
     "cutoff 420, resonance 0.68, envmod 0.78, decay 320, accent 0.72, drive 0.7, tone 18000, "
     "volume -2, mode Sequencer, gate 0.55, dist_type Germanium"},
    {"sub_roll", "Sub Roll", false,
     "cutoff 260, resonance 0.2, envmod 0, decay 400, accent 0.4, slide_time 45, drive 0.1, "
     "tone 4000, volume -5"},
    {"swung_line", "Swung Line", true,
     "cutoff 470, resonance 0.7, envmod 0.66, decay 280, accent 0.72, accent_decay 60, "
     "slide_time 45, drive 0.32, tone 9000, volume -7, mode Sequencer, gate 0.38, swing 66.7"},
    {"teeth", "Teeth", true,
     "cutoff 600, resonance 0.92, envmod 0.85, decay 220, accent 0.95, accent_decay 75, "
     "slide_time 40, drive 0.85, tone 7000, volume -10, acc_sweep 4.5, acc_build 0.85, "
     "ladder 145, res_range 104, mode Sequencer, gate 0.4, rand_seed 666, rand_scale Blues, "
     "rand_notes 0.95, rand_accent 0.7, rand_slide 0.28, rand_octave 0.45, rand_vibrato 0"},
    {"tin_whistle", "Tin Whistle", false,
     "waveform Square, cutoff 1100, resonance 0.8, envmod 0.55, decay 240, accent 0.7, "
     "accent_decay 55, slide_time 40, drive 0.4, tone 11000, volume -8"},
    {"tired_machine", "Tired Machine", true,
     "tuning -6, cutoff 520, resonance 0.6, envmod 0.55, decay 650, accent_decay 80, "
     "slide_time 70, drive 0.25, tone 7500, volume -7, env_bias 1.15, droop 38, drift 0.55"},
    {"vibrato_steps", "Vibrato Steps", true,
     "cutoff 520, resonance 0.6, envmod 0.6, decay 700, accent_decay 90, slide_time 70, "
     "drive 0.22, tone 11000, volume -7, mode Sequencer, seq_rate 1/8, seq_steps 8, gate 0.8, "
     "vib_depth 40, vib_rate 5.5, vib_delay 90"},
    {"wide_range", "Wide Range", false,
     "cutoff 480, resonance 0.62, envmod 0.6, decay 500, tracking 0.6, accent 0.65, drive 0.25, "
     "tone 10000, volume -7"},
};

// Adding or removing a built-in preset without updating this table fails the build instead of
// leaving rows unchecked.
static_assert(std::size(kExpected) == kBuiltinPresetCount);

// Parameters with ids 0 to 39 must be written in every preset; the ones after them appear only
// where a preset needs them.
constexpr std::uint32_t kWrittenParams = 40;
// The group headings every preset text has, in this order, before any extra Drive or Sequence
// group.
const char* const kGroupOrder[] = {"VCO",    "VCF",  "Accent",    "Slide",   "Drive",
                                   "Output", "Mods", "Sequencer", "Vibrato", "Generator"};

// Splits on '\n' only. A final newline adds no empty element, but a blank line between sections
// does, which the header test relies on at index 5.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// key -> value text, as written in the parameter lines of the text.
std::map<std::string, std::string> writtenValues(const std::string& text) {
    // Only lines containing " = " whose left side is a known parameter key are kept. Header keys
    // such as name and format are skipped this way. A key written twice keeps its last value,
    // which is why the group test counts repeats separately.
    std::map<std::string, std::string> values;
    for (const std::string& line : lines(text)) {
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        if (mirzobaltek::paramByKey(key.c_str()) != nullptr) values[key] = line.substr(eq + 3);
    }
    return values;
}

// The text a parameter line holds for a plain value, the way the formatter writes it.
std::string valueText(const plugincore::ParamDesc& desc, double plain) {
    // Formats a preset holding just this one value, then cuts the value out of its line. For a
    // formatted line "\ncutoff = 420\n" the result is "420".
    PresetData one;
    one.values.push_back({desc.id, plain});
    const std::string text = mirzobaltek::formatPreset(one);
    const std::string prefix = std::string(desc.key) + " = ";
    // Searching with the leading newline anchors the match at the start of a line, so "decay = "
    // cannot match inside "accent_decay = ".
    const std::size_t at = text.find("\n" + prefix);
    return text.substr(at + 1 + prefix.size(), text.find('\n', at + 1) - at - 1 - prefix.size());
}

// Turns a listed item such as "seq_rate 1/8" into the entry seq_rate → "1/8"; each item is trimmed
// first, and empty items are skipped.
std::map<std::string, std::string> expectedChanges(const char* list) {
    std::map<std::string, std::string> out;
    std::string item;
    std::istringstream in(list);
    while (std::getline(in, item, ',')) {
        plugincore::trim(item);
        if (item.empty()) continue;
        const std::size_t space = item.find(' ');
        out[item.substr(0, space)] = item.substr(space + 1);
    }
    return out;
}

// The keys are compared byte-wise, and strictly rising order also proves no key repeats. Matching
// each one to kExpected ties every table row to its built-in slot.
TEST(BuiltinPresets, KeysAreUniqueLowerCaseAndInKeyOrder) {
    for (std::size_t i = 0; i < kBuiltinPresetCount; ++i) {
        const std::string key = kBuiltinPresets[i].key;
        EXPECT_EQ(key, kExpected[i].key);
        EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || c == '_';
        })) << key;
        if (i > 0) {
            EXPECT_LT(std::string(kBuiltinPresets[i - 1].key), key);
        }
    }
}

// The lookup returns the address of the table entry itself. It matches exact keys only: a display
// name, trailing blank, upper case or prefix all give null, and so does an empty key.
TEST(BuiltinPresets, FindBuiltinPresetMatchesKeysExactly) {
    for (const auto& preset : kBuiltinPresets)
        EXPECT_EQ(mirzobaltek::findBuiltinPreset(preset.key), &preset);
    for (const char* other : {"", "Factory Reset", "factory_reset ", "FACTORY_RESET", "factory"})
        EXPECT_EQ(mirzobaltek::findBuiltinPreset(other), nullptr) << other;
}

TEST(BuiltinPresets, HeaderLinesNameAuthorAndDescribeTheSound) {
    for (std::size_t i = 0; i < kBuiltinPresetCount; ++i) {
        SCOPED_TRACE(kExpected[i].key);
        const std::vector<std::string> l = lines(kBuiltinPresets[i].text);
        // Six lines are needed before they are indexed: comment, format, name, author, description
        // and the blank line after them.
        ASSERT_GE(l.size(), 6u);
        EXPECT_EQ(l[0], "# MirzoBaltek preset");
        EXPECT_EQ(l[1], "format = 1");
        EXPECT_EQ(l[2], std::string("name = ") + kExpected[i].name);
        EXPECT_EQ(l[3], "author = MirzoBaltek");
        ASSERT_TRUE(l[4].starts_with("description = "));
        // 14 is the length of "description = ".
        const std::string description = l[4].substr(14);
        // A paragraph of prose: several sentences, no leftover placeholder.
        EXPECT_GT(description.size(), 150u);
        EXPECT_GE(std::count(description.begin(), description.end(), '.'), 2);
        EXPECT_EQ(description.back(), '.');
        EXPECT_EQ(l[5], "");
    }
}

TEST(BuiltinPresets, DescriptionsAreAllDifferent) {
    std::set<std::string> seen;
    for (const auto& preset : kBuiltinPresets) {
        PresetData data;
        std::string error;
        // ASSERT stops this test at the first text that does not parse, since its description
        // would be meaningless.
        ASSERT_TRUE(mirzobaltek::parsePreset(preset.text, std::strlen(preset.text), data, error));
        EXPECT_TRUE(seen.insert(data.description).second) << preset.key;
    }
}

TEST(BuiltinPresets, ValuesDifferFromDefaultsExactlyAsListed) {
    for (std::size_t i = 0; i < kBuiltinPresetCount; ++i) {
        SCOPED_TRACE(kExpected[i].key);
        const std::map<std::string, std::string> written = writtenValues(kBuiltinPresets[i].text);
        std::map<std::string, std::string> changes = expectedChanges(kExpected[i].values);
        // Every parameter below kWrittenParams must have a line. Its text must be either the
        // listed value or the formatter's text for the default. Each listed item is removed once
        // it is matched, so anything left over at the end was listed but never written.
        for (std::uint32_t id = 0; id < kWrittenParams; ++id) {
            const plugincore::ParamDesc& desc = kParams[id];
            const auto it = written.find(desc.key);
            ASSERT_NE(it, written.end()) << desc.key << " is not written";
            const auto change = changes.find(desc.key);
            const std::string want =
                change != changes.end() ? change->second : valueText(desc, desc.defaultValue);
            EXPECT_EQ(it->second, want) << desc.key;
            if (change != changes.end()) changes.erase(change);
        }
        // Past id 39 only the drive model and the chain settings may appear.
        std::set<std::string> extra;
        for (const auto& [key, value] : written)
            if (mirzobaltek::paramByKey(key.c_str())->id >= kWrittenParams) extra.insert(key);
        const std::string k = kExpected[i].key;
        std::set<std::string> allowed;
        // Only the three presets with a second Drive group may write the drive model settings.
        // Only the two blank presets may write the pattern and chain settings. Every other preset
        // must have no keys past id 39.
        if (k == "dig_in" || k == "halo" || k == "stompbox")
            allowed = {"dist_type", "dist_mix", "dist_bias"};
        if (k == "blank_slate" || k == "factory_reset")
            allowed = {"pattern", "chain_mode", "chain_length"};
        EXPECT_EQ(extra, allowed);
        for (const std::string& key : extra) {
            const plugincore::ParamDesc& desc = *mirzobaltek::paramByKey(key.c_str());
            const auto change = changes.find(key);
            EXPECT_EQ(written.at(key),
                      change != changes.end() ? change->second : valueText(desc, desc.defaultValue))
                << key;
            if (change != changes.end()) changes.erase(change);
        }
        // The message is only built when the check fails, so begin() is dereferenced only when
        // changes holds at least one entry.
        EXPECT_TRUE(changes.empty()) << changes.begin()->first << " listed but not written";
    }
}

TEST(BuiltinPresets, GroupsComeInTableOrderWithEveryParameterOnce) {
    for (std::size_t i = 0; i < kBuiltinPresetCount; ++i) {
        SCOPED_TRACE(kExpected[i].key);
        std::vector<std::string> groups;
        std::map<std::string, int> seen;
        std::string group;
        for (const std::string& line : lines(kBuiltinPresets[i].text)) {
            // Any "# " line except the file's opening comment and the "# Pattern" lines starts a
            // new group. Every parameter line after it must belong to that group according to the
            // parameter table.
            if (line.starts_with("# ") && line != "# MirzoBaltek preset" &&
                !line.starts_with("# Pattern")) {
                group = line.substr(2);
                groups.push_back(group);
                continue;
            }
            const std::size_t eq = line.find(" = ");
            if (eq == std::string::npos) continue;
            const auto* desc = mirzobaltek::paramByKey(line.substr(0, eq).c_str());
            if (desc == nullptr) continue;
            EXPECT_EQ(group, desc->group) << desc->key;
            // Counts each parameter across all groups, so a key repeated in a second group is
            // caught even though writtenValues would have hidden it.
            ++seen[desc->key];
        }
        std::vector<std::string> want(std::begin(kGroupOrder), std::end(kGroupOrder));
        const std::string k = kExpected[i].key;
        // The three drive presets end their groups with a second Drive group holding the drive
        // model, and pattern presets then add a Sequence group.
        if (k == "dig_in" || k == "halo" || k == "stompbox") want.push_back("Drive");
        if (kExpected[i].pattern) want.push_back("Sequence");
        EXPECT_EQ(groups, want);
        for (const auto& [key, count] : seen)
            EXPECT_EQ(count, 1) << key;
    }
}

// Apart from the second Drive group, each text is exactly what the formatter writes for its own
// values and pattern: nothing was typed by hand that a save would write differently.
TEST(BuiltinPresets, TextsAreWhatTheFormatterWrites) {
    for (const auto& preset : kBuiltinPresets) {
        SCOPED_TRACE(preset.key);
        std::string text = preset.text;
        // The outer search starts just past the first Drive heading, so it finds only a second
        // one. With no Drive heading at all, npos + 1 wraps to 0 and the outer search still finds
        // nothing.
        const std::size_t second = text.find("\n# Drive\n", text.find("\n# Drive\n") + 1);
        if (second != std::string::npos) {
            // The erase runs from the newline before the second heading up to and including the
            // first newline of the next blank line. For "x\n\n# Drive\nd = 1\n\n# Sequence" it
            // leaves "x\n\n# Sequence". With no later blank line, it cuts to the end of the text.
            const std::size_t end = text.find("\n\n", second + 1);
            text.erase(second, (end == std::string::npos ? text.size() : end + 1) - second);
        }
        PresetData data;
        PatternData pattern;
        std::string error;
        ASSERT_TRUE(mirzobaltek::parsePreset(text.data(), text.size(), data, &pattern, error));
        // The pattern is passed only when the text held steps, so presets without one must format
        // without any sequence section.
        EXPECT_EQ(mirzobaltek::formatPreset(data, pattern.hasSteps ? &pattern : nullptr), text);
    }
}

TEST(BuiltinPresets, PatternSectionsHoldOneSixteenStepLineEach) {
    std::set<std::vector<std::uint16_t>> lines16;
    for (std::size_t i = 0; i < kBuiltinPresetCount; ++i) {
        SCOPED_TRACE(kExpected[i].key);
        const char* text = kBuiltinPresets[i].text;
        PatternData pattern;
        // The scanner fills the bank from the text's pattern lines; hasSteps tells whether any
        // were found.
        mirzobaltek::scanPatternLines(text, std::strlen(text), pattern);
        ASSERT_EQ(pattern.hasSteps, kExpected[i].pattern);
        if (!pattern.hasSteps) continue;
        for (int p = 1; p < mirzobaltek::kPatternCount; ++p)
            EXPECT_TRUE(mirzobaltek::patternEmpty(mirzobaltek::bankPattern(pattern.bank, p)));
        auto first = mirzobaltek::bankPattern(pattern.bank, 0);
        for (int s = 16; s < mirzobaltek::kStepCount; ++s)
            EXPECT_EQ(first[static_cast<std::size_t>(s)] & 0xFFEF, 0) << "step " << s + 1;
        std::vector<std::uint16_t> steps(first.begin(), first.begin() + 16);
        // Compares the first sixteen packed steps across presets, so two presets can never share
        // the same line.
        EXPECT_TRUE(lines16.insert(steps).second) << "same line as another preset";

        int notes = 0;
        std::set<int> pitches;
        for (std::uint16_t v : steps) {
            const mirzobaltek::Step s = mirzobaltek::Step::unpack(v);
            // Steps whose unpacked note is negative are not counted as notes.
            if (s.note < 0) continue;
            ++notes;
            // Pitch folds the octave in, so note 3 in octave 1 counts as 15 and differs from note
            // 3 in octave 0.
            pitches.insert(s.note + 12 * s.octave);
        }
        if (std::string(kExpected[i].key) == "blank_slate") {
            for (std::uint16_t v : steps) {
                const mirzobaltek::Step s = mirzobaltek::Step::unpack(v);
                EXPECT_EQ(s.note, 0);
                EXPECT_EQ(s.octave, 0);
                EXPECT_FALSE(s.slide || s.accent || s.vibrato);
            }
        } else {
            // A line, not a drone: several notes at several pitches.
            EXPECT_GE(notes, 8);
            EXPECT_GE(pitches.size(), 3u);
        }
    }
}

} // namespace
