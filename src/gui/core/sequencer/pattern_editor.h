#pragma once

// What the sequencer view and the pattern bank share: the bank access, the undo history, the
// pattern map's armed state and the window's pattern clipboard.
//
// Every edit writes the pattern that was on screen when it began. While a chain plays, the
// pattern on screen follows it and may change between two ticks; an edit that took the pattern
// again for each write could split one stroke over two patterns. An edit therefore pins its
// pattern from the press to the end, and the view shows the pinned pattern meanwhile.

#include <array>
#include <cstdint>
#include <functional>

#include "gui/core/sequencer/pattern_access.h"
#include "gui/core/sequencer/pattern_history.h"

namespace plugincore {

class GuiDelegate;
struct WindowSpec;

// The phase of the pending pattern's blink: 1 in even 250 ms periods of the steady clock, else 0.
int blinkPhase();

// A checksum of a pattern's 128 steps, to notice a change made outside the editor.
std::uint32_t patternChecksum(PatternAccess& patterns, int pattern);

class PatternEditor {
public:
    PatternEditor(GuiDelegate& delegate, const WindowSpec& spec);

    // Null when the window has no pattern view.
    PatternAccess* patterns() const { return patterns_; }
    PatternHistory& history() { return history_; }

    // The pattern the view shows: the pinned one during an edit, else the plug-in's choice.
    int shownPattern() const;
    // Pins the pattern on screen and starts recording an edit of it; returns that pattern.
    int beginEdit();
    // Records and unpins.
    void endEdit();
    bool editing() const { return pinned_ >= 0; }

    // One press that edits the pattern on screen: fn gets the pattern and is one undo step.
    void edit(const std::function<void(int pattern)>& fn);
    // One press that sets a parameter through action; the change is one undo step.
    // perPattern: the setting belongs to the pattern on screen (a chain setting).
    void editParam(std::uint32_t id, bool perPattern, const std::function<void()>& action);

    // The pattern map: armed by MAP in Live mode, it turns the bank into learn targets.
    bool mapArmed() const { return mapArmed_; }
    void setMapArmed(bool armed) { mapArmed_ = armed; }
    // The bank shows learn targets: the map is armed and the plug-in is in Live mode.
    bool mapView() const { return mapArmed_ && patterns_ != nullptr && patterns_->seqLive(); }

    // The window's clipboard: one pattern's 128 packed steps. Not shared with the plug-in.
    void copy(int pattern);
    bool clipboardFilled() const { return clipboardFilled_; }
    void paste(int pattern);

private:
    GuiDelegate& delegate_;
    PatternAccess* patterns_;
    PatternHistory history_;
    int pinned_ = -1;
    bool mapArmed_ = false;
    std::array<std::uint16_t, 128> clipboard_{};
    bool clipboardFilled_ = false;
};

} // namespace plugincore
