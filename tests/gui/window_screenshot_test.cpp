// The editor's look, compared with reference images: the back buffer after a tick is saved as
// PNG and must match tests/gui/reference/<name>.png within a small per-pixel tolerance. After a
// deliberate change of the look, run the tests with MB_UPDATE_REFERENCE=1 to write new
// references, look at them, and commit them.

#include <cairo.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "gui/core/sequencer/pattern_editor.h"
#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/sequencer/sequencer_view.h"
#include "gui/preset_rig.h"
#include "gui/seq_view_rig.h"
#include "gui/window_rig.h"
#include "params/param_table.h"
#include "pattern/generator.h"
#include "presets/preset_test_support.h"

using gui_test::WindowRig;
using namespace mirzobaltek;

namespace {

// Anti-aliasing may differ in the last bits between cairo builds; a glyph or a shape out of
// place differs by far more, over many pixels.
constexpr int kChannelTolerance = 24;
constexpr double kMaxOffPixels = 0.0005;

std::string referencePath(const std::string& name) {
    return std::string(MB_SOURCE_DIR) + "/tests/gui/reference/" + name + ".png";
}

// Compares two PNG files pixel by pixel; an empty string when they match. Two frames of the same
// build are compared exactly (tolerance 0, no pixel off).
std::string compare(const std::string& actual, const std::string& expected,
                    int tolerance = kChannelTolerance, double maxOff = kMaxOffPixels) {
    cairo_surface_t* a = cairo_image_surface_create_from_png(actual.c_str());
    cairo_surface_t* e = cairo_image_surface_create_from_png(expected.c_str());
    std::string problem;
    if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS)
        problem = "cannot read " + actual;
    else if (cairo_surface_status(e) != CAIRO_STATUS_SUCCESS)
        problem = "cannot read " + expected + " (MB_UPDATE_REFERENCE=1 writes it)";
    else if (cairo_image_surface_get_width(a) != cairo_image_surface_get_width(e) ||
             cairo_image_surface_get_height(a) != cairo_image_surface_get_height(e))
        problem = "size differs from " + expected;
    if (problem.empty()) {
        const int w = cairo_image_surface_get_width(a);
        const int h = cairo_image_surface_get_height(a);
        const unsigned char* pa = cairo_image_surface_get_data(a);
        const unsigned char* pe = cairo_image_surface_get_data(e);
        const int sa = cairo_image_surface_get_stride(a);
        const int se = cairo_image_surface_get_stride(e);
        long off = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(pa[y * sa + 4 * x + c] - pe[y * se + 4 * x + c]) > tolerance) {
                        ++off;
                        break;
                    }
        if (off > static_cast<long>(maxOff * w * h))
            problem = std::to_string(off) + " pixels differ from " + expected;
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(e);
    return problem;
}

// paint draws the frame to compare (a plain repaint when none is given).
void expectLooksLike(WindowRig& rig, const std::string& name,
                     const std::function<void()>& paint = nullptr) {
    if (paint)
        paint();
    else
        rig.window().repaint();
    if (std::getenv("MB_UPDATE_REFERENCE") != nullptr) {
        std::filesystem::create_directories(
            std::filesystem::path(referencePath(name)).parent_path());
        ASSERT_TRUE(rig.window().writePng(referencePath(name)));
        return;
    }
    presets_test::TempDir dir;
    const std::string actual = dir / (name + ".png");
    ASSERT_TRUE(rig.window().writePng(actual));
    const std::string problem = compare(actual, referencePath(name));
    if (!problem.empty()) {
        const std::string kept = std::filesystem::temp_directory_path() / ("mb-" + name + ".png");
        std::filesystem::copy_file(actual, kept, std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << name << ": " << problem << "; this run's image is " << kept;
    }
}

class WindowLook : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
    std::string name(const std::string& state) const {
        return state + (GetParam() > 1.5 ? "@2x" : "");
    }
};

TEST_P(WindowLook, Basic) {
    WindowRig rig(GetParam());
    expectLooksLike(rig, name("basic"));
}

TEST_P(WindowLook, AdvancedOpen) {
    WindowRig rig(GetParam());
    rig.host.advancedOpen = true;
    rig.settle();
    expectLooksLike(rig, name("advanced"));
}

TEST_P(WindowLook, MenuOpen) {
    WindowRig rig(GetParam());
    const auto box = rig.menuBoxOf(kParamRandScale);
    rig.click(box.x, box.y);
    rig.moveTo(box.x, box.y + 60.0);
    rig.settle();
    expectLooksLike(rig, name("menu"));
}

TEST_P(WindowLook, ValueEntryWithError) {
    WindowRig rig(GetParam());
    const auto box = rig.valueBoxOf(kParamCutoff);
    rig.click(box.x, box.y);
    rig.type("abc");
    rig.key(XK_Return);
    rig.settle();
    expectLooksLike(rig, name("entry"));
}

// The controls keep their drawing from frame to frame: after a value changed, a hover mark came
// and went and another was set, the window looks exactly like one drawn afresh in that state.
TEST_P(WindowLook, ControlsRedrawnAfterChangesMatchAFreshWindow) {
    presets_test::TempDir dir;
    const auto paintState = [&](const std::string& png, bool stepwise) {
        gui_test::FakeDelegate delegate;
        const auto setValues = [&] {
            delegate.set(kParamCutoff, 0.8);
            delegate.set(kParamDistType, 2.0);
            delegate.set(kParamResonance, 0.1);
        };
        if (!stepwise) setValues(); // drawn so from the start
        WindowRig rig(delegate, GetParam());
        const auto cutoff = rig.knobOf(kParamCutoff);
        const auto resonance = rig.knobOf(kParamResonance);
        rig.moveTo(700.0, 30.0); // the header
        rig.settle();
        if (stepwise) {
            rig.moveTo(cutoff.x, cutoff.y);
            rig.settle();
            setValues();
            rig.settle();
        }
        rig.moveTo(resonance.x, resonance.y);
        rig.settle();
        ASSERT_TRUE(rig.window().writePng(png));
    };
    paintState(dir / "stepwise.png", true);
    paintState(dir / "fresh.png", false);
    EXPECT_EQ(compare(dir / "stepwise.png", dir / "fresh.png", 0, 0.0), "");
}

