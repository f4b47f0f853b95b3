#pragma once

// A stand-in plug-in and host for the editor window tests: a delegate that records every
// gesture, a bank that holds nothing, a host that remembers the advanced flag and the resize
// requests, and a parent window made on a connection of the test's own, through which pointer
// and key input is injected with XTEST like a user's.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gui/core/gui_delegate.h"
#include "gui/core/pattern_access.h"
#include "gui/core/plugin_window.h"
#include "gui/core/window_host.h"
#include "gui/core/window_spec.h"

typedef struct _XDisplay Display;

namespace gui_test {

struct Gesture {
    enum Kind { Begin, Value, End } kind;
    std::uint32_t id;
    double value;
    bool operator==(const Gesture&) const = default;
};

// The instrument's parameters at their defaults. Safe to call from any thread.
class FakeDelegate final : public plugincore::GuiDelegate {
public:
    FakeDelegate();

    double guiParamValue(std::uint32_t id) override;
    void guiBeginEdit(std::uint32_t id) override;
    void guiSetParam(std::uint32_t id, double value) override;
    void guiEndEdit(std::uint32_t id) override;
    void guiOutputPeaks(float& left, float& right) override;
    std::uint32_t guiVoiceCount() override { return 0; }
    std::uint32_t guiVoiceLimit() override { return 1; }
    std::uint32_t guiEventCounter() override { return eventCounter.load(); }
    const std::vector<plugincore::GuiPreset>& guiPresets() override { return presets_; }
    int guiCurrentPreset() override { return -1; }
    bool guiPresetEdited() override { return false; }
    void guiLoadPreset(int index) override { (void)index; }
    std::string guiSuggestedPresetName() override { return "My Line"; }
    bool guiSavePreset(const std::string& name, std::string& error) override;
    void guiVersionClicked() override { ++versionClicks; }
    void guiKeyboardTaken() override { ++keyboardTaken; }

    // Sets a value without a gesture, as the host would.
    void set(std::uint32_t id, double value);
    double value(std::uint32_t id);
    std::vector<Gesture> gestures();
    void clearGestures();

    std::atomic<std::uint32_t> eventCounter{0};
    std::atomic<int> versionClicks{0};
    std::atomic<int> keyboardTaken{0};

private:
    std::mutex mutex_;
    std::vector<double> values_;
    std::vector<Gesture> gestures_;
    std::vector<plugincore::GuiPreset> presets_;
};

// A bank of empty patterns that never plays.
class FakePatterns final : public plugincore::PatternAccess {
public:
    plugincore::Step seqStep(int, int) override { return {}; }
    void seqSetStep(int, int, const plugincore::Step&) override {}
    int seqLength() override { return 16; }
    int seqPlayhead() override { return -1; }
    bool seqEnabled() override { return false; }
    int seqPattern() override { return 0; }
    int seqPlayingPattern() override { return 0; }
    int seqShownPattern() override { return 0; }
    int seqPendingPattern() override { return -1; }
    bool seqPatternEmpty(int) override { return true; }
    std::uint32_t seqSeed() override { return 1; }
    std::uint32_t seqSeedMax() override { return 0xFFFFFFFFu; }
    void seqSetSeed(std::uint32_t) override {}
    void seqGenerate() override {}
    void seqGenerateNew() override {}
    bool seqLive() override { return false; }
    int seqLearnTarget() override { return -1; }
    void seqSetLearnTarget(int) override {}
    int seqMappedNote(int) override { return -1; }
    void seqClearMap(int) override {}
    void seqStepPattern(int) override {}
    void seqTranspose(int, int) override {}
    int seqPatternOctave() override { return 0; }
    void seqSetPatternOctave(int) override {}
    std::string seqExportMidi() override { return {}; }
};

class FakeHost final : public plugincore::WindowHost {
public:
    void windowRequestResize(unsigned width, unsigned height) override;
    bool windowAdvancedOpen() override { return advancedOpen.load(); }
    void windowSetAdvancedOpen(bool open) override { advancedOpen.store(open); }

    std::vector<std::pair<unsigned, unsigned>> requests();
    std::atomic<bool> advancedOpen{false};
    // Called from windowRequestResize, as a host answering with set_size would.
    std::function<void(unsigned, unsigned)> onRequest;

private:
    std::mutex mutex_;
    std::vector<std::pair<unsigned, unsigned>> requests_;
};

// A connection to the server named by DISPLAY, or null.
Display* openDisplay();
// True when an X server with XTEST is reachable through DISPLAY.
bool haveDisplay();

// A window embedded into a parent made the way a host makes one, mapped and painted once. The
// constructor throws when any of that fails, which fails the test.
class WindowRig {
public:
    // The instrument's editor as createGui makes it, at the given scale.
    explicit WindowRig(double scale = 1.0);
    // A window made through createWindow from the instrument's spec (with this rig's fakes
    // plugged in) as adjust leaves it.
    explicit WindowRig(const std::function<void(plugincore::WindowSpec&, WindowRig&)>& adjust);
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    plugincore::PluginWindow& window() { return *window_; }
    Display* display() const { return display_; }
    unsigned long parent() const { return parent_; }
    const plugincore::WindowSpec& spec() const { return spec_; }

    // Lets every injected event reach the window and runs one tick.
    void settle();

    // Pointer input in design units of the window.
    void moveTo(double x, double y);
    void press(int button);
    void release(int button);
    void click(double x, double y, int button = 1);
    void holdShift(bool down);
    // One key stroke of a key symbol.
    void key(unsigned long keysym);
    void type(const std::string& text);

    // The centre of a parameter's cell, its knob and its value box in design units.
    struct Point {
        double x;
        double y;
    };
    Point knobOf(std::uint32_t param) const;
    Point valueBoxOf(std::uint32_t param) const;
    Point menuBoxOf(std::uint32_t param) const;

    bool mapped() const;

    FakeDelegate delegate;
    FakePatterns patterns;
    FakeHost host;

private:
    void embedAndShow(plugincore::Gui* gui, double scale);

    plugincore::WindowSpec spec_;
    Display* display_ = nullptr;
    unsigned long parent_ = 0;
    std::unique_ptr<plugincore::PluginWindow> window_;
    double scale_ = 1.0;
};

} // namespace gui_test
