#pragma once

// The instrument's parameter ids by name. An id is its parameter's position in the table
// (params.h) and never changes: hosts store ids in automation and the state blob records values
// by id. Tests and benchmarks that drive the built module name parameters from here too.

#include <cstdint>

namespace mirzobaltek {

enum ParamId : uint32_t {
    kParamWaveform = 0,
    kParamTuning = 1,
    kParamCutoff = 2,
    kParamResonance = 3,
    kParamEnvMod = 4,
    kParamDecay = 5,
    kParamTracking = 6,
    kParamAccent = 7,
    kParamAccentThreshold = 8,
    kParamAccentDecay = 9,
    kParamSlideTime = 10,
    kParamDrive = 11,
    kParamTone = 12,
    kParamVolume = 13,
    kParamEnvBias = 14,
    kParamEnvDepth = 15,
    kParamAccSweep = 16,
    kParamAccBuild = 17,
    kParamAccGain = 18,
    kParamAccDecayTime = 19,
    kParamDroop = 20,
    kParamLadder = 21,
    kParamResRange = 22,
    kParamDrift = 23,
    kParamMode = 24,
    kParamSeqRate = 25,
    kParamSeqSteps = 26,
    kParamGate = 27,
    kParamSwing = 28,
    kParamVibDepth = 29,
    kParamVibRate = 30,
    kParamVibDelay = 31,
    kParamRandSeed = 32,
    kParamRandScale = 33,
    kParamRandRoot = 34,
    kParamRandNotes = 35,
    kParamRandAccent = 36,
    kParamRandSlide = 37,
    kParamRandOctave = 38,
    kParamRandVibrato = 39,
    kParamPattern = 40,
    kParamChainMode = 41,
    kParamChainLength = 42,
    kParamOverdrive = 43,
    kParamFilterFm = 44,
    kParamMuffler = 45,
    kParamSoftAttack = 46,
    kParamAmpDecay = 47,
    kParamAmpSustain = 48,
    kParamSweepSpeed = 49,
    kParamAccentHold = 50,
    kParamDistType = 51,
    kParamDistMix = 52,
    kParamDistBias = 53,
    kParamDelayOn = 54,
    kParamDelaySync = 55,
    kParamDelayTime = 56,
    kParamDelayDiv = 57,
    kParamDelayFeedback = 58,
    kParamDelayMix = 59,
    kParamDelayMode = 60,
    kParamDelayWidth = 61,
    kParamPatternOctave = 62,
    kParamPatternTrigger = 63,
    kParamChainRepeat = 64,
};

inline constexpr uint32_t kParamCount = 65;

// Chain Mode and Chain Repeat belong to the pattern on screen: every pattern keeps its own in the
// sequence data, and the editor shows and sets those. The parameters themselves carry only a
// legacy global value, hidden from the host's lists; a host value for one sets every pattern's.
inline constexpr bool isPerPatternParam(uint32_t id) {
    return id == kParamChainMode || id == kParamChainRepeat;
}

} // namespace mirzobaltek
