/*
 * Implements SequenceData, where every access is one relaxed atomic load or store of a single
 * word. Steps live in a plain array reached through atomic_ref, while chain settings and key-map
 * bytes are atomics themselves. Setters repair values before storing, so readers only ever see
 * known modes and clamped repeat counts. The key map holds one byte per MIDI key, and lookups by
 * target scan all 128 keys from the lowest.
 */
#include "sequencer/sequence_data.h"

#include <algorithm>

namespace mirzobaltek {

namespace {

// The build fails on a machine where these words would need a lock, since the audio thread shares
// them.
static_assert(std::atomic<std::int32_t>::is_always_lock_free &&
                  std::atomic<std::uint8_t>::is_always_lock_free &&
                  std::atomic_ref<std::uint16_t>::is_always_lock_free,
              "a word shared with the audio thread needs a lock on this machine");

// The map byte of a target, read back as a signed byte: -2 is stored as 254, -3 as 253.
int mapByteAsTarget(std::uint8_t byte) {
    // 255 (unmapped) reads as -1, which mapTargetValid rejects.
    return static_cast<std::int8_t>(byte);
}

} // namespace

bool mapTargetValid(int target) {
    return (target >= 0 && target < kPatternCount) || target == kMapTargetPrevious ||
           target == kMapTargetNext;
}

bool mapByteValid(std::uint8_t byte) {
    return byte < kPatternCount || byte == kMapNextPattern || byte == kMapPreviousPattern ||
           byte == kMapUnmapped;
}

SequenceData::SequenceData() {
    defaultBank(bank_);
    for (auto& mode : chainMode_)
        mode.store(static_cast<std::int32_t>(ChainMode::Stay), std::memory_order_relaxed);
    for (auto& repeat : chainRepeat_)
        repeat.store(kMinChainRepeat, std::memory_order_relaxed);
    for (auto& entry : noteMap_)
        entry.store(kMapUnmapped, std::memory_order_relaxed);
}

std::uint16_t SequenceData::stepAt(int index) const {
    // Indices are not checked; callers keep them within 0..kBankSize-1.
    return std::atomic_ref<std::uint16_t>(bank_[index]).load(std::memory_order_relaxed);
}

void SequenceData::setStepAt(int index, std::uint16_t packed) {
    std::atomic_ref<std::uint16_t>(bank_[index]).store(packed, std::memory_order_relaxed);
}

PatternSteps SequenceData::pattern(int p) const {
    PatternSteps steps{};
    // Pattern p's steps start at p * kStepCount; each step is loaded on its own, so a copy taken
    // during a rewrite can mix old and new steps.
    for (int i = 0; i < kStepCount; ++i)
        steps[i] = stepAt(p * kStepCount + i);
    return steps;
}

void SequenceData::setPattern(int p, const PatternSteps& steps) {
    for (int i = 0; i < kStepCount; ++i)
        setStepAt(p * kStepCount + i, steps[i]);
}

ChainMode SequenceData::chainMode(int p) const {
    return chainModeFrom(chainMode_[p].load(std::memory_order_relaxed));
}

std::int32_t SequenceData::chainRepeat(int p) const {
    return chainRepeat_[p].load(std::memory_order_relaxed);
}

void SequenceData::setChainMode(int p, std::int32_t mode) {
    // chainModeFrom repairs the mode before it is stored.
    chainMode_[p].store(static_cast<std::int32_t>(chainModeFrom(mode)), std::memory_order_relaxed);
}

void SequenceData::setChainRepeat(int p, std::int32_t repeat) {
    chainRepeat_[p].store(std::clamp(repeat, kMinChainRepeat, kMaxChainRepeat),
                          std::memory_order_relaxed);
}

void SequenceData::setChainsFromLegacy(double modeReal, double repeatReal) {
    // Truncates toward zero, e.g. 1.7 gives mode 1; a value out of 0..last, or NaN, gives mode 0.
    const double lastMode = kChainModeCount - 1;
    const auto mode =
        modeReal >= 0.0 && modeReal <= lastMode ? static_cast<std::int32_t>(modeReal) : 0;
    const auto repeat = static_cast<std::int32_t>(std::clamp(
        repeatReal, static_cast<double>(kMinChainRepeat), static_cast<double>(kMaxChainRepeat)));
    for (int p = 0; p < kPatternCount; ++p) {
        setChainMode(p, mode);
        setChainRepeat(p, repeat);
    }
}

std::uint8_t SequenceData::mapByte(int key) const {
    return noteMap_[key].load(std::memory_order_relaxed);
}

void SequenceData::setMapByte(int key, std::uint8_t byte) {
    noteMap_[key].store(byte, std::memory_order_relaxed);
}

int SequenceData::mappedNote(int target) const {
    // Checked first, so -1 (which every unmapped byte reads as) is never looked up.
    if (!mapTargetValid(target)) return -1;
    // Scanning upward makes the first match the lowest key.
    for (int key = 0; key < kMidiKeyCount; ++key)
        if (mapByteAsTarget(mapByte(key)) == target) return key;
    return -1;
}

void SequenceData::clearMap(int target) {
    for (int key = 0; key < kMidiKeyCount; ++key)
        if (target == -1 || mapByteAsTarget(mapByte(key)) == target) setMapByte(key, kMapUnmapped);
}

} // namespace mirzobaltek
