#pragma once

// The choices of the sequencer's and the delay's menus, each list in the order of its
// parameter's labels, so a menu's whole value names the same choice here; the beat lengths of the
// rate and division menus; and the chain's repeat range. The voice's own choices are in
// dsp/engine_choices.h.

#include <cstdint>

namespace mirzobaltek {

// A menu's real value (a whole label index) as its choice.
template <typename Choice> Choice choiceOf(double realValue) {
    return static_cast<Choice>(static_cast<std::int32_t>(realValue));
}

// mode: where the notes come from.
enum class PlayMode : std::int32_t { Midi = 0, Sequencer, Live };
inline constexpr int kPlayModeCount = 3;

// pattern_trigger: when a pattern chosen while the sequencer runs takes over.
enum class PatternTrigger : std::int32_t { AtEnd = 0, Instant, Restart };
inline constexpr int kPatternTriggerCount = 3;

// chain_mode: what a pattern's chain does once the pattern has played through.
enum class ChainMode : std::int32_t { Stay = 0, Next, First, Random };
inline constexpr int kChainModeCount = 4;

// delay_sync: where the delay takes its time from.
enum class DelaySync : std::int32_t { Free = 0, Synced };
inline constexpr int kDelaySyncCount = 2;

// chain_repeat: the passes a pattern plays before its chain moves on.
inline constexpr std::int32_t kMinChainRepeat = 1;
inline constexpr std::int32_t kMaxChainRepeat = 256;

// A stored chain mode as a choice; anything outside the list is Stay.
ChainMode chainModeFrom(std::int32_t value);

// seq_rate: steps per beat of a label index (1/32, 1/16T, 1/16, 1/8T, 1/8); 4 outside them.
inline constexpr int kSeqRateCount = 5;
double stepsPerBeat(int index);

// delay_div: beats of a label index (1/32 ... 1/2); 0.5 outside them.
inline constexpr int kDelayDivisionCount = 9;
double delayDivisionBeats(int index);

} // namespace mirzobaltek
