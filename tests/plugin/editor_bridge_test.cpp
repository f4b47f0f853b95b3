// The editor's two bridges over the instance's parts: an edit travels to the audio side through the
// queue and is shown from there until applied; everything the editor reads of the parameters
// (the pattern on screen, the generator's settings) sees the edits it has just made; and the
// meter and the audition shots reach it through the feed.

#include <gtest/gtest.h>

#include <vector>

#include "host/thread_safe_host.h"
#include "plugin/editor/editor_bridge.h"

namespace mirzobaltek {
namespace {

struct SilentVoice final : PlayerVoice {
    void stepOn(int16_t, bool, bool) override {}
    void stepOff(int16_t) override {}
    void releaseAll() override {}
    bool holdsNotes() const override { return false; }
};

struct Rig {
    mbtest::ThreadSafeHost fake;
    HostServices host{fake.clap()};
    ParamStore params;
    SequenceData data;
    SilentVoice voice;
    SequencerPlayer player{params, data, voice};
    PresetController presets{params, data, host};
    EditorFeed feed;
    PatternBridge patterns{params, data, player, presets, host};
    EditorBridge bridge{params, patterns, player, presets, feed, host};

    std::vector<GuiEdit> drain() {
        std::vector<GuiEdit> edits;
        params.drainEdits([&](const GuiEdit& e) { edits.push_back(e); });
        return edits;
    }
};

TEST(EditorBridge, AnEditIsShownFromTheQueueUntilApplied) {
    Rig rig;
    const double before = rig.params.plain(kParamCutoff);
    rig.bridge.guiBeginEdit(kParamCutoff);
    rig.bridge.guiSetParam(kParamCutoff, 0.3);
    rig.bridge.guiEndEdit(kParamCutoff);
    EXPECT_EQ(rig.bridge.guiParamValue(kParamCutoff), 0.3);
    EXPECT_EQ(rig.params.plain(kParamCutoff), before)
        << "the host events' word is the audio side's";
    EXPECT_TRUE(rig.bridge.guiPresetEdited());
    EXPECT_EQ(rig.fake.flushRequests.load(), 3);

    const std::vector<GuiEdit> edits = rig.drain();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, EditKind::BeginGesture);
    EXPECT_EQ(edits[1].kind, EditKind::SetValue);
    EXPECT_EQ(edits[1].value, 0.3);
    EXPECT_EQ(edits[2].kind, EditKind::EndGesture);
    EXPECT_TRUE(rig.params.takeDirty());
    EXPECT_EQ(rig.params.plain(kParamCutoff), 0.3);
    EXPECT_EQ(rig.bridge.guiParamValue(kParamCutoff), 0.3);
}

// The editor selects a pattern and generates into it before any block has run.
TEST(EditorBridge, ThePatternOnScreenFollowsAnEditAtOnce) {
    Rig rig;
    rig.bridge.guiSetParam(kParamPattern, 5);
    EXPECT_EQ(rig.patterns.seqPattern(), 4);
    EXPECT_EQ(rig.patterns.seqShownPattern(), 4);
    EXPECT_TRUE(rig.patterns.seqPatternEmpty(4));
    rig.patterns.seqGenerate();
    EXPECT_FALSE(rig.patterns.seqPatternEmpty(4));
    rig.bridge.guiSetParam(kParamMode, static_cast<double>(PlayMode::Live));
    EXPECT_TRUE(rig.patterns.seqEnabled());
    EXPECT_TRUE(rig.patterns.seqLive());

    rig.patterns.seqStepPattern(1);
    EXPECT_EQ(rig.patterns.seqPattern(), 5);
    std::vector<GuiEdit> edits = rig.drain();
    ASSERT_EQ(edits.size(), 5u);
    EXPECT_EQ(edits[2].kind, EditKind::BeginGesture);
    EXPECT_EQ(edits[3].id, kParamPattern);
    EXPECT_EQ(edits[3].value, 6.0);
}

TEST(EditorBridge, PerPatternSettingsBelongToThePatternOnScreen) {
    Rig rig;
    rig.bridge.guiSetParam(kParamPattern, 3);
    rig.bridge.guiSetParam(kParamChainMode, 2.6);
    rig.bridge.guiSetParam(kParamChainRepeat, 7);
    EXPECT_EQ(rig.data.chainMode(2), ChainMode::Random);
    EXPECT_EQ(rig.data.chainRepeat(2), 7);
    EXPECT_EQ(rig.bridge.guiParamValue(kParamChainMode), 3.0);
    EXPECT_EQ(rig.params.shownPlain(kParamChainMode), 0.0) << "the host's value is untouched";
    EXPECT_EQ(rig.drain().size(), 1u) << "only the pattern selection is reported";
}

TEST(EditorBridge, MetersAndShotsGoThroughTheFeed) {
    Rig rig;
    const std::vector<float> left(480, 0.5f), right(480, -0.25f);
    EXPECT_EQ(rig.feed.afterBlock(left.data(), right.data(), 480, 48000.0, true, 7), 0.5f);
    float l = 0, r = 0;
    rig.bridge.guiOutputPeaks(l, r);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(rig.bridge.guiVoiceCount(), 1u);
    EXPECT_EQ(rig.bridge.guiEventCounter(), 7u);

    // The hold falls by e^(-t / 0.35 s): after 0.35 s of silence it is at 1/e.
    const std::vector<float> silence(16800, 0.0f);
    rig.feed.afterBlock(silence.data(), silence.data(), 16800, 48000.0, false, 7);
    rig.bridge.guiOutputPeaks(l, r);
    EXPECT_NEAR(l, 0.5f / 2.7182818f, 1e-6f);
    EXPECT_EQ(rig.bridge.guiVoiceCount(), 0u);

    for (int i = 0; i < 5; ++i)
        rig.bridge.guiVersionClicked();
    EXPECT_EQ(rig.fake.processRequests.load(), 5);
    EXPECT_EQ(rig.feed.takeShots(), kMaxShotsPerBlock) << "the fifth shot of a block is dropped";
    EXPECT_EQ(rig.feed.takeShots(), 0u);
}

} // namespace
} // namespace mirzobaltek
