// The parameter surface as the host and the editor reach it: info, values and texts of all 65
// parameters, clamping, modulation, the editor's gesture queue and the per-pattern settings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "host/test_host.h"
#include "params/param_ids.h"

namespace {

using mirzobaltek::kParamAccentHold, mirzobaltek::kParamAccentThreshold,
    mirzobaltek::kParamChainLength, mirzobaltek::kParamChainMode, mirzobaltek::kParamChainRepeat,
    mirzobaltek::kParamCutoff, mirzobaltek::kParamDecay, mirzobaltek::kParamDelayDiv,
    mirzobaltek::kParamDelayMode, mirzobaltek::kParamDelayOn, mirzobaltek::kParamDelaySync,
    mirzobaltek::kParamDistType, mirzobaltek::kParamMode, mirzobaltek::kParamMuffler,
    mirzobaltek::kParamPattern, mirzobaltek::kParamPatternOctave, mirzobaltek::kParamPatternTrigger,
    mirzobaltek::kParamRandRoot, mirzobaltek::kParamRandScale, mirzobaltek::kParamRandSeed,
    mirzobaltek::kParamSeqRate, mirzobaltek::kParamSeqSteps, mirzobaltek::kParamSweepSpeed,
    mirzobaltek::kParamVolume, mirzobaltek::kParamWaveform;

// Ids run from 0 to 64 with no gaps: the info test requires each parameter's id to equal its
// index.
constexpr uint32_t kCount = 65;

enum class Kind { Continuous, Integer, Enum };

// Sorts an id by membership in two fixed lists; any id in neither list counts as continuous. The
// expected flags in the info test are derived from this.
Kind kindOf(clap_id id) {
    for (clap_id e :
         {kParamWaveform, kParamMode, kParamSeqRate, kParamRandScale, kParamRandRoot,
          kParamChainMode, kParamMuffler, kParamSweepSpeed, kParamAccentHold, kParamDistType,
          kParamDelayOn, kParamDelaySync, kParamDelayDiv, kParamDelayMode, kParamPatternTrigger})
        if (id == e) return Kind::Enum;
    for (clap_id i : {kParamAccentThreshold, kParamSeqSteps, kParamRandSeed, kParamPattern,
                      kParamChainLength, kParamPatternOctave, kParamChainRepeat})
        if (id == i) return Kind::Integer;
    return Kind::Continuous;
}

// The instance is declared last, so it is destroyed before the host and module it was built from;
// it is activated at 48 kHz with blocks of at most 4096 samples.
struct Rig {
    mbtest::Module module;
    mbtest::Host host;
    std::unique_ptr<mbtest::Instance> inst;
    Rig() {
        inst = std::make_unique<mbtest::Instance>(module, host);
        EXPECT_TRUE(inst->activate(48000.0, 1, 4096));
    }
    const clap_plugin_params_t& params() { return *inst->params(); }
    const clap_plugin_t* plugin() { return inst->clapPlugin(); }
    plugincore::GuiDelegate& gui() { return *inst->guiDelegate(); }
    std::string text(clap_id id, double value) {
        char buf[256];
        // A refused conversion yields the marker "<fail>", which the round-trip test checks
        // against before parsing.
        if (!params().value_to_text(plugin(), id, value, buf, sizeof(buf))) return "<fail>";
        return buf;
    }
};

TEST(SpineParams, InfoAndDefaultsOfEveryParameter) {
    Rig rig;
    ASSERT_EQ(rig.params().count(rig.plugin()), kCount);
    // For each index the test checks the id, a null cookie, a non-empty name and module, a
    // terminated name, a default inside the range, the exact flags, and that the current value
    // equals the default.
    for (uint32_t i = 0; i < kCount; ++i) {
        clap_param_info_t info;
        std::memset(&info, 0xAB, sizeof(info));
        ASSERT_TRUE(rig.params().get_info(rig.plugin(), i, &info)) << i;
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_GT(std::strlen(info.name), 0u) << i;
        EXPECT_GT(std::strlen(info.module), 0u) << i;
        EXPECT_EQ(info.name[CLAP_NAME_SIZE - 1], 0);
        EXPECT_LE(info.min_value, info.default_value) << i;
        EXPECT_LE(info.default_value, info.max_value) << i;

        // Every parameter is automatable and modulatable; integers add the stepped flag, menus add
        // stepped and enum, and chain mode and repeat are hidden. Flags are compared exactly, so
        // any extra flag fails.
        uint32_t flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
        if (kindOf(i) == Kind::Integer) flags |= CLAP_PARAM_IS_STEPPED;
        if (kindOf(i) == Kind::Enum) flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        if (i == kParamChainMode || i == kParamChainRepeat) flags |= CLAP_PARAM_IS_HIDDEN;
        EXPECT_EQ(info.flags, flags) << i;

        EXPECT_EQ(rig.inst->paramValue(i), info.default_value) << i;
    }
    clap_param_info_t info;
    // The first id past the end and a null output pointer are refused by each call.
    EXPECT_FALSE(rig.params().get_info(rig.plugin(), kCount, &info));
    EXPECT_FALSE(rig.params().get_info(rig.plugin(), 0, nullptr));
    double v = 0.0;
    EXPECT_FALSE(rig.params().get_value(rig.plugin(), kCount, &v));
    EXPECT_FALSE(rig.params().get_value(rig.plugin(), 0, nullptr));
    char buf[32];
    EXPECT_FALSE(rig.params().value_to_text(rig.plugin(), kCount, 0.0, buf, sizeof(buf)));
    EXPECT_FALSE(rig.params().text_to_value(rig.plugin(), kCount, "1", &v));
}

TEST(SpineParams, TextsRoundTripForEveryParameter) {
    Rig rig;
    for (uint32_t id = 0; id < kCount; ++id) {
        clap_param_info_t info;
        ASSERT_TRUE(rig.params().get_info(rig.plugin(), id, &info));
        // The midpoint need not be a valid step, for example 4.5 on a 0 to 9 range; the test only
        // asks that the text it produces reads back to the same text.
        const double mid = 0.5 * (info.min_value + info.max_value);
        for (double value : {info.min_value, info.default_value, info.max_value, mid}) {
            const std::string text = rig.text(id, value);
            ASSERT_NE(text, "<fail>") << id << " " << value;
            // Starting from NaN means a parse that returns true without writing fails the range
            // checks, since every comparison with NaN is false.
            double parsed = std::nan("");
            ASSERT_TRUE(rig.params().text_to_value(rig.plugin(), id, text.c_str(), &parsed))
                << id << " '" << text << "'";
            EXPECT_GE(parsed, info.min_value);
            EXPECT_LE(parsed, info.max_value);
            EXPECT_EQ(rig.text(id, parsed), text) << id << " " << value;
        }
    }
}

// A menu takes one of its labels or the plain whole number of an entry, and nothing that merely
// begins with a number; the other kinds read a number with or without its unit.
TEST(SpineParams, TypedTextsForMenusAndOtherKinds) {
    struct Case {
        clap_id id;
        const char* text;
        bool read;
        double value; // plain value when read
    };
    // Menu labels map to indices ("1/4" is 7, "1/8." is 5). Whole numbers may carry spaces or a
    // plus sign and are clamped ("-1" gives 0, "12" gives 8), while fractions, exponents, hex,
    // trailing words and blanks are refused. Cutoff and decay read back as log positions:
    // log(1200/30) / log(5000/30) ≈ 0.721 and log(600/30) / log(3000/30) ≈ 0.651. Volume stays in
    // plain dB.
    const Case cases[] = {
        {kParamDelayDiv, "1/4.", false, 0},
        {kParamDelayDiv, "1/12", false, 0},
        {kParamDelayDiv, "2.5", false, 0},
        {kParamDelayDiv, "1e0", false, 0},
        {kParamDelayDiv, "0x3", false, 0},
        {kParamDelayDiv, "3 steps", false, 0},
        {kParamDelayDiv, "", false, 0},
        {kParamDelayDiv, "  ", false, 0},
        {kParamDelayDiv, "1/4", true, 7},
        {kParamDelayDiv, "1/8.", true, 5},
        {kParamDelayDiv, " 3 ", true, 3},
        {kParamDelayDiv, "+2", true, 2},
        {kParamDelayDiv, "-1", true, 0},
        {kParamDelayDiv, "12", true, 8},
        {kParamSeqRate, "1/16t", true, 1},
        {kParamWaveform, "square", true, 1},
        {kParamWaveform, "1", true, 1},
        {kParamWaveform, "0.6", false, 0},
        {kParamCutoff, "1.2 kHz", true, std::log(1200.0 / 30.0) / std::log(5000.0 / 30.0)},
        {kParamDecay, "600 ms", true, std::log(600.0 / 30.0) / std::log(3000.0 / 30.0)},
        {kParamVolume, "-6.5 dB", true, -6.5},
    };
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
        // Seeding v with 123 checks that a refused text leaves the output untouched.
        double v = 123.0;
        EXPECT_EQ(rig.params().text_to_value(rig.plugin(), c.id, c.text, &v), c.read);
        if (c.read)
            EXPECT_NEAR(v, c.value, 1e-9);
        else
            EXPECT_EQ(v, 123.0);
    }
}

