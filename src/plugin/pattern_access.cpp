#include <algorithm>

#include "interchange/midifile.h"
#include "pattern/generator.h"
#include "plugin/plugin.h"

namespace mirzobaltek {

// The editor's side of the bank and the sequencer. Everything here runs on the editor's thread
// and shares data with the audio thread only as whole words: a step, a chain setting, a map
// byte, a position. Nothing is locked or double-buffered, so a pattern rewritten while it plays
// may sound mixed for part of one pass; the next pass is consistent.

namespace {

bool validPattern(int pattern) {
    return pattern >= 0 && pattern < kPatternCount;
}

bool validStep(int step) {
    return step >= 0 && step < kStepCount;
}

// The map byte of a target, read back as a signed byte: -2 is stored as 254, -3 as 253.
int8_t mapByteAsTarget(uint8_t byte) {
    return static_cast<int8_t>(byte);
}

PatternSteps loadPattern(PatternBank& bank, int pattern) {
    PatternSteps steps{};
    for (int i = 0; i < kStepCount; ++i)
        steps[i] = loadStep(bank, pattern * kStepCount + i);
    return steps;
}

void storePattern(PatternBank& bank, int pattern, const PatternSteps& steps) {
    for (int i = 0; i < kStepCount; ++i)
        storeStep(bank, pattern * kStepCount + i, steps[i]);
}

} // namespace

// A change the host must record: stored at once, then reported as one whole gesture.
void MirzoBaltekPlugin::setParamGesture(uint32_t id, double value) {
    const plugincore::ParamDesc* desc = paramById(id);
    if (!desc) return;
    const double v = plugincore::paramClamp(*desc, value);
    paramValues[id].store(v);
    paramsDirty.store(true);
    pushGuiEdit(id, 0.0, EditKind::BeginGesture);
    pushGuiEdit(id, v, EditKind::SetValue);
    pushGuiEdit(id, 0.0, EditKind::EndGesture);
}

// ---- reading ----

Step MirzoBaltekPlugin::seqStep(int pattern, int step) {
    if (!validPattern(pattern) || !validStep(step)) return Step{};
    return Step::unpack(loadStep(bank, pattern * kStepCount + step));
}

int MirzoBaltekPlugin::seqLength() {
    return stepCountFromValue(realValue(kParamSeqSteps));
}

int MirzoBaltekPlugin::seqPlayhead() {
    return seq.playhead.load(std::memory_order_relaxed);
}

bool MirzoBaltekPlugin::seqEnabled() {
    return sequencerModeSelected();
}

int MirzoBaltekPlugin::seqPattern() {
    return static_cast<int>(std::clamp(realValue(kParamPattern) - 1.0, 0.0, 63.0));
}

int MirzoBaltekPlugin::seqPlayingPattern() {
    return seq.playingPattern.load(std::memory_order_relaxed);
}

// While a chain runs the editor follows the playing pattern; with Stay it shows the selection.
int MirzoBaltekPlugin::seqShownPattern() {
    const int playing = seq.playingPattern.load(std::memory_order_relaxed);
    const int anchor = seq.anchorPattern.load(std::memory_order_relaxed);
    const int start = validPattern(anchor) ? anchor : seqPattern();
    if (validPattern(playing) && seq.chainMode[start].load(std::memory_order_relaxed) != kChainStay)
        return playing;
    return seqPattern();
}

// The selection waiting for its trigger; none while stopped or once it has taken over.
int MirzoBaltekPlugin::seqPendingPattern() {
    const int anchor = seq.anchorPattern.load(std::memory_order_relaxed);
    const int selected = seqPattern();
    return anchor == -1 || anchor == selected ? -1 : selected;
}

bool MirzoBaltekPlugin::seqPatternEmpty(int pattern) {
    if (!validPattern(pattern)) return true;
    const PatternSteps steps = loadPattern(bank, pattern);
    return patternEmpty(steps);
}

bool MirzoBaltekPlugin::seqLive() {
    return liveModeSelected();
}

int MirzoBaltekPlugin::seqLearnTarget() {
    return seq.learnTarget.load(std::memory_order_relaxed);
}

int MirzoBaltekPlugin::seqMappedNote(int target) {
    if (!mapTargetValid(target)) return -1;
    for (int key = 0; key < 128; ++key) {
        if (mapByteAsTarget(seq.noteMap[key].load(std::memory_order_relaxed)) == target) return key;
    }
    return -1;
}

int MirzoBaltekPlugin::seqPatternOctave() {
    return static_cast<int>(realValue(kParamPatternOctave));
}

// ---- editing ----

void MirzoBaltekPlugin::seqSetStep(int pattern, int step, const Step& s) {
    if (!validPattern(pattern) || !validStep(step)) return;
    storeStep(bank, pattern * kStepCount + step, s.pack());
    presetEdited.store(true);
}

void MirzoBaltekPlugin::seqTranspose(int pattern, int semitones) {
    if (!validPattern(pattern)) return;
    PatternSteps steps = loadPattern(bank, pattern);
    transposePattern(steps, semitones, transposeMemory[pattern]);
    storePattern(bank, pattern, steps);
    presetEdited.store(true);
}

// The audio thread takes the target by exchange, so exactly one key receives it.
void MirzoBaltekPlugin::seqSetLearnTarget(int target) {
    seq.learnTarget.store(mapTargetValid(target) ? target : -1);
}

void MirzoBaltekPlugin::seqClearMap(int target) {
    for (auto& entry : seq.noteMap) {
        if (target == -1 || mapByteAsTarget(entry.load(std::memory_order_relaxed)) == target)
            entry.store(kMapUnmapped, std::memory_order_relaxed);
    }
}

void MirzoBaltekPlugin::seqStepPattern(int delta) {
    const int target = steppedPattern(seqShownPattern(), delta, kPatternCount);
    setParamGesture(kParamPattern, target + 1.0);
}

void MirzoBaltekPlugin::seqSetPatternOctave(int octave) {
    setParamGesture(kParamPatternOctave, std::clamp(octave, -4, 4));
}

// ---- the generator ----

uint32_t MirzoBaltekPlugin::seqSeed() {
    return seedFromValue(realValue(kParamRandSeed));
}

uint32_t MirzoBaltekPlugin::seqSeedMax() {
    return kGeneratorSeedMax;
}

void MirzoBaltekPlugin::seqSetSeed(uint32_t seed) {
    setParamGesture(kParamRandSeed, static_cast<double>(seed));
    seqGenerate();
}

void MirzoBaltekPlugin::seqGenerate() {
    GenSettings g;
    g.seed = seqSeed();
    g.scale = static_cast<int32_t>(realValue(kParamRandScale));
    g.root = static_cast<int32_t>(realValue(kParamRandRoot));
    g.length = stepCountFromValue(realValue(kParamSeqSteps));
    g.noteDensity = realValue(kParamRandNotes);
    g.accentDensity = realValue(kParamRandAccent);
    g.slideDensity = realValue(kParamRandSlide);
    g.octaveDensity = realValue(kParamRandOctave);
    g.vibratoDensity = realValue(kParamRandVibrato);
    PatternSteps steps{};
    generatePattern(g, steps);
    storePattern(bank, seqShownPattern(), steps);
    presetEdited.store(true);
}

void MirzoBaltekPlugin::seqGenerateNew() {
    ++genCounter;
    const uint32_t salt = generatorSalt(genCounter, monotonicNanoseconds());
    seqSetSeed(nextGeneratorSeed(seqSeed(), salt, seqSeedMax()));
}

// ---- export ----

std::string MirzoBaltekPlugin::seqExportMidi() {
    const int pattern = seqShownPattern();
    const PatternSteps steps = loadPattern(bank, pattern);
    MidiExport e;
    e.steps = steps.data();
    e.stepCount = stepCountFromValue(realValue(kParamSeqSteps));
    e.stepsPerBeat = stepsPerBeat(static_cast<int>(realValue(kParamSeqRate)));
    e.gate = realValue(kParamGate);
    e.swing = realValue(kParamSwing);
    e.tempo = seq.exportTempo.load(std::memory_order_relaxed);
    e.accentThreshold = realValue(kParamAccentThreshold);
    e.patternNumber = pattern + 1;
    const std::vector<uint8_t> bytes = patternToMidiFile(e);
    if (bytes.empty()) return {};
    const std::string path = midiExportPath(e.patternNumber);
    if (path.empty()) return {};
    std::string error;
    return writeMidiFile(path, bytes, error) ? path : std::string{};
}

} // namespace mirzobaltek
