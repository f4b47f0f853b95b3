#include <algorithm>

#include "plugin/plugin.h"

namespace mirzobaltek {

// Which pattern the parameter surface addresses for the per-pattern chain settings.

int MirzoBaltekPlugin::seqPattern() {
    return static_cast<int>(std::clamp(realValue(kParamPattern) - 1.0, 0.0, 63.0));
}

// While a chain runs the editor follows the playing pattern; with Stay it shows the selection.
int MirzoBaltekPlugin::seqShownPattern() {
    const int playing = seq.playingPattern.load(std::memory_order_relaxed);
    const int anchor = seq.anchorPattern.load(std::memory_order_relaxed);
    const int start = anchor >= 0 && anchor < kPatternCount ? anchor : seqPattern();
    if (playing >= 0 && playing < kPatternCount &&
        seq.chainMode[start].load(std::memory_order_relaxed) != kChainStay)
        return playing;
    return seqPattern();
}

// Placeholders until the editor's bank access lands: reads answer as for an empty bank and a
// stopped sequencer, edits are ignored.

Step MirzoBaltekPlugin::seqStep(int pattern, int step) {
    (void)pattern;
    (void)step;
    return Step{};
}

void MirzoBaltekPlugin::seqSetStep(int pattern, int step, const Step& s) {
    (void)pattern;
    (void)step;
    (void)s;
}

int MirzoBaltekPlugin::seqLength() {
    return 1;
}
int MirzoBaltekPlugin::seqPlayhead() {
    return -1;
}
bool MirzoBaltekPlugin::seqEnabled() {
    return false;
}
int MirzoBaltekPlugin::seqPlayingPattern() {
    return -1;
}
int MirzoBaltekPlugin::seqPendingPattern() {
    return -1;
}

bool MirzoBaltekPlugin::seqPatternEmpty(int pattern) {
    (void)pattern;
    return true;
}

uint32_t MirzoBaltekPlugin::seqSeed() {
    return 0;
}
uint32_t MirzoBaltekPlugin::seqSeedMax() {
    return 0;
}
void MirzoBaltekPlugin::seqSetSeed(uint32_t seed) {
    (void)seed;
}
void MirzoBaltekPlugin::seqGenerate() {}
void MirzoBaltekPlugin::seqGenerateNew() {}
bool MirzoBaltekPlugin::seqLive() {
    return false;
}
int MirzoBaltekPlugin::seqLearnTarget() {
    return -1;
}
void MirzoBaltekPlugin::seqSetLearnTarget(int target) {
    (void)target;
}

int MirzoBaltekPlugin::seqMappedNote(int target) {
    (void)target;
    return -1;
}

void MirzoBaltekPlugin::seqClearMap(int target) {
    (void)target;
}
void MirzoBaltekPlugin::seqStepPattern(int delta) {
    (void)delta;
}

void MirzoBaltekPlugin::seqTranspose(int pattern, int semitones) {
    (void)pattern;
    (void)semitones;
}

int MirzoBaltekPlugin::seqPatternOctave() {
    return 0;
}
void MirzoBaltekPlugin::seqSetPatternOctave(int octave) {
    (void)octave;
}
std::string MirzoBaltekPlugin::seqExportMidi() {
    return {};
}

} // namespace mirzobaltek