TEST(SpineParams, HostValuesAreClampedAndNeverNaN) {
    struct Case {
        clap_id id;
        double sent;
        double stored;
    };
    // Out-of-range values clamp to the ends: cutoff 5 gives 1, -3 gives 0, volume -1e300 gives -60
    // and +infinity gives 0. A NaN cutoff leaves the value a fresh instance holds, and id 26 is
    // capped at 128.
    const Case cases[] = {{kParamCutoff, 5.0, 1.0},          {kParamCutoff, -3.0, 0.0},
                          {kParamVolume, -1e300, -60.0},     {kParamVolume, INFINITY, 0.0},
                          {kParamCutoff, NAN, 0.5499243591}, {26, 1000.0, 128.0}};
    for (const Case& c : cases) {
        Rig rig;
        mbtest::EventList ev;
        ev.paramValue(0, c.id, c.sent);
        // An event for the unknown id 999 in the same list must be skipped without undoing the
        // valid event before it.
        ev.paramValue(0, 999, 1.0);
        rig.inst->process(64, &ev);
        EXPECT_NEAR(rig.inst->paramValue(c.id), c.stored, 1e-9) << c.id << " " << c.sent;
    }
}

TEST(SpineParams, ModulationShiftsTheSoundButNotTheValue) {
    // Each variant builds a fresh rig so no state carries over, renders 4800 samples of note 45 in
    // 480-sample blocks, and checks that modulation never moves the stored cutoff.
    auto render = [](auto&& addMods) {
        Rig rig;
        mbtest::EventList ev;
        addMods(ev);
        ev.noteOn(0, 45, 0.9);
        rig.inst->render(4800, 480, &ev);
        EXPECT_EQ(rig.inst->paramValue(kParamCutoff), 0.5499243591);
        return rig.inst->left();
    };
    const auto plain = render([](mbtest::EventList&) {});
    const auto shifted = render([](mbtest::EventList& ev) { ev.paramMod(0, kParamCutoff, 0.15); });
    const auto perNote =
        render([](mbtest::EventList& ev) { ev.paramMod(0, kParamCutoff, 0.3, /*noteId*/ 5); });
    const auto replaced = render([](mbtest::EventList& ev) {
        ev.paramMod(0, kParamCutoff, 0.3);
        ev.paramMod(0, kParamCutoff, 0.15);
    });
    const auto nanMod = render([](mbtest::EventList& ev) { ev.paramMod(0, kParamCutoff, NAN); });
    // Only modulation without a note id changes the sound; a note-specific one is ignored. A later
    // modulation replaces the earlier one rather than adding to it, so 0.3 then 0.15 sounds like
    // 0.15 alone, and NaN is ignored.
    EXPECT_NE(shifted, plain);
    EXPECT_EQ(perNote, plain) << "per-note modulation is not applied";
    EXPECT_EQ(replaced, shifted) << "a modulation replaces the previous one";
    EXPECT_EQ(nanMod, plain);
}

