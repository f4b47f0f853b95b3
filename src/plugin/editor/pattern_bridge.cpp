/*
 * Implements PatternAccess for the editor over the instance's parameters, step bank, player and
 * preset controller. Reads use the shown parameter values and the player's playback state. Step,
 * transpose, chain-setting and generator edits write the bank directly and mark the preset edited.
 * Pattern, octave and seed changes go to the host as gestures through EditorEdits. seqShownPattern
 * decides where generation, chain settings, pattern stepping and export apply.
 */
#include "plugin/editor/pattern_bridge.h"

#include <algorithm>

#include "interchange/midi_dragout.h"
#include "pattern/generator_settings.h"

namespace mirzobaltek {

namespace {

bool validPattern(int pattern) {
    return pattern >= 0 && pattern < kPatternCount;
}

bool validStep(int step) {
    return step >= 0 && step < kStepCount;
}

} // namespace

PatternBridge::PatternBridge(ParamStore& params, SequenceData& data, SequencerPlayer& player,
                             PresetController& presets, const HostServices& host)
    : params_(params), data_(data), player_(player), presets_(presets), edits_(params, host) {}

PlayMode PatternBridge::shownMode() const {
    return choiceOf<PlayMode>(params_.shownReal(kParamMode));
}

RealValueOf PatternBridge::shownReals() const {
    return [this](std::uint32_t id) { return params_.shownReal(id); };
}

// ---- reading ----

Step PatternBridge::seqStep(int pattern, int step) {
    if (!validPattern(pattern) || !validStep(step)) return Step{};
    // The bank is flat and pattern-major, at index pattern * kStepCount + step. Out-of-range
    // coordinates return a default Step instead of reading the bank.
    return Step::unpack(data_.stepAt(pattern * kStepCount + step));
}

int PatternBridge::seqLength() {
    return stepCountFromValue(params_.shownReal(kParamSeqSteps));
}

int PatternBridge::seqPlayhead() {
    return player_.playhead();
}

bool PatternBridge::seqEnabled() {
    return shownMode() != PlayMode::Midi;
}

int PatternBridge::seqPattern() {
    // The parameter is 1-based: a shown value of 1 selects pattern 0, and anything past the end
    // clamps to the last pattern. A fractional value truncates, so 2.7 gives 1.
    return static_cast<int>(std::clamp(params_.shownReal(kParamPattern) - 1.0, 0.0,
                                       static_cast<double>(kPatternCount - 1)));
}

int PatternBridge::seqPlayingPattern() {
    return player_.playingPattern();
}

// While a chain runs the editor follows the playing pattern; with Stay it shows the selection.
int PatternBridge::seqShownPattern() {
    const int playing = player_.playingPattern();
    const int anchor = player_.anchorPattern();
    // The chain mode is read from the anchor pattern while it is valid, otherwise from the
    // selection. Any mode but Stay, with a valid playing pattern, makes the editor follow
    // playback.
    const int start = validPattern(anchor) ? anchor : seqPattern();
    if (validPattern(playing) && data_.chainMode(start) != ChainMode::Stay) return playing;
    return seqPattern();
}

// The selection waiting for its trigger; none while stopped or once it has taken over.
int PatternBridge::seqPendingPattern() {
    const int anchor = player_.anchorPattern();
    const int selected = seqPattern();
    // Example: anchor 2 with selection 5 reports 5 as pending. Once the anchor becomes 5, or is -1
    // while stopped, it reports -1.
    return anchor == -1 || anchor == selected ? -1 : selected;
}

bool PatternBridge::seqPatternEmpty(int pattern) {
    if (!validPattern(pattern)) return true;
    const PatternSteps steps = data_.pattern(pattern);
    return patternEmpty(steps);
}

bool PatternBridge::seqLive() {
    return shownMode() == PlayMode::Live;
}

int PatternBridge::seqLearnTarget() {
    return player_.learnTarget();
}

int PatternBridge::seqMappedNote(int target) {
    return data_.mappedNote(target);
}

int PatternBridge::seqPatternOctave() {
    return static_cast<int>(params_.shownReal(kParamPatternOctave));
}

double PatternBridge::shownPatternSetting(std::uint32_t id) {
    if (id == kParamChainMode) return static_cast<double>(data_.chainMode(seqShownPattern()));
    return data_.chainRepeat(seqShownPattern());
}

// ---- editing ----

void PatternBridge::seqSetStep(int pattern, int step, const Step& s) {
    if (!validPattern(pattern) || !validStep(step)) return;
    data_.setStepAt(pattern * kStepCount + step, s.pack());
    presets_.markEdited();
}

void PatternBridge::seqTranspose(int pattern, int semitones) {
    if (!validPattern(pattern)) return;
    PatternSteps steps = data_.pattern(pattern);
    // Each pattern keeps its own TransposeMemory across calls, so what transposePattern remembers
    // for one pattern never affects another.
    transposePattern(steps, semitones, transposeMemory_[pattern]);
    data_.setPattern(pattern, steps);
    presets_.markEdited();
}

// The audio thread takes the target by exchange, so exactly one key receives it.
void PatternBridge::seqSetLearnTarget(int target) {
    player_.setLearnTarget(target);
}

void PatternBridge::seqClearMap(int target) {
    data_.clearMap(target);
}

void PatternBridge::seqStepPattern(int delta) {
    const int target = steppedPattern(seqShownPattern(), delta, kPatternCount);
    // Stepping starts from the shown pattern, not the selection. The 0-based result is sent plus
    // one because the parameter is 1-based.
    edits_.gesture(kParamPattern, target + 1.0);
}

void PatternBridge::seqSetPatternOctave(int octave) {
    // Out-of-range octaves are clamped before the gesture, so 6 becomes 4.
    edits_.gesture(kParamPatternOctave, std::clamp(octave, -4, 4));
}

void PatternBridge::setShownPatternSetting(std::uint32_t id, double value) {
    // The value is rounded to a whole setting, so 2.5 becomes 3.
    const auto setting = static_cast<std::int32_t>(plugincore::roundHalfUp(value));
    if (id == kParamChainMode)
        data_.setChainMode(seqShownPattern(), setting);
    else
        data_.setChainRepeat(seqShownPattern(), setting);
    presets_.markEdited();
}

// ---- the generator ----

std::uint32_t PatternBridge::seqSeed() {
    return seedFromValue(params_.shownReal(kParamRandSeed));
}

std::uint32_t PatternBridge::seqSeedMax() {
    return kGeneratorSeedMax;
}

void PatternBridge::seqSetSeed(std::uint32_t seed) {
    // The gesture must come first: it hands the value over before seqGenerate reads the shown
    // parameters, so the new pattern follows the new seed.
    edits_.gesture(kParamRandSeed, static_cast<double>(seed));
    seqGenerate();
}

void PatternBridge::seqGenerate() {
    PatternSteps steps{};
    generatePattern(generatorSettings(shownReals()), steps);
    // The result replaces the shown pattern, which is the playing one while a chain runs rather
    // than the selection.
    data_.setPattern(seqShownPattern(), steps);
    presets_.markEdited();
}

void PatternBridge::seqGenerateNew() {
    ++genCounter_;
    // The counter changes on every press, so the salt's inputs differ even when two presses read
    // the same clock value. Going through seqSetSeed lets the host record the seed and regenerates
    // the pattern.
    const std::uint32_t salt = generatorSalt(genCounter_, monotonicNanoseconds());
    seqSetSeed(nextGeneratorSeed(seqSeed(), salt, seqSeedMax()));
}

// ---- export ----

std::string PatternBridge::seqExportMidi() {
    const int pattern = seqShownPattern();
    const PatternSteps steps = data_.pattern(pattern);
    // Exports the shown pattern at the tempo the player reports for its current block, using the
    // shown parameter values.
    return writeDragOutFile(dragOutExport(steps, pattern, player_.blockTempo(), shownReals()));
}

} // namespace mirzobaltek
