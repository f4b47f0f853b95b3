#pragma once

// A stand-in plug-in and host for the editor window: a delegate that records every gesture, a
// bank that holds nothing, and a host that remembers the advanced flag and the resize requests.
// The tests and the benchmarks of the editor use them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gui/core/sequencer/pattern_access.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_host.h"

namespace gui_test {

struct Gesture {
    enum Kind { Begin, Value, End } kind;
    std::uint32_t id;
    double value;
    bool operator==(const Gesture&) const = default;
};

// The instrument's parameters at their defaults. Safe to call from any thread. A stand-in with
// presets of its own derives from it.
class FakeDelegate : public plugincore::GuiDelegate {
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
    std::vector<plugincore::GuiPreset> guiPresets() override { return presets_; }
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
    // Where the values of some ids live instead (settings a plug-in keeps per pattern); null for
    // the ids kept here. Called without the delegate's lock held.
    std::function<double*(std::uint32_t id)> redirect;

protected:
    // Replaces the list guiPresets hands out.
    void setPresets(std::vector<plugincore::GuiPreset> presets) { presets_ = std::move(presets); }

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

} // namespace gui_test