TEST(SpineParams, GestureQueueHolds512EditsInOrder) {
    Rig rig;
    auto& gui = rig.gui();
    // The sequence is one begin, 510 values and one end, 512 edits that fill the ring; the host is
    // asked to flush once for each queued edit.
    gui.guiBeginEdit(kParamCutoff);
    for (int i = 0; i < 510; ++i)
        gui.guiSetParam(kParamCutoff, i / 1000.0);
    gui.guiEndEdit(kParamCutoff);
    gui.guiSetParam(kParamCutoff, 0.9); // the 513th edit: the ring is full
    EXPECT_EQ(rig.host.requestFlushCount, 512);
    EXPECT_EQ(rig.inst->paramValue(kParamCutoff), 0.9) << "the value is stored even when dropped";

    mbtest::OutputEvents out;
    rig.inst->process(256, nullptr, &out);
    ASSERT_EQ(out.events.size(), 512u);
    const auto& begin = out.as<clap_event_param_gesture_t>(0);
    EXPECT_EQ(begin.header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    // 20 and 56 are the byte sizes of the CLAP gesture and value event structs on a 64-bit build.
    EXPECT_EQ(begin.header.size, 20u);
    EXPECT_EQ(begin.param_id, kParamCutoff);
    for (int i = 0; i < 510; ++i) {
        const auto& v = out.as<clap_event_param_value_t>(1 + i);
        ASSERT_EQ(v.header.type, CLAP_EVENT_PARAM_VALUE) << i;
        EXPECT_EQ(v.header.size, 56u);
        // Drained values are stamped at time 0, with a null cookie and -1 wildcards for note id,
        // port, channel and key.
        EXPECT_EQ(v.header.time, 0u);
        EXPECT_EQ(v.header.space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ(v.header.flags, 0u);
        EXPECT_EQ(v.param_id, kParamCutoff);
        EXPECT_EQ(v.cookie, nullptr);
        EXPECT_EQ(v.note_id, -1);
        EXPECT_EQ(v.port_index, -1);
        EXPECT_EQ(v.channel, -1);
        EXPECT_EQ(v.key, -1);
        EXPECT_EQ(v.value, i / 1000.0);
    }
    EXPECT_EQ(out.header(511)->type, CLAP_EVENT_PARAM_GESTURE_END);

    // Once the ring is drained it accepts edits again and delivers just the one new value.
    out.clear();
    gui.guiSetParam(kParamCutoff, 0.4);
    rig.inst->process(256, nullptr, &out);
    ASSERT_EQ(out.events.size(), 1u) << "the drained ring takes edits again";
    EXPECT_EQ(out.as<clap_event_param_value_t>(0).value, 0.4);
}

TEST(SpineParams, DrainingWithoutAnOutputQueueDiscards) {
    Rig rig;
    rig.gui().guiBeginEdit(kParamVolume);
    rig.gui().guiSetParam(kParamVolume, -12.0);
    rig.gui().guiEndEdit(kParamVolume);
    // Processing without an output queue still empties the ring, so the next block with a queue
    // receives nothing, while the stored value is kept.
    rig.inst->process(128, nullptr, nullptr);
    mbtest::OutputEvents out;
    rig.inst->process(128, nullptr, &out);
    EXPECT_TRUE(out.events.empty());
    EXPECT_EQ(rig.inst->paramValue(kParamVolume), -12.0);
}

TEST(SpineParams, FlushAppliesEventsAndReportsEdits) {
    Rig rig;
    rig.gui().guiSetParam(kParamCutoff, 0.1);
    mbtest::EventList in;
    in.paramValue(0, kParamVolume, -60.0);
    in.noteOn(0, 45, 0.9);
    mbtest::OutputEvents out;
    // flush applies the input events, including the note-on, and drains the pending GUI edit into
    // the output queue. The later process call must then have one voice and a block peak of
    // exactly zero at -60 dB.
    rig.params().flush(rig.plugin(), in.clap(), out.clap());
    EXPECT_EQ(rig.inst->paramValue(kParamVolume), -60.0);
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.as<clap_event_param_value_t>(0).value, 0.1);
    rig.params().flush(rig.plugin(), nullptr, nullptr);
    rig.inst->process(2048);
    EXPECT_EQ(mbtest::peak(rig.inst->blockLeft()), 0.0f) << "the note plays at -60 dB";
    EXPECT_EQ(rig.gui().guiVoiceCount(), 1u);
}

TEST(SpineParams, PerPatternChainSettings) {
    Rig rig;
    auto& gui = rig.gui();
    mbtest::OutputEvents out;

    // Chain mode and repeat are per-pattern settings edited through the GUI. 2.6 rounds to 3, the
    // host-side value stays 0, and no output events are produced.
    gui.guiBeginEdit(kParamChainMode);
    gui.guiSetParam(kParamChainMode, 2.6);
    gui.guiEndEdit(kParamChainMode);
    EXPECT_EQ(gui.guiParamValue(kParamChainMode), 3.0) << "rounded half up: Random";
    EXPECT_EQ(rig.inst->paramValue(kParamChainMode), 0.0) << "the host's value is untouched";
    rig.inst->process(64, nullptr, &out);
    EXPECT_TRUE(out.events.empty()) << "per-pattern edits do not reach the host";

    gui.guiSetParam(kParamChainRepeat, 7.0);
    EXPECT_EQ(gui.guiParamValue(kParamChainRepeat), 7.0);
    mbtest::EventList ev;
    // The host value is compared with the stored legacy value, so resending 1 keeps the pattern's
    // 7. A different value, 300 clamped to 256, overwrites every pattern and resets chain mode
    // from the legacy value.
    ev.paramValue(0, kParamChainRepeat, 1.0); // equal to the stored legacy value: nothing changes
    rig.inst->process(64, &ev);
    EXPECT_EQ(gui.guiParamValue(kParamChainRepeat), 7.0);
    ev.clear();
    ev.paramValue(0, kParamChainRepeat, 300.0);
    rig.inst->process(64, &ev);
    EXPECT_EQ(gui.guiParamValue(kParamChainRepeat), 256.0)
        << "a new legacy value reaches every pattern";
    EXPECT_EQ(gui.guiParamValue(kParamChainMode), 0.0) << "chain mode taken from the legacy value";

    // kCount is the first id past the end: it reads as 0, and edits and gestures for it produce no
    // events.
    EXPECT_EQ(gui.guiParamValue(kCount), 0.0);
    gui.guiSetParam(kCount, 1.0);
    gui.guiBeginEdit(kCount);
    rig.inst->process(64, nullptr, &out);
    EXPECT_TRUE(out.events.empty()) << "unknown ids are ignored";
}

} // namespace
