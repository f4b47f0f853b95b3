/*
 * A test fake of the pattern bank: steps, chain mode and repeat per pattern, the learned key map
 * and transpose memory live in its own arrays, while every other setting is read and written
 * through the FakeDelegate. Settings it changes go out as a begin, set, end gesture, like edits
 * the host records. The constructor hooks the delegate's redirect so that the per-pattern chain
 * parameters resolve to the shown pattern's slot, and the destructor unhooks it. play and stop set
 * the playing, anchor and playhead values that decide which pattern is shown and which is pending.
 */
#include "gui/bank_fake.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "interchange/midifile.h"
#include "params/param_table.h"

namespace gui_test {

using namespace mirzobaltek;

namespace {

// Marks a key with no target; read as int8_t it is -1, which validTarget rejects, so no lookup
// ever matches an unmapped key.
constexpr std::uint8_t kUnmapped = 255;
// Indexed by the seq rate value, clamped to 0..4 in seqExportMidi.
constexpr double kStepsPerBeat[] = {8.0, 6.0, 4.0, 3.0, 2.0}; // by seq_rate

bool validPattern(int p) {
    return p >= 0 && p < kPatternCount;
}

// -1 is kept out on purpose: it means "no target" for learnTarget and "all" for seqClearMap.
bool validTarget(int t) {
    return validPattern(t) || t == -2 || t == -3;
}

} // namespace

BankPatterns::BankPatterns(FakeDelegate& delegate) : delegate_(delegate) {
    defaultBank(bank_);
    chainMode_.fill(0.0);
    chainRepeat_.fill(1.0);
    noteMap_.fill(kUnmapped);
    // Returns nullptr for ids that are not per-pattern; of the per-pattern ids, chain mode maps to
    // chainMode and every other one to chainRepeat of the shown pattern.
    delegate_.redirect = [this](std::uint32_t id) -> double* {
        if (!isPerPatternParam(id)) return nullptr;
        const int shown = seqShownPattern();
        return id == kParamChainMode ? &chainMode(shown) : &chainRepeat(shown);
    };
}

BankPatterns::~BankPatterns() {
    delegate_.redirect = nullptr;
}

double BankPatterns::value(std::uint32_t id) {
    return delegate_.value(id);
}

// A change the host records: the value at once, then one whole gesture.
void BankPatterns::gesture(std::uint32_t id, double v) {
    // Clamped first so the value set inside the gesture already lies in the parameter's range.
    const double clamped = plugincore::paramClamp(kParams[id], v);
    delegate_.guiBeginEdit(id);
    delegate_.guiSetParam(id, clamped);
    delegate_.guiEndEdit(id);
}

plugincore::Step BankPatterns::seqStep(int pattern, int step) {
    if (!validPattern(pattern) || step < 0 || step >= kStepCount) return {};
    // bank_ is flat and pattern-major: pattern 2, step 5 is index 2 * kStepCount + 5. Out-of-range
    // input gives a default Step.
    return Step::unpack(bank_[static_cast<std::size_t>(pattern * kStepCount + step)]);
}

void BankPatterns::seqSetStep(int pattern, int step, const plugincore::Step& s) {
    if (!validPattern(pattern) || step < 0 || step >= kStepCount) return;
    bank_[static_cast<std::size_t>(pattern * kStepCount + step)] = s.pack();
}

int BankPatterns::seqLength() {
    return stepCountFromValue(value(kParamSeqSteps));
}

bool BankPatterns::seqEnabled() {
    return std::lround(value(kParamMode)) >= 1;
}

bool BankPatterns::seqLive() {
    return std::lround(value(kParamMode)) == 2;
}

int BankPatterns::seqPattern() {
    // The parameter counts from 1: a value of 7.0 gives pattern 6.
    return static_cast<int>(std::clamp(value(kParamPattern) - 1.0, 0.0, 63.0));
}

// The playing pattern is shown only while the pattern playback started on has its chain mode on;
// with no valid anchor the selected pattern's chain mode decides. Example: anchor 2 with chain
// mode 1 and pattern 4 playing shows 4.
int BankPatterns::seqShownPattern() {
    const int p = playing.load();
    const int a = anchor.load();
    const int start = validPattern(a) ? a : seqPattern();
    if (validPattern(p) && chainMode(start) != 0.0) return p;
    return seqPattern();
}

int BankPatterns::seqPendingPattern() {
    const int a = anchor.load();
    const int selected = seqPattern();
    // -1 when nothing plays (anchor -1) or the selection still equals the pattern playback started
    // on.
    return a == -1 || a == selected ? -1 : selected;
}

bool BankPatterns::seqPatternEmpty(int pattern) {
    return !validPattern(pattern) || patternEmpty(bankPattern(bank_, pattern));
}

std::uint32_t BankPatterns::seqSeed() {
    return seedFromValue(value(kParamRandSeed));
}

void BankPatterns::seqSetSeed(std::uint32_t seed) {
    gesture(kParamRandSeed, static_cast<double>(seed));
    seqGenerate();
}

void BankPatterns::seqGenerate() {
    GenSettings g;
    g.seed = seqSeed();
    g.scale = static_cast<std::int32_t>(value(kParamRandScale));
    g.root = static_cast<std::int32_t>(value(kParamRandRoot));
    g.length = seqLength();
    g.noteDensity = value(kParamRandNotes);
    g.accentDensity = value(kParamRandAccent);
    g.slideDensity = value(kParamRandSlide);
    g.octaveDensity = value(kParamRandOctave);
    g.vibratoDensity = value(kParamRandVibrato);
    PatternSteps steps{};
    generatePattern(g, steps);
    setPattern(seqShownPattern(), steps);
}

void BankPatterns::seqGenerateNew() {
    // Each call bumps generated_, so repeated presses feed nextGeneratorSeed a different offset;
    // seqSetSeed then regenerates the shown pattern.
    ++generated_;
    seqSetSeed(nextGeneratorSeed(seqSeed(), generated_ * 0x9E3779B1u, seqSeedMax()));
}

void BankPatterns::seqSetLearnTarget(int target) {
    learnTarget.store(validTarget(target) ? target : -1);
}

int BankPatterns::seqMappedNote(int target) {
    if (!validTarget(target)) return -1;
    // Returns the lowest key mapped to the target.
    for (int key = 0; key < 128; ++key)
        if (static_cast<std::int8_t>(noteMap_[static_cast<std::size_t>(key)]) == target) return key;
    return -1;
}

void BankPatterns::seqClearMap(int target) {
    for (auto& entry : noteMap_)
        if (target == -1 || static_cast<std::int8_t>(entry) == target) entry = kUnmapped;
}

void BankPatterns::seqStepPattern(int delta) {
    // +1 turns the 0-based index back into the 1-based parameter value.
    gesture(kParamPattern, steppedPattern(seqShownPattern(), delta, kPatternCount) + 1.0);
}

void BankPatterns::seqTranspose(int pattern, int semitones) {
    if (!validPattern(pattern)) return;
    transposePattern(bankPattern(bank_, pattern), semitones,
                     memory_[static_cast<std::size_t>(pattern)]);
}

int BankPatterns::seqPatternOctave() {
    return static_cast<int>(value(kParamPatternOctave));
}

void BankPatterns::seqSetPatternOctave(int octave) {
    gesture(kParamPatternOctave, std::clamp(octave, -4, 4));
}

std::string BankPatterns::seqExportMidi() {
    const int p = seqShownPattern();
    const PatternSteps steps = pattern(p);
    MidiExport e;
    e.steps = steps.data();
    e.stepCount = seqLength();
    // Truncates after clamping: a rate of 2.7 gives index 2, 4 steps per beat.
    const auto rate = static_cast<std::size_t>(std::clamp(value(kParamSeqRate), 0.0, 4.0));
    e.stepsPerBeat = kStepsPerBeat[rate];
    e.gate = value(kParamGate);
    e.swing = value(kParamSwing);
    e.accentThreshold = value(kParamAccentThreshold);
    e.patternNumber = p + 1;
    const std::vector<std::uint8_t> bytes = patternToMidiFile(e);
    const std::string path = bytes.empty() ? std::string() : midiExportPath(e.patternNumber);
    std::string error;
    // Empty when there were no bytes or the write failed; lastExport_ keeps the outcome of the
    // latest export.
    lastExport_ = !path.empty() && writeMidiFile(path, bytes, error) ? path : std::string();
    return lastExport_;
}

void BankPatterns::play(int pattern, int step, int startedOn) {
    anchor.store(startedOn >= 0 ? startedOn : seqPattern());
    playing.store(pattern);
    playhead.store(step);
}

void BankPatterns::stop() {
    playhead.store(-1);
    playing.store(-1);
    anchor.store(-1);
}

bool BankPatterns::learn(int key) {
    // exchange disarms learning even when the key is out of range, so that key is dropped rather
    // than kept waiting.
    const int target = learnTarget.exchange(-1);
    if (target == -1 || key < 0 || key > 127) return false;
    noteMap_[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(target);
    return true;
}

PatternSteps BankPatterns::pattern(int p) const {
    PatternSteps steps{};
    // An invalid pattern yields value-initialized steps.
    if (validPattern(p)) std::copy_n(bankPattern(bank_, p).begin(), kStepCount, steps.begin());
    return steps;
}

void BankPatterns::setPattern(int p, const PatternSteps& steps) {
    if (validPattern(p)) std::copy(steps.begin(), steps.end(), bankPattern(bank_, p).begin());
}

} // namespace gui_test
