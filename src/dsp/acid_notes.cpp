// The voice's note logic: the held-key stack with last-note priority, legato, the accent
// decision and charge, the audition shot and the panic calls.
#include "dsp/acid_engine.h"

#include <cmath>
#include <cstring>

namespace mirzobaltek {

namespace {

bool validKey(std::int16_t key) {
    return key >= 0 && key <= 127;
}

// The shot's pitch is pinned so the audition sounds the same whatever keyHz rounds to.
constexpr float kShotHz = 65.406387f;
constexpr std::int16_t kShotKey = 36;

} // namespace

float AcidEngine::keyHz(std::int32_t key) {
    return 440.0f * std::exp2(static_cast<float>(key - 69) * (1.0f / 12.0f));
}

void AcidEngine::pushHeld(std::int16_t key, std::int32_t noteId) {
    if (heldCount >= kMaxHeld) {
        std::memmove(&heldNotes[0], &heldNotes[1], sizeof(HeldNote) * (kMaxHeld - 1));
        heldCount = kMaxHeld - 1;
    }
    heldNotes[heldCount] = HeldNote{key, noteId};
    ++heldCount;
}

std::int32_t AcidEngine::findHeld(std::int16_t key, std::int32_t noteId) const {
    if (heldCount <= 0) return -1;
    if (key < 0 && noteId < 0) return 0;
    for (std::int32_t i = 0; i < heldCount; ++i) {
        const HeldNote& h = heldNotes[i];
        const bool keyMatches = key < 0 || h.key == key;
        const bool idMatches = noteId < 0 || h.noteId == -1 || h.noteId == noteId;
        if (keyMatches && idMatches) return i;
    }
    return -1;
}

void AcidEngine::removeHeld(std::int32_t index) {
    const std::int32_t above = heldCount - index - 1;
    if (above > 0) {
        std::memmove(&heldNotes[index], &heldNotes[index + 1],
                     sizeof(HeldNote) * static_cast<std::size_t>(above));
    }
    --heldCount;
    if (heldCount <= 0) {
        heldCount = 0;
        releaseGate();
        return;
    }
    // Last-note priority: fall back to the most recent key still held, gliding without a new
    // envelope or accent decision.
    currentKey = heldNotes[heldCount - 1].key;
    targetHz = keyHz(currentKey);
}

void AcidEngine::releaseGate() {
    gate = false;
    accentOn = false;
}

void AcidEngine::startNote(std::int16_t key, bool accent, bool vibrato, bool legato) {
    currentKey = key;
    targetHz = keyHz(key);

    std::uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    noteDriftCents = (static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f) * 14.0f;

    vibOn = vibrato ? 1.0f : 0.0f;
    // A glide keeps the vibrato running so its delay is not restarted.
    if (!legato) osc.restartVibrato();

    if (accent) {
        const float b = prm.accBuild;
        float c = accentCharge;
        switch (prm.sweepSpeed) {
        case SweepSpeed::Fast:
            // Fast: the old charge is not carried over, so a quick run of accents alternates
            // rather than builds.
            c = (1.0f - c) * b;
            break;
        case SweepSpeed::Slow:
            // Slow: charges towards 2, so long runs keep getting brighter.
            c = c + (2.0f - c) * b * 0.5f;
            break;
        default:
            c = c + (1.0f - c) * b;
            break;
        }
        accentCharge = c;
        accentLevel = prm.accent;
        accentOn = true;
    } else {
        accentLevel = 0.0f;
        accentOn = false;
    }

    if (!legato) {
        osc.hz = targetHz;
        filterEnv = 1.0f;
        amp.restart();
    }

    ++noteCounter;
    gate = true;
}

void AcidEngine::noteOn(std::int16_t, std::int16_t, std::int16_t key, std::int32_t noteId,
                        double velocity) {
    if (!validKey(key)) return;
    const bool accent =
        prm.accentHold || velocity * 127.0 >= static_cast<double>(prm.accentThreshold);
    const bool legato = heldCount > 0;
    pushHeld(key, noteId);
    // With host notes the mod wheel is a switch sampled at each note start.
    startNote(key, accent, modWheel > 0.01f, legato);
}

void AcidEngine::noteOnStep(std::int16_t key, bool accent, bool vibrato) {
    if (!validKey(key)) return;
    const bool legato = heldCount > 0;
    pushHeld(key, -1);
    startNote(key, accent || prm.accentHold, vibrato, legato);
}

void AcidEngine::noteOff(std::int16_t, std::int16_t, std::int16_t key, std::int32_t noteId) {
    const std::int32_t index = findHeld(key, noteId);
    if (index < 0) return;
    removeHeld(index);
}

void AcidEngine::choke(std::int16_t port, std::int16_t channel, std::int16_t key,
                       std::int32_t noteId) {
    noteOff(port, channel, key, noteId);
    if (heldCount == 0) amp.reset();
}

void AcidEngine::releaseAll() {
    heldCount = 0;
    gate = false;
    accentOn = false;
}

void AcidEngine::allSoundOff() {
    releaseAll();
    amp.reset();
    filterEnv = 0.0f;
    accentCharge = 0.0f;
    shotCountdown = 0;
    shotActive = false;
    shotKeys = 0;
}

void AcidEngine::triggerShot() {
    shotActive = true;
    shotCountdown = static_cast<std::uint32_t>(0.14 * sr);
    ++shotKeys;
    const bool legato = heldCount > 0;
    pushHeld(kShotKey, -1);
    startNote(kShotKey, true, false, legato);
    targetHz = kShotHz;
    if (!legato) osc.hz = kShotHz;
}

void AcidEngine::shotBookkeeping(std::uint32_t n) {
    if (!shotActive) return;
    if (shotCountdown == 0) {
        shotActive = false;
        for (; shotKeys > 0; --shotKeys) {
            std::int32_t i = 0;
            while (i < heldCount && heldNotes[i].key != kShotKey)
                ++i;
            if (i == heldCount) break;
            removeHeld(i);
        }
        shotKeys = 0;
        return;
    }
    shotCountdown -= n < shotCountdown ? n : shotCountdown;
}

bool AcidEngine::isSilent() const {
    return !gate && amp.level < 0.00001f && !shotActive;
}

} // namespace mirzobaltek
