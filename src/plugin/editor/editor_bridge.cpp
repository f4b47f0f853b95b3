#include "plugin/editor/editor_bridge.h"

#include <algorithm>

#include "interchange/midifile.h"
#include "pattern/generator.h"

namespace mirzobaltek {

namespace {

bool validPattern(int pattern) {
    return pattern >= 0 && pattern < kPatternCount;
}

bool validStep(int step) {
    return step >= 0 && step < kStepCount;
}

} // namespace

EditorBridge::EditorBridge(ParamStore& params, SequenceData& data, SequencerPlayer& player,
                           PresetController& presets, EditorFeed& feed, const HostServices& host)
    : params_(params), data_(data), player_(player), presets_(presets), feed_(feed), host_(host) {}

// ---- parameters ----

void EditorBridge::pushEdit(std::uint32_t id, double value, EditKind kind) {
    // A host that is not processing still collects the edit through a flush.
    if (params_.pushEdit(id, value, kind)) host_.requestFlush();
}

void EditorBridge::setParamGesture(std::uint32_t id, double value) {
    const plugincore::ParamDesc* desc = paramById(id);
    if (!desc) return;
    const double v = plugincore::paramClamp(*desc, value);
    params_.submit(ControlThread::Editor, id, v);
    pushEdit(id, 0.0, EditKind::BeginGesture);
    pushEdit(id, v, EditKind::SetValue);
    pushEdit(id, 0.0, EditKind::EndGesture);
}

double EditorBridge::guiParamValue(std::uint32_t id) {
    if (id == kParamChainMode) return static_cast<double>(data_.chainMode(seqShownPattern()));
    if (id == kParamChainRepeat) return data_.chainRepeat(seqShownPattern());
    return params_.shownPlain(id);
}

void EditorBridge::guiBeginEdit(std::uint32_t id) {
    if (!isPerPatternParam(id) && paramById(id)) pushEdit(id, 0.0, EditKind::BeginGesture);
}

void EditorBridge::guiEndEdit(std::uint32_t id) {
    if (!isPerPatternParam(id) && paramById(id)) pushEdit(id, 0.0, EditKind::EndGesture);
}

void EditorBridge::guiSetParam(std::uint32_t id, double value) {
    const plugincore::ParamDesc* desc = paramById(id);
    if (!desc) return;
    const double v = plugincore::paramClamp(*desc, value);
    if (isPerPatternParam(id)) {
        const auto setting = static_cast<std::int32_t>(plugincore::roundHalfUp(v));
        if (id == kParamChainMode)
            data_.setChainMode(seqShownPattern(), setting);
        else
            data_.setChainRepeat(seqShownPattern(), setting);
        presets_.markEdited();
        return;
    }
    params_.submit(ControlThread::Editor, id, v);
    presets_.markEdited();
    pushEdit(id, v, EditKind::SetValue);
}

// ---- feedback ----

void EditorBridge::guiOutputPeaks(float& left, float& right) {
    feed_.peaks(left, right);
}

std::uint32_t EditorBridge::guiVoiceCount() {
    return feed_.voiceCount();
}

std::uint32_t EditorBridge::guiVoiceLimit() {
    return 1;
}

std::uint32_t EditorBridge::guiEventCounter() {
    return feed_.noteStarts();
}

// The next process call plays the audition shot; a sleeping plug-in is woken for it.
void EditorBridge::guiVersionClicked() {
    feed_.askShot();
    host_.requestProcess();
}

// Key releases will no longer reach the host, so the held keys would stick.
void EditorBridge::guiKeyboardTaken() {
    player_.requestClearHeld();
}

// ---- presets ----

std::vector<plugincore::GuiPreset> EditorBridge::guiPresets() {
    return presets_.presets();
}

int EditorBridge::guiCurrentPreset() {
    return presets_.current();
}

bool EditorBridge::guiPresetEdited() {
    return presets_.edited();
}

void EditorBridge::guiLoadPreset(int index) {
    presets_.load(index);
}

std::string EditorBridge::guiSuggestedPresetName() {
    return presets_.suggestedName();
}

bool EditorBridge::guiSavePreset(const std::string& name, std::string& error) {
    return presets_.save(name, error);
}

bool EditorBridge::guiPresetFoldersSupported() {
    return true;
}

std::vector<std::string> EditorBridge::guiPresetPacks() {
    return presets_.packs();
}

std::string EditorBridge::guiPackPathFor(const std::string& folder) {
    return presets_.packPathFor(folder);
}

bool EditorBridge::guiExportPack(const std::string& folder, const std::string& destination,
                                 std::string& error) {
    return presets_.exportPack(folder, destination, error);
}

bool EditorBridge::guiImportPack(const std::string& path, std::string& folder, std::string& error) {
    return presets_.importPack(path, folder, error);
}

// ---- the bank and the sequencer: reading ----

PlayMode EditorBridge::shownMode() const {
    return choiceOf<PlayMode>(params_.shownReal(kParamMode));
}

Step EditorBridge::seqStep(int pattern, int step) {
    if (!validPattern(pattern) || !validStep(step)) return Step{};
    return Step::unpack(data_.stepAt(pattern * kStepCount + step));
}

int EditorBridge::seqLength() {
    return stepCountFromValue(params_.shownReal(kParamSeqSteps));
}

int EditorBridge::seqPlayhead() {
    return player_.playhead();
}

bool EditorBridge::seqEnabled() {
    return shownMode() != PlayMode::Midi;
}

int EditorBridge::seqPattern() {
    return static_cast<int>(std::clamp(params_.shownReal(kParamPattern) - 1.0, 0.0,
                                       static_cast<double>(kPatternCount - 1)));
}

int EditorBridge::seqPlayingPattern() {
    return player_.playingPattern();
}

// While a chain runs the editor follows the playing pattern; with Stay it shows the selection.
int EditorBridge::seqShownPattern() {
    const int playing = player_.playingPattern();
    const int anchor = player_.anchorPattern();
    const int start = validPattern(anchor) ? anchor : seqPattern();
    if (validPattern(playing) && data_.chainMode(start) != ChainMode::Stay) return playing;
    return seqPattern();
}

// The selection waiting for its trigger; none while stopped or once it has taken over.
int EditorBridge::seqPendingPattern() {
    const int anchor = player_.anchorPattern();
    const int selected = seqPattern();
    return anchor == -1 || anchor == selected ? -1 : selected;
}

bool EditorBridge::seqPatternEmpty(int pattern) {
    if (!validPattern(pattern)) return true;
    const PatternSteps steps = data_.pattern(pattern);
    return patternEmpty(steps);
}

bool EditorBridge::seqLive() {
    return shownMode() == PlayMode::Live;
}

int EditorBridge::seqLearnTarget() {
    return player_.learnTarget();
}

int EditorBridge::seqMappedNote(int target) {
    return data_.mappedNote(target);
}

int EditorBridge::seqPatternOctave() {
    return static_cast<int>(params_.shownReal(kParamPatternOctave));
}

// ---- the bank and the sequencer: editing ----

void EditorBridge::seqSetStep(int pattern, int step, const Step& s) {
    if (!validPattern(pattern) || !validStep(step)) return;
    data_.setStepAt(pattern * kStepCount + step, s.pack());
    presets_.markEdited();
}

void EditorBridge::seqTranspose(int pattern, int semitones) {
    if (!validPattern(pattern)) return;
    PatternSteps steps = data_.pattern(pattern);
    transposePattern(steps, semitones, transposeMemory_[pattern]);
    data_.setPattern(pattern, steps);
    presets_.markEdited();
}

// The audio thread takes the target by exchange, so exactly one key receives it.
void EditorBridge::seqSetLearnTarget(int target) {
    player_.setLearnTarget(target);
}

void EditorBridge::seqClearMap(int target) {
    data_.clearMap(target);
}

void EditorBridge::seqStepPattern(int delta) {
    const int target = steppedPattern(seqShownPattern(), delta, kPatternCount);
    setParamGesture(kParamPattern, target + 1.0);
}

void EditorBridge::seqSetPatternOctave(int octave) {
    setParamGesture(kParamPatternOctave, std::clamp(octave, -4, 4));
}

// ---- the generator ----

std::uint32_t EditorBridge::seqSeed() {
    return seedFromValue(params_.shownReal(kParamRandSeed));
}

std::uint32_t EditorBridge::seqSeedMax() {
    return kGeneratorSeedMax;
}

void EditorBridge::seqSetSeed(std::uint32_t seed) {
    setParamGesture(kParamRandSeed, static_cast<double>(seed));
    seqGenerate();
}

void EditorBridge::seqGenerate() {
    GenSettings g;
    g.seed = seqSeed();
    g.scale = static_cast<std::int32_t>(params_.shownReal(kParamRandScale));
    g.root = static_cast<std::int32_t>(params_.shownReal(kParamRandRoot));
    g.length = stepCountFromValue(params_.shownReal(kParamSeqSteps));
    g.noteDensity = params_.shownReal(kParamRandNotes);
    g.accentDensity = params_.shownReal(kParamRandAccent);
    g.slideDensity = params_.shownReal(kParamRandSlide);
    g.octaveDensity = params_.shownReal(kParamRandOctave);
    g.vibratoDensity = params_.shownReal(kParamRandVibrato);
    PatternSteps steps{};
    generatePattern(g, steps);
    data_.setPattern(seqShownPattern(), steps);
    presets_.markEdited();
}

void EditorBridge::seqGenerateNew() {
    ++genCounter_;
    const std::uint32_t salt = generatorSalt(genCounter_, monotonicNanoseconds());
    seqSetSeed(nextGeneratorSeed(seqSeed(), salt, seqSeedMax()));
}

// ---- export ----

std::string EditorBridge::seqExportMidi() {
    const int pattern = seqShownPattern();
    const PatternSteps steps = data_.pattern(pattern);
    MidiExport e;
    e.steps = steps.data();
    e.stepCount = stepCountFromValue(params_.shownReal(kParamSeqSteps));
    e.stepsPerBeat = stepsPerBeat(static_cast<int>(params_.shownReal(kParamSeqRate)));
    e.gate = params_.shownReal(kParamGate);
    e.swing = params_.shownReal(kParamSwing);
    e.tempo = player_.blockTempo();
    e.accentThreshold = params_.shownReal(kParamAccentThreshold);
    e.patternNumber = pattern + 1;
    const std::vector<std::uint8_t> bytes = patternToMidiFile(e);
    if (bytes.empty()) return {};
    const std::string path = midiExportPath(e.patternNumber);
    if (path.empty()) return {};
    std::string error;
    return writeMidiFile(path, bytes, error) ? path : std::string{};
}

// ---- the window ----

void EditorBridge::windowRequestResize(unsigned width, unsigned height) {
    host_.requestResize(width, height);
}

bool EditorBridge::windowAdvancedOpen() {
    return advancedOpen_.load(std::memory_order_relaxed);
}

void EditorBridge::windowSetAdvancedOpen(bool open) {
    advancedOpen_.store(open, std::memory_order_relaxed);
}

} // namespace mirzobaltek
