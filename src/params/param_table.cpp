/*
 * Holds the instrument's kParamCount parameter records in one constant array. Each record gives an
 * id, key, name, group, range, default, display kind, real range, unit, choice labels and help
 * text. The label arrays and beat tables in the anonymous namespace are used by the enum records
 * and by stepsPerBeat and delayDivisionBeats. static_asserts tie their sizes to choice counts
 * declared elsewhere, so a mismatched edit fails to compile. Callers reach the records through
 * paramTable, paramById and paramByKey, and nothing here is written after static initialisation.
 */
#include "params/param_table.h"

#include <iterator>

#include "dsp/engine_choices.h"

namespace mirzobaltek {

namespace {

using plugincore::ParamKind;

// Short names for the kind column of the table. kPlain records carry their real range in min and
// max themselves and leave realMin and realMax at 0, as tuning does with -700..700 cents and
// volume with -60..0 dB.
constexpr ParamKind kPlain = ParamKind::Plain;
// kPercent records hold a fraction shown with "%", usually over 0..1, but tracking runs 0..2 and
// dist_bias -1..1, so the kind does not fix the range.
constexpr ParamKind kPercent = ParamKind::Percent;
// kLog records keep min 0 and max 1 and put the span they map onto in realMin and realMax, for
// example cutoff's 30..5000 Hz or delay_time's 20..2000 ms. Their defaults are positions in 0..1,
// not real values.
constexpr ParamKind kLog = ParamKind::Log;
// kInteger records count whole values in min..max: accent_threshold 1..127, seq_steps 1..128,
// pattern 1..64, and rand_seed 0..4294967295, the same top value as kGeneratorSeedMax, which
// seedFromValue clamps to.
constexpr ParamKind kInteger = ParamKind::Integer;
// kEnum records run from 0 to one less than labelCount and point at one of the label arrays below.
// The stored value is the label's index.
constexpr ParamKind kEnum = ParamKind::Enum;

// Waveform choices; value 0, the default, is Sawtooth and 1 is Square.
const char* const kWaveformLabels[] = {"Sawtooth", "Square"};
// Play-mode choices for the mode record, 0..2, with MIDI as the default.
const char* const kModeLabels[] = {"MIDI", "Sequencer", "Live"};
// Step-rate choices for seq_rate. Each label's index also selects its entry in kStepsPerBeat, so
// the default 2 ("1/16") gives 4 steps per beat.
const char* const kSeqRateLabels[] = {"1/32", "1/16T", "1/16", "1/8T", "1/8"};
// Scale choices for rand_scale, in the same order as the labels in kScales, which
// GenSettings::scale indexes.
const char* const kScaleLabels[] = {"Minor",  "Major",    "Minor Pent", "Major Pent",
                                    "Dorian", "Phrygian", "Blues",      "Chromatic"};
// Twelve root names for rand_root, 0 = C, matching the pitch-class numbering the generator uses
// for its root.
const char* const kRootLabels[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Chain choices for chain_mode; chainModeFrom turns a stored value back into a ChainMode.
const char* const kChainModeLabels[] = {"Stay", "Next", "First", "Random"};
// Muffler choices, with Off as value 0 and the default.
const char* const kMufflerLabels[] = {"Off", "Soft", "Hard"};
// Sweep Speed choices; value 0, Normal, is the default.
const char* const kSweepSpeedLabels[] = {"Normal", "Fast", "Slow"};
// Shared by accent_hold and delay_on, both two-valued switches that default to 0, Off.
const char* const kOffOnLabels[] = {"Off", "On"};
// Drive models for dist_type, 0..9, with Soft Clip as value 0 and the default.
const char* const kDistTypeLabels[] = {"Soft Clip", "Overdrive", "Tube",  "Valve Stack",
                                       "Fuzz",      "Rectifier", "Crush", "Germanium",
                                       "Crunch",    "Lead"};
// Delay sync choices; the delay_sync record defaults to 1, Synced.
const char* const kDelaySyncLabels[] = {"Free", "Synced"};
// Delay note values for delay_div. Each index also picks its length from kDelayDivisionBeats, so
// the default 5 ("1/8.") is 0.75 beat.
const char* const kDelayDivLabels[] = {"1/32", "1/16T", "1/16", "1/8T", "1/8",
                                       "1/8.", "1/4T",  "1/4",  "1/2"};
// Routing choices for delay_mode, defaulting to 1, Stereo.
const char* const kDelayModeLabels[] = {"Mono", "Stereo", "Ping-Pong"};
// Trigger choices for pattern_trigger, defaulting to 0, At End.
const char* const kTriggerLabels[] = {"At End", "Instant", "Restart"};

// The engine, the sequencer and the delay read these parameters' values as their own choices,
// in label order.
static_assert(std::size(kWaveformLabels) == kWaveformCount);
// If a label array and its choice count disagree, the build stops here, before any record can show
// a label for a choice that does not exist or leave a choice unlabelled.
static_assert(std::size(kMufflerLabels) == kMufflerCount);
static_assert(std::size(kSweepSpeedLabels) == kSweepSpeedCount);
static_assert(std::size(kDistTypeLabels) == kDriveModelCount);
static_assert(std::size(kDelayModeLabels) == kDelayRoutingCount);
static_assert(std::size(kModeLabels) == kPlayModeCount);
static_assert(std::size(kTriggerLabels) == kPatternTriggerCount);
static_assert(std::size(kChainModeLabels) == kChainModeCount);
static_assert(std::size(kDelaySyncLabels) == kDelaySyncCount);

// The beat lengths of the rate and division labels, one per label.
constexpr double kStepsPerBeat[] = {8.0, 6.0, 4.0, 3.0, 2.0};
// Lengths in beats with a quarter note as one beat: "1/32" is 0.125, "1/16T" a sixth, "1/8." 0.75,
// "1/4T" two thirds and "1/2" 2.0. kStepsPerBeat above holds the reciprocal reading for step
// rates: "1/16T" gives 6 steps per beat and "1/8" gives 2.
constexpr double kDelayDivisionBeats[] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5,
                                          0.75,  2.0 / 3.0, 1.0,  2.0};
// Each label array must match both its count constant and its value table, so adding a rate means
// adding a label and a length together.
static_assert(std::size(kSeqRateLabels) == kSeqRateCount &&
              std::size(kStepsPerBeat) == kSeqRateCount);
// The same pairing holds for delay divisions: nine labels, nine lengths and kDelayDivisionCount
// must agree.
static_assert(std::size(kDelayDivLabels) == kDelayDivisionCount &&
              std::size(kDelayDivisionBeats) == kDelayDivisionCount);

} // namespace

// Maps a stored chain_mode value to ChainMode. Anything outside 0..kChainModeCount-1, such as -1
// or 4, becomes Stay, the record's default.
ChainMode chainModeFrom(std::int32_t value) {
    return value >= 0 && value < kChainModeCount ? static_cast<ChainMode>(value) : ChainMode::Stay;
}

// Steps per beat for a seq_rate index. Index 4 ("1/8") gives 2.0, and an index out of range gives
// 4.0, the "1/16" value.
double stepsPerBeat(int index) {
    return index >= 0 && index < kSeqRateCount ? kStepsPerBeat[index] : 4.0;
}

// Beats per delay division for a delay_div index. Index 7 ("1/4") gives 1.0, and an index out of
// range gives 0.5, the "1/8" value.
double delayDivisionBeats(int index) {
    return index >= 0 && index < kDelayDivisionCount ? kDelayDivisionBeats[index] : 0.5;
}

// Columns: id, key, name, group, min, max, default, kind, realMin, realMax, unit, labels,
// labelCount, help.
const plugincore::ParamDesc kParams[kParamCount] = {
    {kParamWaveform, "waveform", "Waveform", "VCO", 0, 1, 0, kEnum, 0, 0, "", kWaveformLabels, 2,
     "The oscillator offers two shapes. The sawtooth falls rather than rises, as the circuit "
     "makes it. The square reaches the filter about 6.7 dB quieter than the sawtooth, and that "
     "difference is kept rather than levelled out, so switching shapes changes the loudness "
     "just as it does on the machine."},
    {kParamTuning, "tuning", "Tuning", "VCO", -700, 700, 0, kPlain, 0, 0, "cents", nullptr, 0,
     "Tunes the oscillator by up to about 700 cents, a fifth either way. At 0 the instrument "
     "plays at concert pitch."},
    {kParamCutoff, "cutoff", "Cutoff", "VCF", 0, 1, 0.5499243591, kLog, 30, 5000, "Hz", nullptr, 0,
     "The resting frequency of the ladder filter, from 30 Hz to 5 kHz. The middle of the travel "
     "is 500 Hz, the point the service notes have you trim the filter to. Env Mod and Accent "
     "open the filter above wherever this knob leaves it."},
    {kParamResonance, "resonance", "Resonance", "VCF", 0, 1, 0.35, kPercent, 0, 0, "%", nullptr, 0,
     "How much of the ladder's output is fed back to its input. At the top the filter rings "
     "hard but stops just short of whistling on its own, as the machine does."},
    {kParamEnvMod, "envmod", "Env Mod", "VCF", 0, 1, 0.5, kPercent, 0, 0, "%", nullptr, 0,
     "The depth of the filter envelope's sweep. Turning it up also pulls the resting cutoff "
     "down, so the sweep always has room to be heard: what the envelope does not open, it "
     "darkens."},
    {kParamDecay, "decay", "Decay", "VCF", 0, 1, 0.6505149978, kLog, 30, 3000, "ms", nullptr, 0,
     "How long the filter envelope takes to fall, from 30 ms to 3 s, with the machine's own "
     "200 ms to 2.5 s in the middle of the travel. The envelope has no attack and no sustain. "
     "Accented notes ignore this knob and use their own decay."},
    {kParamTracking, "tracking", "Tracking", "VCF", 0, 2, 0, kPercent, 0, 0, "%", nullptr, 0,
     "How far the cutoff follows the note played. At 0, the machine and the default, it does "
     "not follow at all; at 100 % it moves exactly with the pitch; above 100 % it moves further "
     "than the note."},
    {kParamAccent, "accent", "Accent", "Accent", 0, 1, 0.6, kPercent, 0, 0, "%", nullptr, 0,
     "How much louder, brighter and shorter an accented note becomes. It sets the strength of "
     "the accent circuit itself; it is not a velocity curve."},
    {kParamAccentThreshold, "accent_threshold", "Accent At", "Accent", 1, 127, 100, kInteger, 0, 0,
     "", nullptr, 0,
     "The velocity from which a note counts as accented: at or above it the note is accented, "
     "below it the note is not. It is a switch, not a curve."},
    {kParamAccentDecay, "accent_decay", "Sweep Time", "Accent", 0, 1, 0.49, kLog, 10, 500, "ms",
     nullptr, 0,
     "The time constant of the accent circuit, 68 ms by default. Shorter lets each accent stand "
     "on its own; longer lets a quick run of accents pile up and climb."},
    {kParamSlideTime, "slide_time", "Slide Time", "Slide", 0, 1, 0.5, kLog, 10, 360, "ms", nullptr,
     0,
     "How long the pitch takes to glide when two notes overlap, 60 ms by default. A slid note "
     "keeps the gate high, so the filter envelope runs on instead of starting again."},
    {kParamDrive, "drive", "Drive", "Drive", 0, 1, 0.2, kPercent, 0, 0, "%", nullptr, 0,
     "How hard the signal is pushed into the model chosen by Type. The level is compensated, so "
     "turning it up thickens the sound rather than only making it louder. At 0 the path is "
     "clean."},
    {kParamTone, "tone", "Tone", "Drive", 0, 1, 0.739536, kLog, 800, 18000, "Hz", nullptr, 0,
     "A gentle low-pass after the drive, for taking the top off what the clipping adds. At the "
     "top of its range it leaves the sound alone."},
    {kParamVolume, "volume", "Volume", "Output", -60, 0, -6, kPlain, 0, 0, "dB", nullptr, 0,
     "The master output level. The top of the range is unity gain; all the way down is "
     "silence."},
    {kParamEnvBias, "env_bias", "Env Bias", "Mods", 0, 3, 1.5, kPlain, 0, 0, "oct", nullptr, 0,
     "How far Env Mod lowers the resting cutoff while it deepens the sweep. At 0 Env Mod becomes "
     "an ordinary envelope amount that only opens the filter."},
    {kParamEnvDepth, "env_depth", "Env Depth", "Mods", 1, 8, 5, kPlain, 0, 0, "oct", nullptr, 0,
     "How far a full Env Mod setting sweeps the filter, in octaves; five by default."},
    {kParamAccSweep, "acc_sweep", "Acc Sweep", "Mods", 0, 6, 3.5, kPlain, 0, 0, "oct", nullptr, 0,
     "How far a full accent opens the filter, 3.5 octaves by default. Set it too low and an "
     "accented note comes out darker than a plain one."},
    {kParamAccBuild, "acc_build", "Acc Build", "Mods", 0, 1, 0.75, kPercent, 0, 0, "%", nullptr, 0,
     "How much of the accent circuit's charge each accent adds. Below 100 % a run of accents "
     "keeps building up; at 100 % every accent lands the same."},
    {kParamAccGain, "acc_gain", "Acc Gain", "Mods", 0, 200, 90, kPlain, 0, 0, "%", nullptr, 0,
     "How much louder an accented note is. The accent reaches the amplifier as well as the "
     "filter; this is the amplifier half of it."},
    {kParamAccDecayTime, "acc_decay_time", "Acc Decay", "Mods", 0, 1, 0.476896, kLog, 20, 2500,
     "ms", nullptr, 0,
     "The filter decay every accented note is forced onto, 200 ms by default. Set it equal to "
     "Decay and accented notes are no longer shorter than the rest."},
    {kParamDroop, "droop", "Droop", "Mods", 0, 1, 0.537248, kLog, 1, 400, "Hz", nullptr, 0,
     "The tilt on the square wave, made by a first-order high-pass at 25 Hz by default. Down "
     "gives a clean, flat-topped square; up thins it towards a pulse. The sawtooth is not "
     "affected."},
    {kParamLadder, "ladder", "Ladder", "Mods", 0, 200, 100, kPlain, 0, 0, "%", nullptr, 0,
     "How hard the ladder's feedback drives its own saturation. Down is cleaner and rings "
     "harder; up makes the filter fight back."},
    {kParamResRange, "res_range", "Res Range", "Mods", 50, 200, 100, kPlain, 0, 0, "%", nullptr, 0,
     "The most feedback Resonance can ask for. 100 % is the machine; above it the filter "
     "crosses into self-oscillation."},
    {kParamDrift, "drift", "Drift", "Mods", 0, 1, 0, kPercent, 0, 0, "%", nullptr, 0,
     "Instability in the oscillator. At 0 the pitch is exact; above it the pitch wanders slowly "
     "and each note starts a little off. The wander is seeded at reset, so a render repeats to "
     "the sample."},
    {kParamMode, "mode", "Mode", "Sequencer", 0, 2, 0, kEnum, 0, 0, "", kModeLabels, 3,
     "Where the notes come from. In MIDI the host plays the instrument: velocity makes an "
     "accent, overlapping notes slide and the mod wheel brings in vibrato. In Sequencer the "
     "instrument plays its own pattern locked to the host's transport; a held key transposes it "
     "(C2 plays it as written), and with no transport running a key starts the pattern from "
     "step one. Live works like Sequencer, except that the keys choose the pattern."},
    {kParamSeqRate, "seq_rate", "Rate", "Sequencer", 0, 4, 2, kEnum, 0, 0, "", kSeqRateLabels, 5,
     "How long one step lasts, as a fraction of a beat; 1/16 by default. The triplet settings "
     "go beyond what the machine could do."},
    {kParamSeqSteps, "seq_steps", "Steps", "Sequencer", 1, 128, 16, kInteger, 0, 0, "", nullptr, 0,
     "How many steps the pattern runs before it repeats, from 1 to 128. Fewer than 16 walks the "
     "pattern around the bar; more makes a line longer than a bar. The grid scrolls to show "
     "them, and the generator fills exactly this many."},
    {kParamGate, "gate", "Gate", "Sequencer", 0, 1, 0.5, kPercent, 0, 0, "%", nullptr, 0,
     "How much of its own step a note holds. A step marked Slide holds on past the start of the "
     "next step instead."},
    {kParamSwing, "swing", "Swing", "Sequencer", 50, 75, 50, kPlain, 0, 0, "%", nullptr, 0,
     "Delays every second step. 50 % is straight, 66.7 % is triplet swing. The hardware had "
     "none of this; its steps were exactly even."},
    {kParamVibDepth, "vib_depth", "Vib Depth", "Vibrato", 0, 200, 25, kPlain, 0, 0, "cents",
     nullptr, 0,
     "How far a vibrato step bends the pitch, up to a whole tone either way. The useful part of "
     "the range is the bottom quarter."},
    {kParamVibRate, "vib_rate", "Vib Rate", "Vibrato", 0, 1, 0.673617, kLog, 0.5, 20, "Hz", nullptr,
     0, "How fast it bends."},
    {kParamVibDelay, "vib_delay", "Vib Delay", "Vibrato", 0, 400, 60, kPlain, 0, 0, "ms", nullptr,
     0,
     "How long a note waits before its vibrato comes in; after the wait the vibrato fades in "
     "over 80 ms. A slide does not restart the wait."},
    {kParamRandSeed, "rand_seed", "Seed", "Generator", 0, 4294967295.0, 1, kInteger, 0, 0, "",
     nullptr, 0,
     "Chooses which pattern the generator writes. Stepping the seed with the buttons beside the "
     "grid writes a fresh pattern at every step."},
    {kParamRandScale, "rand_scale", "Scale", "Generator", 0, 7, 0, kEnum, 0, 0, "", kScaleLabels, 8,
     "The notes the generator may use. The root turns up more often than the others."},
    {kParamRandRoot, "rand_root", "Root", "Generator", 0, 11, 0, kEnum, 0, 0, "", kRootLabels, 12,
     "The note the scale is built on and the one the pattern keeps returning to. It moves notes "
     "within the octave; a held MIDI note moves the whole line."},
    {kParamRandNotes, "rand_notes", "Notes", "Generator", 0, 1, 0.78, kPercent, 0, 0, "%", nullptr,
     0, "How many of the steps get a note at all; the others are left as rests."},
    {kParamRandAccent, "rand_accent", "Accents", "Generator", 0, 1, 0.3, kPercent, 0, 0, "%",
     nullptr, 0, "How often a note is accented."},
    {kParamRandSlide, "rand_slide", "Slides", "Generator", 0, 1, 0.2, kPercent, 0, 0, "%", nullptr,
     0,
     "How often a note slides into the next. Worth keeping low -- a slide only reads as a slide "
     "when the notes around it do not."},
    {kParamRandOctave, "rand_octave", "Octaves", "Generator", 0, 1, 0.22, kPercent, 0, 0, "%",
     nullptr, 0, "How often a note jumps an octave. Mostly up; one jump in three is down."},
    {kParamRandVibrato, "rand_vibrato", "Vibrato", "Generator", 0, 1, 0.06, kPercent, 0, 0, "%",
     nullptr, 0,
     "How often a note gets a vibrato. Nothing on the machine does this at all, so the default "
     "is sparing."},
    {kParamPattern, "pattern", "Pattern", "Sequencer", 1, 64, 1, kInteger, 0, 0, "", nullptr, 0,
     "Which of the sixty-four patterns the grid edits; the chain also starts from it."},
    {kParamChainMode, "chain_mode", "Chain", "Sequencer", 0, 3, 0, kEnum, 0, 0, "",
     kChainModeLabels, 4,
     "What happens once the pattern on screen has played through; every pattern keeps its own "
     "setting. Stay repeats it (the default). Next moves on to the following pattern and wraps "
     "round at Chain Length, First goes back to pattern 1, and Random picks one inside the "
     "chain. The chain follows the host's beat position, so looping and scrubbing land on the "
     "right pattern."},
    {kParamChainLength, "chain_length", "Chain Length", "Sequencer", 1, 64, 4, kInteger, 0, 0, "",
     nullptr, 0,
     "How many patterns the chain covers, counting from pattern 1: where Next wraps round and "
     "what Random picks from. One setting serves the whole bank."},
    {kParamOverdrive, "overdrive", "Overdrive", "VCF", -60, 36.5, 0, kPlain, 0, 0, "dB", nullptr, 0,
     "How hard the oscillator drives the filter's input, in front of the ladder (Drive sits "
     "behind it). 0 dB is the machine's fixed level and the top is 66.6 times that; at the "
     "bottom the oscillator is gone."},
    {kParamFilterFm, "filter_fm", "Filter FM", "VCF", 0, 1, 0, kPercent, 0, 0, "%", nullptr, 0,
     "Feeds the amplifier's output back into the filter frequency at audio rate. It bites on "
     "loud notes and needs resonance to be heard. While it is up, the filter coefficients are "
     "recomputed on every sample instead of every eighth."},
    {kParamMuffler, "muffler", "Muffler", "Drive", 0, 2, 0, kEnum, 0, 0, "", kMufflerLabels, 3,
     "A clipper on the amplifier's output that only touches signals that are already loud and "
     "leaves the low end alone. There are two kinds, Soft and Hard; Off is the machine."},
    {kParamSoftAttack, "soft_attack", "Soft Attack", "Amp", 0, 1, 0.4326507131, kLog, 0.3, 30, "ms",
     nullptr, 0,
     "How quickly the amplifier opens on an unaccented note, 2.2 ms by default. An accented "
     "note always opens in 2.2 ms."},
    {kParamAmpDecay, "amp_decay", "Amp Decay", "Amp", 0, 1, 0.8647887373, kLog, 16, 8000, "ms",
     nullptr, 0,
     "How long the amplifier takes to fall to a tenth of its level under a held note, about "
     "3.45 s by default."},
    {kParamAmpSustain, "amp_sustain", "Amp Sustain", "Amp", 0, 1, 0, kPercent, 0, 0, "%", nullptr,
     0,
     "The level Amp Decay settles at instead of falling to silence, held for as long as the "
     "gate stays open."},
    {kParamSweepSpeed, "sweep_speed", "Sweep Speed", "Accent", 0, 2, 0, kEnum, 0, 0, "",
     kSweepSpeedLabels, 3,
     "How the accent circuit answers accents in quick succession. Normal lets them build up, "
     "Fast makes the later accents smaller, and Slow climbs about twice as far and cools down "
     "more slowly."},
    {kParamAccentHold, "accent_hold", "Accent Hold", "Accent", 0, 1, 0, kEnum, 0, 0, "",
     kOffOnLabels, 2, "Accents every note, whatever the step or the velocity says."},
    {kParamDistType, "dist_type", "Type", "Drive", 0, 9, 0, kEnum, 0, 0, "", kDistTypeLabels, 10,
     "Chooses the drive model; the ten are built differently, not just curved differently. Soft "
     "Clip, the default, is a plain soft clipper. Overdrive, Tube and Fuzz follow the classic "
     "textbook curves, and Valve Stack chains four valve stages with their coupling and cathode "
     "filters. Rectifier blends half- and full-wave rectification under Bias, and Crush lowers "
     "the bit depth as Drive rises. Germanium, Crunch and Lead are circuit models of a "
     "germanium-diode pedal, a single diode clipper and a three-stage lead chain."},
    {kParamDistMix, "dist_mix", "Dist Mix", "Drive", 0, 1, 1, kPercent, 0, 0, "%", nullptr, 0,
     "How much of the driven signal is heard against the clean one. At 0 the drive stage is "
     "bypassed and only Tone remains."},
    {kParamDistBias, "dist_bias", "Bias", "Drive", -1, 1, 0, kPercent, 0, 0, "%", nullptr, 0,
     "Where the model sits on its own curve. Off centre the two halves of the wave are shaped "
     "differently and even harmonics appear. It has no effect on Soft Clip."},
    {kParamDelayOn, "delay_on", "Enable", "Delay", 0, 1, 0, kEnum, 0, 0, "", kOffOnLabels, 2,
     "Puts the delay in the path. Off is a true bypass that keeps what is in the lines, so "
     "switching back on carries on where it left off."},
    {kParamDelaySync, "delay_sync", "Sync", "Delay", 0, 1, 1, kEnum, 0, 0, "", kDelaySyncLabels, 2,
     "Synced takes the delay time from the host's tempo and Division; Free takes it from Time."},
    {kParamDelayTime, "delay_time", "Time", "Delay", 0, 1, 0.5880456, kLog, 20, 2000, "ms", nullptr,
     0,
     "The delay time when Sync is Free, from 20 ms to 2 s. The read head glides to a new "
     "setting over about 50 ms."},
    {kParamDelayDiv, "delay_div", "Division", "Delay", 0, 8, 5, kEnum, 0, 0, "", kDelayDivLabels, 9,
     "The delay time as a note value when Sync is Synced. A value longer than the buffer is held "
     "to three seconds."},
    {kParamDelayFeedback, "delay_feedback", "Feedback", "Delay", 0, 130, 35, kPlain, 0, 0, "%",
     nullptr, 0,
     "How much of each repeat goes back into the line. Past 100 % the loop is held by a soft "
     "clipper and self-oscillates instead of running away."},
    {kParamDelayMix, "delay_mix", "Mix", "Delay", 0, 1, 0.25, kPercent, 0, 0, "%", nullptr, 0,
     "A crossfade between the dry sound and the repeats. At 100 % only the delay is heard; at 0 "
     "the stage is bypassed."},
    {kParamDelayMode, "delay_mode", "Routing", "Delay", 0, 2, 1, kEnum, 0, 0, "", kDelayModeLabels,
     3,
     "Mono is one line heard in both channels. Stereo is two lines, the right one at two thirds "
     "of the left one's time. Ping-Pong crosses the input and the feedback between the sides."},
    {kParamDelayWidth, "delay_width", "Width", "Delay", 0, 200, 100, kPlain, 0, 0, "%", nullptr, 0,
     "The width of the repeats, set by a mid/side matrix on the delay's output: 100 % leaves "
     "them as they come, 0 % folds them to the middle, and above 100 % pushes them outwards. It "
     "does nothing in Mono."},
    {kParamPatternOctave, "pattern_octave", "Pattern Oct", "Sequencer", -4, 4, 0, kInteger, 0, 0,
     "oct", nullptr, 0,
     "Moves the running pattern by whole octaves without touching a step. It adds to the "
     "transposition of a held key and works in every mode; a note pushed outside the MIDI "
     "range is clamped."},
    {kParamPatternTrigger, "pattern_trigger", "Trigger", "Sequencer", 0, 2, 0, kEnum, 0, 0, "",
     kTriggerLabels, 3,
     "When a pattern chosen while the sequencer runs takes over. At End waits for the playing "
     "pattern's last step (the default); Instant switches on the next step at the same "
     "position; Restart switches on the next step and begins from the first step."},
    {kParamChainRepeat, "chain_repeat", "Chain Repeat", "Sequencer", kMinChainRepeat,
     kMaxChainRepeat, 1, kInteger, 0, 0, "", nullptr, 0,
     "How many times the pattern on screen plays before its chain moves on; every pattern keeps "
     "its own count. Stay ignores it."},
};

// The array decays to a pointer to its first record. No count comes with it, so the caller must
// pair it with kParamCount.
const plugincore::ParamDesc* paramTable() {
    return kParams;
}

// Searches all kParamCount records through paramByIdIn, which decides what comes back for an id
// with no record.
const plugincore::ParamDesc* paramById(uint32_t id) {
    return plugincore::paramByIdIn(kParams, kParamCount, id);
}

// Searches all kParamCount records through paramByKeyIn. Keys such as "cutoff" or "delay_mix" are
// the second column of the table.
const plugincore::ParamDesc* paramByKey(const char* key) {
    return plugincore::paramByKeyIn(kParams, kParamCount, key);
}

} // namespace mirzobaltek
