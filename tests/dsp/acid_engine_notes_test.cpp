// Note logic of the voice: the held-key stack, legato, accents and their charge, the shot and the
// panic calls. Audio-side effects of these live in acid_engine_sound_test.cpp.
#include "dsp/acid_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mirzobaltek {

// Forwards to the engine's pushHeld and findHeld so a test can fill and search the held-key stack
// directly, without the gate, pitch and counter changes that noteOn makes.
struct AcidEngineTestHook {
    static void pushHeld(AcidEngine& e, std::int16_t key, std::int32_t noteId) {
        e.pushHeld(key, noteId);
    }
    static std::int32_t findHeld(const AcidEngine& e, std::int16_t key, std::int32_t noteId) {
        return e.findHeld(key, noteId);
    }
};

namespace {

// Returns an engine that has been prepared at the given rate with 512 as the block size and then
// given the parameters, so a test can play notes on it at once.
AcidEngine preparedEngine(const EngineParams& p = EngineParams{}, double rate = 48000.0) {
    AcidEngine e;
    e.prepare(rate, 512);
    e.setParams(p);
    return e;
}

// Copies the keys of the held stack from status(), oldest first, reading only the first heldCount
// entries of heldNotes.
std::vector<std::int16_t> heldKeys(const AcidEngine& e) {
    std::vector<std::int16_t> keys;
    const VoiceStatus s = e.status();
    for (std::int32_t i = 0; i < s.heldCount; ++i)
        keys.push_back(s.heldNotes[static_cast<std::size_t>(i)].key);
    return keys;
}

// Renders frames samples in chunks of at most block and discards the audio. For example, 4800
// frames in blocks of 64 makes 75 calls; a remainder becomes one shorter last call.
void render(AcidEngine& e, std::uint32_t frames, std::uint32_t block = 64) {
    std::vector<float> l(block), r(block);
    while (frames > 0) {
        const std::uint32_t n = frames < block ? frames : block;
        e.process(l.data(), r.data(), n);
        frames -= n;
    }
}

// Expects three accented steps at accBuild 0.75 to leave these charges. The Normal row matches
// adding 0.75 times the distance to 1 each time (0.75, then 0.75 + 0.25 × 0.75 = 0.9375, then
// 0.9375 + 0.0625 × 0.75). Slow climbs past 1, and Fast drops on the second step and rises again
// on the third.
TEST(AcidEngineNotes, AccentChargeFollowsSweepSpeed) {
    struct Case {
        SweepSpeed sweepSpeed;
        float charges[3];
    };
    const Case cases[] = {
        {SweepSpeed::Normal, {0.75f, 0.9375f, 0.984375f}},
        {SweepSpeed::Slow, {0.75f, 1.21875f, 1.51171875f}},
        {SweepSpeed::Fast, {0.75f, 0.1875f, 0.609375f}},
    };
    for (const Case& c : cases) {
        EngineParams p;
        p.accBuild = 0.75f;
        p.sweepSpeed = c.sweepSpeed;
        AcidEngine e = preparedEngine(p);
        for (int i = 0; i < 3; ++i) {
            // Each step is accented, uses a new key and does not slide, so every call adds to the
            // charge from the value left by the previous one.
            e.noteOnStep(static_cast<std::int16_t>(40 + i), true, false);
            EXPECT_FLOAT_EQ(e.status().accentCharge, c.charges[i])
                << "speed " << static_cast<int>(c.sweepSpeed) << " #" << i;
        }
    }
}

TEST(AcidEngineNotes, AccentDecision) {
    struct Case {
        bool hold;
        double velocity;
        bool accented;
    };
    // The threshold of 100 is in MIDI velocity units, so 100/127 accents and 99/127 does not. With
    // accentHold on, even velocity 1/127 accents.
    const Case cases[] = {
        {false, 100.0 / 127.0, true},
        {false, 99.0 / 127.0, false},
        {false, 1.0, true},
        {true, 1.0 / 127.0, true},
    };
    for (const Case& c : cases) {
        EngineParams p;
        p.accentThreshold = 100.0f;
        p.accentHold = c.hold;
        AcidEngine e = preparedEngine(p);
        // noteOn decides the accent from velocity, and accentLevel is then either the full accent
        // parameter or 0. The unaccented step that follows stays accented only when accentHold is
        // on.
        e.noteOn(0, 0, 48, -1, c.velocity);
        EXPECT_EQ(e.status().accentOn, c.accented) << "velocity " << c.velocity * 127.0;
        EXPECT_FLOAT_EQ(e.status().accentLevel, c.accented ? p.accent : 0.0f);
        e.noteOnStep(50, false, false);
        EXPECT_EQ(e.status().accentOn, c.hold) << "step with hold " << c.hold;
    }
}

// Keys -1 and 128 lie outside 0..127. Neither noteOn nor noteOnStep may push them, count them as
// notes or open the gate.
TEST(AcidEngineNotes, InvalidKeysAreIgnored) {
    AcidEngine e = preparedEngine();
    for (std::int16_t key : {std::int16_t{-1}, std::int16_t{128}}) {
        e.noteOn(0, 0, key, 3, 1.0);
        e.noteOnStep(key, true, false);
    }
    EXPECT_EQ(e.status().heldCount, 0);
    EXPECT_EQ(e.status().noteCounter, 0u);
    EXPECT_FALSE(e.status().gate);
}

// The stack holds 16 keys. The 17th key (56) pushes out the oldest (40), so a later noteOff for 40
// matches nothing, and the gate and top key stay as they were.
TEST(AcidEngineNotes, SeventeenthKeyDropsTheOldest) {
    AcidEngine e = preparedEngine();
    for (std::int16_t key = 40; key < 57; ++key)
        e.noteOn(0, 0, key, -1, 0.5);
    std::vector<std::int16_t> expected;
    for (std::int16_t key = 41; key < 57; ++key)
        expected.push_back(key);
    EXPECT_EQ(heldKeys(e), expected);

    e.noteOff(0, 0, 40, -1);
    EXPECT_EQ(heldKeys(e), expected);
    EXPECT_EQ(e.status().currentKey, 56);
    EXPECT_TRUE(e.status().gate);
}

TEST(AcidEngineNotes, NoteOffMatchesKeysIdsAndWildcards) {
    // Stack (oldest first): key 40 id 7, key 41 id -1, key 42 id 9, key 41 id 11.
    struct Case {
        std::int16_t key;
        std::int32_t noteId;
        std::vector<std::int16_t> left;
    };
    // Each case starts from a fresh engine with the same four-entry stack, so each noteOff is
    // checked alone.
    const Case cases[] = {
        {-1, -1, {41, 42, 41}},     // both wildcards: only the oldest
        {41, -1, {40, 42, 41}},     // key alone: the first entry with that key
        {41, 11, {40, 42, 41}},     // an entry without id matches any id of its key
        {42, 5, {40, 41, 42, 41}},  // same key, different id: nothing
        {-1, 9, {40, 42, 41}},      // id alone: an entry without id comes first
        {43, -1, {40, 41, 42, 41}}, // unknown key: nothing
    };
    for (const Case& c : cases) {
        AcidEngine e = preparedEngine();
        e.noteOn(0, 0, 40, 7, 0.5);
        e.noteOn(0, 0, 41, -1, 0.5);
        e.noteOn(0, 0, 42, 9, 0.5);
        e.noteOn(0, 0, 41, 11, 0.5);
        e.noteOff(0, 0, c.key, c.noteId);
        EXPECT_EQ(heldKeys(e), c.left) << "key " << c.key << " id " << c.noteId;
    }
}

// findHeld returns an index counted from the oldest entry, or -1 when nothing matches. On an empty
// stack a full wildcard also gives -1.
TEST(AcidEngineNotes, FindHeldSearchesOldestFirst) {
    AcidEngine e = preparedEngine();
    using Hook = AcidEngineTestHook;
    EXPECT_EQ(Hook::findHeld(e, -1, -1), -1);
    Hook::pushHeld(e, 40, 7);
    Hook::pushHeld(e, 41, 8);
    EXPECT_EQ(Hook::findHeld(e, -1, -1), 0);
    EXPECT_EQ(Hook::findHeld(e, -1, 8), 1);
    // Key 40 is held only with id 7, so asking for id 8 on that key finds nothing.
    EXPECT_EQ(Hook::findHeld(e, 40, 8), -1);
}

TEST(AcidEngineNotes, LegatoKeepsEnvelopeAndFollowsTheTopKey) {
    AcidEngine e = preparedEngine();
    e.noteOn(0, 0, 45, -1, 0.5);
    // 4800 samples is 0.1 s at 48 kHz. Requiring the envelope to be below 0.9 makes sure it has
    // decayed, so a restart to full level would show.
    render(e, 4800);
    const float envBefore = e.status().filterEnv;
    ASSERT_LT(envBefore, 0.9f);
    const std::uint32_t count = e.status().noteCounter;

    // A second held key is legato: the counter still goes up by one, the target moves to the new
    // key, and the current pitch lags behind because it glides.
    e.noteOn(0, 0, 57, -1, 0.5);
    EXPECT_EQ(e.status().filterEnv, envBefore)
        << "a legato note must not restart the filter envelope";
    EXPECT_EQ(e.status().noteCounter, count + 1);
    EXPECT_FLOAT_EQ(e.status().targetHz, AcidEngine::keyHz(57));
    EXPECT_LT(e.status().currentHz, e.status().targetHz) << "the pitch glides rather than jumps";

    // Releasing the top key falls back to the one below it. The gate stays open and the counter
    // does not change.
    e.noteOff(0, 0, 57, -1);
    EXPECT_EQ(e.status().currentKey, 45);
    EXPECT_FLOAT_EQ(e.status().targetHz, AcidEngine::keyHz(45));
    EXPECT_TRUE(e.status().gate);
    EXPECT_EQ(e.status().noteCounter, count + 1) << "falling back to a held key is not a new note";

    e.noteOff(0, 0, 45, -1);
    EXPECT_FALSE(e.status().gate);
    EXPECT_EQ(e.status().heldCount, 0);
}

TEST(AcidEngineNotes, GlideKeepsTheVibratoRunning) {
    AcidEngine e = preparedEngine();
    // The third argument is the slide flag. After 0.1 s the vibrato clock has run past 0.09 s, and
    // a slid step must leave it untouched.
    e.noteOnStep(45, false, true);
    render(e, 4800);
    const float vibTime = e.status().vibTime;
    ASSERT_GT(vibTime, 0.09f);
    e.noteOnStep(47, false, true);
    EXPECT_EQ(e.status().vibTime, vibTime) << "a slid note keeps the vibrato's delay behind it";
    // With both keys in the stack, each full-wildcard noteOff removes the oldest entry, so two
    // calls empty it and the next step is a fresh note.
    e.noteOff(0, 0, -1, -1);
    e.noteOff(0, 0, -1, -1);
    e.noteOnStep(45, false, true);
    EXPECT_EQ(e.status().vibTime, 0.0f) << "a fresh note restarts it";
}

// Only removing the top key moves the pitch. Removing 50 from the middle of 45, 50, 52 leaves 52
// sounding and keeps 45 in order below it.
TEST(AcidEngineNotes, ReleasingAnOlderKeyKeepsThePitch) {
    AcidEngine e = preparedEngine();
    e.noteOn(0, 0, 45, -1, 0.5);
    e.noteOn(0, 0, 50, -1, 0.5);
    e.noteOn(0, 0, 52, -1, 0.5);
    e.noteOff(0, 0, 50, -1);
    EXPECT_EQ(e.status().currentKey, 52);
    EXPECT_FLOAT_EQ(e.status().targetHz, AcidEngine::keyHz(52));
    EXPECT_EQ(heldKeys(e), (std::vector<std::int16_t>{45, 52}));
}

TEST(AcidEngineNotes, PanicCallsEmptyTheStack) {
    struct Case {
        bool allSoundOff;
    };
    // Both panic calls close the gate and empty the stack. allSoundOff also silences at once and
    // clears the filter envelope and accent charge, while releaseAll only stops the keys.
    for (const Case c : {Case{false}, Case{true}}) {
        AcidEngine e = preparedEngine();
        e.noteOn(0, 0, 45, -1, 1.0);
        e.noteOn(0, 0, 48, -1, 1.0);
        render(e, 256);
        if (c.allSoundOff) {
            e.allSoundOff();
            EXPECT_TRUE(e.isSilent());
            EXPECT_EQ(e.status().filterEnv, 0.0f);
            EXPECT_EQ(e.status().accentCharge, 0.0f);
        } else {
            e.releaseAll();
            EXPECT_FALSE(e.isSilent()) << "releaseAll lets the note ring out";
            // One second at 48 kHz is long enough for the released note to fade to silence.
            render(e, 48000);
            EXPECT_TRUE(e.isSilent());
        }
        EXPECT_FALSE(e.status().gate);
        EXPECT_EQ(e.status().heldCount, 0);
        // Since the stack is empty, this note is not legato and restarts the filter envelope at 1.
        e.noteOn(0, 0, 50, -1, 0.5);
        EXPECT_EQ(e.status().filterEnv, 1.0f) << "the next note is not legato";
    }
}

TEST(AcidEngineNotes, ModWheelSwitchesVibratoAtNoteStart) {
    struct Case {
        float wheel;
        float vibOn;
    };
    // The wheel turns the vibrato on between 0.01 and 0.02, and the choice is made when the note
    // starts.
    for (const Case c :
         {Case{0.0f, 0.0f}, Case{0.01f, 0.0f}, Case{0.02f, 1.0f}, Case{1.0f, 1.0f}}) {
        AcidEngine e = preparedEngine();
        e.setModWheel(c.wheel);
        e.noteOn(0, 0, 45, -1, 0.5);
        EXPECT_EQ(e.status().vibOn, c.vibOn) << "wheel " << c.wheel;
    }
}

// Each of 200 steps draws a detune in [-14, 14) cents. After reset the same sequence repeats value
// for value, and consecutive draws differ.
TEST(AcidEngineNotes, NoteDriftIsDrawnPerNoteWithinRange) {
    AcidEngine e = preparedEngine();
    std::vector<float> drawn;
    for (int i = 0; i < 200; ++i) {
        e.noteOnStep(45, false, false);
        drawn.push_back(e.status().noteDriftCents);
        EXPECT_GE(e.status().noteDriftCents, -14.0f);
        EXPECT_LT(e.status().noteDriftCents, 14.0f);
    }
    e.reset();
    for (int i = 0; i < 200; ++i) {
        e.noteOnStep(45, false, false);
        EXPECT_EQ(e.status().noteDriftCents, drawn[static_cast<std::size_t>(i)])
            << "reset restarts the draw";
    }
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST(AcidEngineNotes, ShotLastsItsLengthWhateverTheBlockSize) {
    for (double rate : {44100.0, 48000.0}) {
        // The shot lasts 0.14 s, truncated to whole samples: 6174 at 44.1 kHz and 6720 at 48 kHz.
        // The block sizes include 1 and odd sizes so that the end can fall anywhere within a
        // block.
        const auto length = static_cast<std::uint32_t>(0.14 * rate);
        for (std::uint32_t block : {1u, 7u, 8u, 64u, 333u}) {
            AcidEngine e = preparedEngine(EngineParams{}, rate);
            e.triggerShot();
            EXPECT_TRUE(e.status().accentOn);
            // A shot is an accented key 36, and it starts at that key's pitch with no glide.
            EXPECT_EQ(e.status().currentKey, 36);
            EXPECT_EQ(e.status().currentHz, 65.406387f);
            // Gate open for the whole length, closed at most one sub-block later.
            std::uint32_t rendered = 0;
            // Only whole blocks that end at or before the length are rendered here. At 48 kHz with
            // blocks of 333 that is 20 blocks, or 6660 samples.
            while (rendered + block <= length) {
                render(e, block, block);
                rendered += block;
            }
            EXPECT_TRUE(e.status().gate) << "block " << block;
            // The rest up to the length plus one kSubBlock is rendered, for example 60 + kSubBlock
            // samples in the 333 case, after which the gate and the shot must both be off.
            render(e, length + AcidEngine::kSubBlock - rendered, block);
            EXPECT_FALSE(e.status().gate) << "block " << block;
            EXPECT_FALSE(e.status().shotActive);
        }
    }
}

TEST(AcidEngineNotes, ShotLeavesOtherHeldKeys) {
    AcidEngine e = preparedEngine();
    e.noteOn(0, 0, 50, 4, 0.5);
    e.triggerShot();
    // The shot goes on top of the held key 50. Once it has ended after half a second, only 50 is
    // left, and the pitch and gate return to it.
    EXPECT_EQ(heldKeys(e), (std::vector<std::int16_t>{50, 36}));
    render(e, 48000 / 2);
    EXPECT_EQ(heldKeys(e), (std::vector<std::int16_t>{50}));
    EXPECT_TRUE(e.status().gate);
    EXPECT_EQ(e.status().currentKey, 50);
    EXPECT_FLOAT_EQ(e.status().targetHz, AcidEngine::keyHz(50));
}

TEST(AcidEngineNotes, RepeatedShotsLeaveNoKeyBehind) {
    AcidEngine e = preparedEngine();
    e.noteOn(0, 0, 50, 4, 0.5);
    for (int i = 0; i < 4; ++i) {
        e.triggerShot();
        // Each shot adds another 36 to the stack. 4 × 1000 samples is less than one shot's 6720,
        // so all four are still held.
        render(e, 1000);
    }
    EXPECT_EQ(heldKeys(e), (std::vector<std::int16_t>{50, 36, 36, 36, 36}));
    render(e, 48000 / 2);
    EXPECT_EQ(heldKeys(e), (std::vector<std::int16_t>{50}));

    // With no other key held, two shots in a row must still close the gate once they end.
    e.noteOff(0, 0, 50, 4);
    e.triggerShot();
    e.triggerShot();
    render(e, 48000 / 2);
    EXPECT_FALSE(e.status().gate) << "two shots in one block must not leave a note hanging";
}

TEST(AcidEngineNotes, SilentOnlyAfterTheShotEnds) {
    AcidEngine e = preparedEngine();
    EXPECT_TRUE(e.isSilent());
    e.triggerShot();
    // After 480 samples plus 4800 more (5280 in total, under the shot's 6720), the gate is shut by
    // releaseAll, but the shot is still active, so the voice does not count as silent.
    render(e, 480);
    e.releaseAll();
    render(e, 4800); // ~16 release time constants: the amplifier is far below 1e-5
    EXPECT_FALSE(e.status().gate);
    EXPECT_TRUE(e.status().shotActive);
    EXPECT_FALSE(e.isSilent());
    // By 10080 samples the shot has ended, and the voice reports silence.
    render(e, 4800);
    EXPECT_TRUE(e.isSilent());
}

TEST(AcidEngineNotes, KeyPitch) {
    // keyHz gives 440 Hz for key 69, and 12 keys higher doubles it. The engine's tail is 0.25 s.
    EXPECT_FLOAT_EQ(AcidEngine::keyHz(69), 440.0f);
    EXPECT_FLOAT_EQ(AcidEngine::keyHz(36), 65.406387f);
    EXPECT_FLOAT_EQ(AcidEngine::keyHz(81), 880.0f);
    EXPECT_DOUBLE_EQ(AcidEngine().tailSeconds(), 0.25);
}

} // namespace
} // namespace mirzobaltek
