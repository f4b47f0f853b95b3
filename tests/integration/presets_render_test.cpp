// Every built-in preset rendered through the built module: the ones with a pattern play it in
// Sequencer mode under a running transport, the others play a short phrase of host notes. None
// may be silent or produce anything but finite samples. The peak and the share of samples at the
// ±1 limit are printed for the sound designer.

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <clap/clap.h>
#include <gtest/gtest.h>

#include "host/test_host.h"
#include "params/param_ids.h"
#include "presets/preset_test_support.h"

namespace {

using mirzobaltek::kParamMode;

using presets_test::ScopedEnv;
using presets_test::TempDir;

constexpr double kSequencerMode = 1.0;
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;

// The built-ins that carry a pattern section.
const std::set<std::string> kWithPattern = {
    "accent_pump",     "basement",      "blank_slate",  "classic_squelch", "daylight",
    "dig_in",          "fifteen_steps", "halo",         "homesick",        "long_fall",
    "machine_running", "oscillator",    "screamer",     "stompbox",        "swung_line",
    "teeth",           "tired_machine", "vibrato_steps"};

// Low notes, an accent, an overlap that slides, a high note: what a player might try first.
mbtest::EventList hostPhrase() {
    const auto at = [](double seconds) { return static_cast<uint32_t>(seconds * kRate); };
    mbtest::EventList ev;
    ev.noteOn(at(0.00), 36, 0.6);
    ev.noteOff(at(0.20), 36);
    ev.noteOn(at(0.25), 39, 1.0);
    ev.noteOff(at(0.45), 39);
    ev.noteOn(at(0.50), 43, 0.6);
    ev.noteOn(at(0.70), 48, 0.6);
    ev.noteOff(at(0.75), 43);
    ev.noteOff(at(1.00), 48);
    ev.noteOn(at(1.25), 31, 1.0);
    ev.noteOff(at(1.75), 31);
    return ev;
}

struct Measure {
    float peak = 0.0f;
    double limitShare = 0.0; // samples with |x| >= 0.999, both channels
    bool finite = true;
};

Measure measure(const std::vector<float>& left, const std::vector<float>& right) {
    Measure m;
    std::size_t atLimit = 0;
    for (const std::vector<float>* channel : {&left, &right})
        for (const float x : *channel) {
            if (!std::isfinite(x)) {
                m.finite = false;
                continue;
            }
            m.peak = std::max(m.peak, std::fabs(x));
            atLimit += std::fabs(x) >= 0.999f;
        }
    m.limitShare = static_cast<double>(atLimit) / static_cast<double>(left.size() + right.size());
    return m;
}

TEST(PresetRender, EveryBuiltinSoundsAndStaysFinite) {
    TempDir tmp;
    ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path());
    mbtest::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();

    std::vector<std::string> keys;
    {
        mbtest::Host host;
        mbtest::Instance inst(module, host);
        for (const auto& p : inst.guiDelegate()->guiPresets())
            keys.push_back(p.builtinKey);
    }
    ASSERT_EQ(keys.size(), 30u);

    std::printf("%-20s %-10s %8s %10s\n", "preset", "played", "peak", "at limit");
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        mbtest::Host host;
        mbtest::Instance inst(module, host);
        ASSERT_TRUE(inst.activate(kRate, 1, kBlock));
        const auto* load =
            static_cast<const clap_plugin_preset_load_t*>(inst.extension(CLAP_EXT_PRESET_LOAD));
        ASSERT_TRUE(load->from_location(inst.clapPlugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                        nullptr, key.c_str()));
        const bool pattern = kWithPattern.count(key) > 0;
        if (pattern) {
            // Two bars at 120 BPM cover every line, the eighth-note ones included.
            mbtest::EventList ev;
            ev.paramValue(0, kParamMode, kSequencerMode);
            mbtest::Transport transport;
            transport.playing = true;
            mbtest::OutputEvents out;
            inst.render(static_cast<uint32_t>(4.0 * kRate), kBlock, &ev, &out, &transport);
            // The sequencer reports the notes it plays; every line has at least eight notes in
            // a bar of sixteen steps, some of them tied by slides.
            EXPECT_GE(out.countOfType(CLAP_EVENT_NOTE_ON), 6u) << "the pattern did not play";
        } else {
            const mbtest::EventList ev = hostPhrase();
            inst.render(static_cast<uint32_t>(3.0 * kRate), kBlock, &ev);
        }
        const Measure m = measure(inst.left(), inst.right());
        std::printf("%-20s %-10s %8.3f %9.2f%%\n", key.c_str(), pattern ? "pattern" : "notes",
                    static_cast<double>(m.peak), 100.0 * m.limitShare);
        EXPECT_TRUE(m.finite);
        EXPECT_GT(m.peak, 0.01f) << "silent";
    }
}

} // namespace