plugincore::PatternEditor& editorOf(gui_test::SeqRig& rig) {
    return rig.window().window().findView<plugincore::SequencerView>()->editor();
}

// A pattern with every kind of mark: ties, accents, octaves up and down, the flags.
void fillForLooks(gui_test::SeqRig& rig, int length, std::uint32_t seed) {
    rig.setLength(length);
    mirzobaltek::GenSettings g;
    g.seed = seed;
    g.length = length;
    g.slideDensity = 0.45;
    g.octaveDensity = 0.4;
    g.vibratoDensity = 0.2;
    PatternSteps steps{};
    generatePattern(g, steps);
    rig.bank().setPattern(0, steps);
}

TEST_P(WindowLook, SequencerWith16Steps) {
    gui_test::SeqRig rig(GetParam());
    rig.setMode(1);
    rig.bank().play(0, 5);
    rig.window().delegate.set(kParamPatternOctave, -1.0);
    rig.window().settle();
    expectLooksLike(rig.window(), name("grid16"));
}

TEST_P(WindowLook, SequencerWith64StepsOnItsSecondPage) {
    gui_test::SeqRig rig(GetParam());
    fillForLooks(rig, 64, 7);
    rig.select(0);
    rig.setMode(1);
    rig.bank().play(0, 45); // the view turns to steps 33..64
    rig.window().settle();
    expectLooksLike(rig.window(), name("grid64"));
}

// Pattern 6 is selected and waits for its trigger while pattern 1 plays on; pattern 6 chains
// on to the next ones. The picture is taken while the waiting pattern is lit.
TEST_P(WindowLook, BankWithAPendingPattern) {
    gui_test::SeqRig rig(GetParam());
    for (const int p : {1, 2, 5, 12, 40})
        rig.bank().setPattern(p, rig.bank().pattern(0));
    rig.bank().chainMode(5) = 1.0;
    rig.setMode(1);
    rig.bank().play(0, 3, 0);
    rig.select(5);
    editorOf(rig).copy(0); // PASTE is offered
    rig.window().settle();
    // A frame painted within one lit half period of the blink, however slow the machine.
    const auto litPeriod = [] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        const long long period = ns / 250000000;
        return period % 2 == 0 ? period : -1;
    };
    expectLooksLike(rig.window(), name("bank_pending"), [&] {
        for (int attempt = 0; attempt < 20; ++attempt) {
            while (litPeriod() < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const long long before = litPeriod();
            rig.window().window().repaint();
            if (litPeriod() == before) return;
        }
    });
}

// The map in Live mode: pattern 6 learned C4, NEXT learned D4, pattern 9 waits for its key.
// (Set up through the editor, not the pointer: at twice the size the bank lies beyond the test
// screen's edge.)
TEST_P(WindowLook, PatternMap) {
    gui_test::SeqRig rig(GetParam());
    rig.setMode(2);
    editorOf(rig).setMapArmed(true);
    for (const auto& [target, key] : {std::pair{5, 60}, std::pair{-3, 62}}) {
        rig.bank().seqSetLearnTarget(target);
        ASSERT_TRUE(rig.bank().learn(key));
    }
    rig.bank().seqSetLearnTarget(8);
    rig.window().settle();
    expectLooksLike(rig.window(), name("map"));
}

// The preset overlays over a small library: two folders, a preset without one, and the current
// preset in a folder.
class PresetLook : public WindowLook {
protected:
    void SetUp() override {
        WindowLook::SetUp();
        if (IsSkipped()) return;
        presets.writePreset("Bass/Acid Line", 0.3);
        presets.writePreset("Bass/Deep Rumble", 0.2);
        presets.writePreset("Lead/Squelch", 0.7);
        presets.writePreset("Loose Ends", 0.5);
        std::filesystem::create_directories(presets.packDir());
        std::ofstream(presets.packDir() + "/Acid Set.mirzobaltekpack") << "pack_format = 1\n";
        presets.start(gui_test::LibraryDelegate::AfterImport::SamePreset, GetParam());
        presets.delegate().guiLoadPreset(presets.indexOf("Deep Rumble"));
        presets.window().settle();
    }
    // At twice the size the bottom bar lies beyond the test screen's edge, out of the pointer's
    // reach: the overlays are opened as the bar would open them.
    void openBrowser() {
        presets.browser().open();
        presets.window().settle();
    }
    gui_test::PresetRig presets;
};

TEST_P(PresetLook, BrowserOnAllPresets) {
    openBrowser();
    presets.click(presets.folderRow(std::nullopt));
    expectLooksLike(presets.window(), name("browser"));
}

TEST_P(PresetLook, BrowserImportMenu) {
    openBrowser();
    presets.click(presets.footerButton(2));
    expectLooksLike(presets.window(), name("import-menu"));
}

TEST_P(PresetLook, SaveDialog) {
    presets.dialog().open();
    presets.window().settle();
    expectLooksLike(presets.window(), name("save-dialog"));
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowLook, ::testing::Values(1.0, 2.0));
INSTANTIATE_TEST_SUITE_P(Scales, PresetLook, ::testing::Values(1.0, 2.0));

} // namespace
