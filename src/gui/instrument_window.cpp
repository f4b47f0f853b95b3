/*
 * Describes the instrument's editor to the generic window: the parameter ids of each panel, how
 * the panels fall into rows, what RESET keeps, the palette and the sizes. All of it is gathered
 * into kWindowSpec during constant initialisation. windowSpecFor copies that constant and adds the
 * run-time pieces: the parameter table, bank access, host and preset context. createGui then adds
 * a FilterCurve ornament and hands the whole spec to createWindow. Some panel ids carry the
 * kHalfCell flag OR-ed into them.
 */
#include "gui/instrument_window.h"

#include <memory>

#include "gui/core/window/plugin_window.h"
#include "gui/filter_curve.h"
#include "params/param_table.h"
#include "pattern/steps.h"
#include "presets/instrument_presets.h"

namespace mirzobaltek {

namespace {

using plugincore::kHalfCell;

constexpr std::uint32_t kVco[] = {kParamWaveform, kParamTuning};
constexpr std::uint32_t kVcf[] = {kParamCutoff, kParamResonance, kParamEnvMod, kParamDecay,
                                  kParamAccent};
constexpr std::uint32_t kDrive[] = {kParamDrive,
                                    kParamDistBias,
                                    kParamTone,
                                    kParamDistMix,
                                    kParamDistType | kHalfCell,
                                    kParamMuffler | kHalfCell};
constexpr std::uint32_t kOutput[] = {kParamVolume};
constexpr std::uint32_t kSequencer[] = {kParamMode | kHalfCell, kParamSeqRate | kHalfCell,
                                        kParamSeqSteps, kParamGate, kParamSwing};
constexpr std::uint32_t kGenerator[] = {kParamRandScale | kHalfCell,
                                        kParamRandRoot | kHalfCell,
                                        kParamRandNotes,
                                        kParamRandAccent,
                                        kParamRandSlide,
                                        kParamRandOctave,
                                        kParamRandVibrato};
constexpr std::uint32_t kDelay[] = {kParamDelayOn | kHalfCell,
                                    kParamDelaySync | kHalfCell,
                                    kParamDelayMode | kHalfCell,
                                    kParamDelayDiv | kHalfCell,
                                    kParamDelayTime,
                                    kParamDelayFeedback,
                                    kParamDelayMix,
                                    kParamDelayWidth};
constexpr std::uint32_t kVcfMod[] = {kParamTracking, kParamOverdrive, kParamFilterFm};
constexpr std::uint32_t kSlide[] = {kParamSlideTime};
constexpr std::uint32_t kVibrato[] = {kParamVibDepth, kParamVibRate, kParamVibDelay};
constexpr std::uint32_t kAmp[] = {kParamSoftAttack, kParamAmpDecay, kParamAmpSustain};
constexpr std::uint32_t kMods[] = {kParamEnvBias,
                                   kParamEnvDepth,
                                   kParamAccSweep,
                                   kParamAccBuild,
                                   kParamAccGain,
                                   kParamAccDecayTime,
                                   kParamAccentThreshold,
                                   kParamAccentDecay,
                                   kParamSweepSpeed | kHalfCell,
                                   kParamAccentHold | kHalfCell,
                                   kParamDroop,
                                   kParamLadder,
                                   kParamResRange,
                                   kParamDrift};

// N comes from the array's type, so the count stored in the PanelSpec always matches the list. The
// third field is 1 for every panel.
template <std::size_t N>
constexpr plugincore::PanelSpec panel(const char* title, int columns,
                                      const std::uint32_t (&ids)[N]) {
    return {title, columns, 1, ids, static_cast<int>(N)};
}

} // namespace

// In each panel the column count equals the plain ids plus half the flagged ones. For example
// DELAY has 4 + 4/2 = 6 and MODS has 12 + 2/2 = 13. This order is the order that kRowStart
// indexes.
const plugincore::PanelSpec kPanelSpecs[kPanelCount] = {
    panel("VCO", 2, kVco),
    panel("VCF", 5, kVcf),
    panel("DRIVE", 5, kDrive),
    panel("OUTPUT", 1, kOutput),
    panel("SEQUENCER", 4, kSequencer),
    panel("GENERATOR", 6, kGenerator),
    panel("DELAY", 6, kDelay),
    panel("VCF MOD", 3, kVcfMod),
    panel("SLIDE", 1, kSlide),
    panel("VIBRATO", 3, kVibrato),
    panel("AMP", 3, kAmp),
    panel("MODS", 13, kMods),
};

// The rows hold panels 0–3, 4–6, 7–10 and 11. Each start is the previous start plus its count, and
// the last row, MODS alone, ends at 12 = kPanelCount.
const int kRowStart[kPanelRows] = {0, 4, 7, 11};
const int kRowCount[kPanelRows] = {4, 3, 4, 1};

// The array bound means a list longer than kResetKeepCount does not compile.
const std::uint32_t kResetKeep[kResetKeepCount] = {
    kParamPattern, kParamChainMode,      kParamChainLength, kParamMode,
    kParamSeqRate, kParamPatternTrigger, kParamChainRepeat,
};

// constinit requires this lambda to be evaluated as a constant expression. Its pointers and counts
// all refer to the static arrays above, and the run-time fields keep their defaults.
constinit const plugincore::WindowSpec kWindowSpec = [] {
    plugincore::WindowSpec s;
    s.titleFirst = "Mirzo";
    s.titleSecond = "Baltek";
    s.subtitle = "MONOPHONIC ACID BASS";
    s.version = MB_VERSION_TEXT;
    s.palette.backgroundTop = {0.075, 0.079, 0.071};
    s.palette.backgroundBottom = {0.043, 0.047, 0.043};
    s.palette.panelFill = {0.098, 0.102, 0.090};
    s.palette.outline = {0.180, 0.192, 0.157};
    s.palette.recessed = {0.059, 0.063, 0.055};
    s.palette.raised = {0.196, 0.208, 0.176};
    s.palette.accent = {0.608, 0.890, 0.114};
    s.palette.brightText = {0.933, 0.941, 0.910};
    s.palette.labelText = {0.612, 0.627, 0.573};
    s.palette.dimText = {0.420, 0.435, 0.388};
    s.palette.highlight = {1.000, 1.000, 0.878};
    s.panels = kPanelSpecs;
    s.panelCount = kPanelCount;
    s.rowStart = kRowStart;
    s.rowCount = kRowCount;
    s.rowTotal = kPanelRows;
    s.baseWidth = 1408;
    s.baseHeight = 765;
    s.maxSteps = kStepCount;
    s.patternCount = kPatternCount;
    s.patternParam = kParamPattern;
    s.chainModeParam = kParamChainMode;
    s.chainLengthParam = kParamChainLength;
    s.chainRepeatParam = kParamChainRepeat;
    s.triggerParam = kParamPatternTrigger;
    s.seedParam = kParamRandSeed;
    s.patternOctaveParam = kParamPatternOctave;
    s.advancedRow = 2;
    s.advancedLabel = "ADVANCED";
    s.advancedHeight = 1037;
    s.resetKeep = kResetKeep;
    s.resetKeepCount = kResetKeepCount;
    s.makeViews = makeInstrumentViews;
    return s;
}();

plugincore::WindowSpec windowSpecFor(plugincore::PatternAccess* patterns,
                                     plugincore::WindowHost* host) {
    // Copies the constant spec, then fills the fields kWindowSpec leaves empty; each pointer is
    // stored as given, null included.
    plugincore::WindowSpec s = kWindowSpec;
    s.params = paramTable();
    s.paramCount = kParamCount;
    s.patterns = patterns;
    s.host = host;
    s.presets = &presetContext();
    return s;
}

plugincore::Gui* createGui(plugincore::GuiDelegate& delegate, plugincore::PatternAccess& patterns,
                           plugincore::WindowHost& host) {
    plugincore::WindowSpec spec = windowSpecFor(&patterns, &host);
    // The ornament stays in the unique_ptr until createWindow returns. With ownsOrnament set, a
    // non-null window takes it over through release. On failure the unique_ptr still deletes it
    // when the function returns.
    auto ornament = std::make_unique<FilterCurve>();
    spec.ornament = ornament.get();
    spec.ownsOrnament = true;
    plugincore::Gui* window = plugincore::createWindow(delegate, spec);
    if (window != nullptr) ornament.release();
    return window;
}

} // namespace mirzobaltek
