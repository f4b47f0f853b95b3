// The instance from the inside: parameter-to-engine conversions, the held-key stack, the edit
// queue across counter wrap-around and the denormal guard.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "plugin/denormals.h"
#include "plugin/plugin.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace mirzobaltek {
namespace {

// Makes a fresh instance with a null host and activates it with 48000.0, 1 and 512. Activation is
// only EXPECTed, so a failed activation is reported but the instance is still returned and the
// calling test carries on.
std::unique_ptr<MirzoBaltekPlugin> makePlugin() {
    auto p = std::make_unique<MirzoBaltekPlugin>(nullptr);
    EXPECT_TRUE(p->activate(48000.0, 1, 512));
    return p;
}

// Delivers one parameter change straight to handleEvent, with no process call around it. The value
// is the plain value, in the units the parameter shows, and the note, port, channel and key fields
// are all -1 so the change is not tied to any one note.
void sendParam(MirzoBaltekPlugin& p, uint32_t id, double value) {
    clap_event_param_value_t ev{};
    // The header fields are size, time, space id, type and flags, so every event is sent at sample
    // offset 0 with no flags.
    ev.header = {sizeof(ev), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = id;
    ev.note_id = -1;
    ev.port_index = ev.channel = ev.key = -1;
    ev.value = value;
    p.handleEvent(&ev.header);
}

// Sends a note on, off or choke for one key at velocity 0.8. Port and channel stay 0 from the
// value initialisation, and only the key matters to the held-key stack tested below.
void sendNote(MirzoBaltekPlugin& p, uint16_t type, int16_t key) {
    clap_event_note_t ev{};
    ev.header = {sizeof(ev), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    ev.note_id = -1;
    ev.key = key;
    ev.velocity = 0.8;
    p.handleEvent(&ev.header);
}

TEST(SpinePlugin, EngineParametersTakeTheirUnits) {
    auto p = makePlugin();
    struct Case {
        uint32_t id;
        double plain;
        // A pointer to a float member lets one table check a different engine field per row
        // without writing a lambda for each.
        float EngineParams::*member;
        float expected;
    };
    // Each row sends a plain value and reads back the converted engine value. For example, 400 ms
    // of vibrato delay becomes 0.4 s, and 150 % of accent gain becomes 1.5. Volume -6 dB becomes
    // 10^(-6/20) ≈ 0.5011872 and -59.9 dB becomes 10^(-59.9/20) ≈ 0.0010116. Volume -60 and
    // -59.95, and overdrive -60, all become exactly zero gain. An accent threshold of 90.4 arrives
    // as 90.
    const Case cases[] = {
        {kParamDecay, 1.0, &EngineParams::decaySec, 3.0f},
        {kParamAccentDecay, 0.0, &EngineParams::sweepTimeSec, 0.010f},
        {kParamSlideTime, 1.0, &EngineParams::slideSec, 0.360f},
        {kParamAccDecayTime, 0.0, &EngineParams::accDecaySec, 0.020f},
        {kParamVibDelay, 400.0, &EngineParams::vibDelaySec, 0.4f},
        {kParamSoftAttack, 1.0, &EngineParams::softAttackSec, 0.030f},
        {kParamAmpDecay, 0.0, &EngineParams::ampDecaySec, 0.016f},
        {kParamAccGain, 150.0, &EngineParams::accGain, 1.5f},
        {kParamLadder, 40.0, &EngineParams::ladder, 0.4f},
        {kParamResRange, 200.0, &EngineParams::resRange, 2.0f},
        {kParamVolume, -60.0, &EngineParams::volumeGain, 0.0f},
        {kParamVolume, -59.95, &EngineParams::volumeGain, 0.0f},
        {kParamVolume, -59.9, &EngineParams::volumeGain, 0.0010116f}, // shows -59.90 dB
        {kParamVolume, -6.0, &EngineParams::volumeGain, 0.5011872f},
        {kParamOverdrive, 0.0, &EngineParams::overdriveGain, 1.0f},
        {kParamOverdrive, -60.0, &EngineParams::overdriveGain, 0.0f},
        {kParamCutoff, 1.0, &EngineParams::cutoffHz, 5000.0f},
        {kParamTone, 0.0, &EngineParams::toneHz, 800.0f},
        {kParamTuning, -700.0, &EngineParams::tuningCents, -700.0f},
        {kParamAccentThreshold, 90.4, &EngineParams::accentThreshold, 90.0f},
        {kParamDistBias, -1.0, &EngineParams::distBias, -1.0f},
    };
    for (const Case& c : cases) {
        sendParam(*p, c.id, c.plain);
        p->syncEngineParams();
        // The tolerance grows with the size of the value: 1e-5 for a zero gain, about 0.05 for
        // 5000 Hz.
        EXPECT_NEAR(p->engine.params().*c.member, c.expected,
                    1e-5f * (1.0f + std::fabs(c.expected)))
            << "id " << c.id << " plain " << c.plain;
    }
    // Just above the floor, the gain must stay audible rather than being rounded down to silence.
    sendParam(*p, kParamVolume, -59.8);
    p->syncEngineParams();
    EXPECT_GT(p->engine.params().volumeGain, 0.0f);

    // The choices arrive as the engine's enums; read back as their numbers.
    struct ChoiceCase {
        uint32_t id;
        double plain;
        // Enum fields cannot be reached through an int32_t pointer to member. Captureless lambdas,
        // which convert to plain function pointers, read each one and cast it to its number
        // instead.
        int32_t (*member)(const EngineParams&);
        int32_t expected;
    };
    // The plain values are rounded to the nearest choice: 0.6 gives 1, 8.49 gives 8, and 1.5
    // rounds up to 2.
    const ChoiceCase choiceCases[] = {
        {kParamWaveform, 0.6, [](const EngineParams& e) { return int32_t(e.waveform); }, 1},
        {kParamDistType, 8.49, [](const EngineParams& e) { return int32_t(e.distType); }, 8},
        {kParamMuffler, 2.0, [](const EngineParams& e) { return int32_t(e.muffler); }, 2},
        {kParamSweepSpeed, 1.5, [](const EngineParams& e) { return int32_t(e.sweepSpeed); }, 2},
    };
    for (const ChoiceCase& c : choiceCases) {
        sendParam(*p, c.id, c.plain);
        p->syncEngineParams();
        EXPECT_EQ(c.member(p->engine.params()), c.expected) << "id " << c.id;
    }
    sendParam(*p, kParamAccentHold, 1.0);
    p->syncEngineParams();
    EXPECT_TRUE(p->engine.params().accentHold);
}

// Modulation amounts are added to the parameter and the sum is clamped to its range. An amount of
// 5.0 pushes cutoff up to its 5000 Hz top, and minus infinity pulls it down to 30 Hz. The stored
// plain value stays at its default throughout, so modulation never leaks into what the host would
// save.
TEST(SpinePlugin, ModulationIsClampedIntoTheRealValue) {
    auto p = makePlugin();
    clap_event_param_mod_t mod{};
    mod.header = {sizeof(mod), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    mod.param_id = kParamCutoff;
    mod.note_id = -1;
    mod.amount = 5.0;
    p->handleEvent(&mod.header);
    EXPECT_DOUBLE_EQ(p->realValue(kParamCutoff), 5000.0);
    mod.amount = -INFINITY;
    p->handleEvent(&mod.header);
    EXPECT_DOUBLE_EQ(p->realValue(kParamCutoff), 30.0);
    EXPECT_DOUBLE_EQ(p->plainValue(kParamCutoff), kParams[kParamCutoff].defaultValue);
}

// In mode 1, held keys do not play the voice. The offset is the most recently held key minus 36:
// key 40 gives 4 and key 45 gives 9. Releasing the newest key falls back to the key held before
// it, and a choke counts as a release.
TEST(SpinePlugin, HeldKeysTransposeInSequencerMode) {
    auto p = makePlugin();
    sendParam(*p, kParamMode, 1.0);
    sendNote(*p, CLAP_EVENT_NOTE_ON, 40);
    sendNote(*p, CLAP_EVENT_NOTE_ON, 45);
    EXPECT_EQ(p->seq.transposeOffset, 9);
    sendNote(*p, CLAP_EVENT_NOTE_OFF, 45);
    EXPECT_EQ(p->seq.transposeOffset, 4);
    sendNote(*p, CLAP_EVENT_NOTE_CHOKE, 40);
    EXPECT_EQ(p->seq.transposeOffset, 0);
    EXPECT_EQ(p->seq.heldCount, 0);
    EXPECT_EQ(p->engine.status().heldCount, 0) << "sequencer-mode keys do not play the voice";

    // Keys 50 to 66 are seventeen presses. The stack fills at kMaxHeldKeys, so key 66 is dropped
    // and the offset stays at 65 - 36 = 29.
    for (int16_t k = 50; k < 67; ++k)
        sendNote(*p, CLAP_EVENT_NOTE_ON, k);
    EXPECT_EQ(p->seq.heldCount, kMaxHeldKeys);
    EXPECT_EQ(p->seq.transposeOffset, 65 - 36) << "the 17th key is not recorded";
    // Releasing the key that was never recorded changes nothing. Releasing key 52 from the middle
    // of the stack removes only that entry.
    sendNote(*p, CLAP_EVENT_NOTE_OFF, 66);
    EXPECT_EQ(p->seq.transposeOffset, 65 - 36);
    sendNote(*p, CLAP_EVENT_NOTE_OFF, 52);
    EXPECT_EQ(p->seq.heldCount, kMaxHeldKeys - 1);

    // A raw MIDI message with status 0xB0 (control change, first channel) and controller 123 (all
    // notes off) empties the whole stack at once and resets the offset.
    clap_event_midi_t cc{};
    cc.header = {sizeof(cc), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    cc.data[0] = 0xB0;
    cc.data[1] = 123;
    p->handleEvent(&cc.header);
    EXPECT_EQ(p->seq.heldCount, 0);
    EXPECT_EQ(p->seq.transposeOffset, 0);

    sendParam(*p, kParamMode, 2.0);
    sendNote(*p, CLAP_EVENT_NOTE_ON, 60);
    EXPECT_EQ(p->seq.heldCount, 1) << "an unmapped key in Live mode is held";
    EXPECT_EQ(p->seq.transposeOffset, 0) << "but Live mode never transposes";

    sendParam(*p, kParamMode, 0.0);
    EXPECT_EQ(p->seq.heldCount, 0) << "a mode change forgets the held keys";
}

// Both counters start 256 below 2^32, so 300 edits carry the write counter past the wrap.
// 0xFFFFFF00 + 300 wraps to 44 in uint32_t. The pending count is taken as write minus read in
// unsigned arithmetic, which still gives 300 across the wrap.
TEST(SpinePlugin, EditQueueSurvivesCounterWrapAround) {
    auto p = makePlugin();
    p->editWrite.store(0xFFFFFF00u);
    p->editRead.store(0xFFFFFF00u);
    for (int i = 0; i < 300; ++i)
        p->guiSetParam(kParamTuning, i);
    EXPECT_EQ(p->editWrite.load(), 0xFFFFFF00u + 300u);

    struct Capture {
        std::vector<double> values;
        // The output list's context points at this Capture object, so the capture must stay where
        // it was built while drainGuiEdits uses it.
        clap_output_events_t out{this, push};
        static bool push(const clap_output_events_t* l, const clap_event_header_t* ev) {
            auto* self = static_cast<Capture*>(l->ctx);
            // Every pushed event is read as a parameter value event. This only holds because the
            // drain emits nothing else, and push reports success so none are dropped.
            self->values.push_back(reinterpret_cast<const clap_event_param_value_t*>(ev)->value);
            return true;
        }
    } capture;
    // The drain must hand over the edits in the order they were queued. It must then leave the
    // read counter equal to the write counter, showing the queue is empty after the wrap.
    p->drainGuiEdits(&capture.out, 0);
    ASSERT_EQ(capture.values.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(capture.values[i], i);
    EXPECT_EQ(p->editRead.load(), p->editWrite.load());
}

TEST(SpinePlugin, DenormalGuardFlushesAndRestores) {
#if defined(__SSE__) || defined(__x86_64__)
    // The MXCSR control word is saved so the test can prove the guard puts back exactly what it
    // found.
    const unsigned before = _mm_getcsr();
    // 1e-39f is below the smallest normal float (about 1.18e-38). volatile keeps the compiler from
    // folding the products at build time, so they are computed under the live MXCSR settings.
    volatile float tiny = 1e-39f; // denormal
    {
        // The guard is scoped, so its destructor runs at the closing brace. That restore is what
        // the checks after the block rely on.
        DenormalGuard guard;
        volatile float halved = tiny * 0.5f;
        EXPECT_EQ(halved, 0.0f);
        volatile float fromDenormal = tiny * 4.0f;
        EXPECT_EQ(fromDenormal, 0.0f) << "denormal inputs are read as zero";
    }
    EXPECT_EQ(_mm_getcsr(), before);
    // Outside the guard the same halving keeps its tiny nonzero result. This shows flushing was
    // limited to the guard's scope.
    volatile float halved = tiny * 0.5f;
    EXPECT_GT(halved, 0.0f);
#else
    GTEST_SKIP() << "no MXCSR on this machine";
#endif
}

} // namespace
} // namespace mirzobaltek
