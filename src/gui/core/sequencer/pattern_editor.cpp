/*
 * Holds the editing state shared by the sequencer and bank views: a pinned pattern that each edit
 * writes, the undo history it brackets with begin and commit, and a window-local clipboard of
 * packed steps. An edit runs beginEdit, its writes, then endEdit, and edit and editParam wrap that
 * sequence around one callback.
 */
#include "gui/core/sequencer/pattern_editor.h"

#include <chrono>

#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

constexpr int kSteps = 128;

} // namespace

int blinkPhase() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return (ns / 250000000) % 2 == 0 ? 1 : 0;
}

std::uint32_t patternChecksum(PatternAccess& patterns, int pattern) {
    std::uint32_t h = 2166136261u;
    for (int s = 0; s < kSteps; ++s)
        h = (h ^ patterns.seqStep(pattern, s).pack()) * 16777619u;
    return h;
}

PatternEditor::PatternEditor(GuiDelegate& delegate, const WindowSpec& spec)
    : delegate_(delegate), patterns_(hasPatternView(spec) ? spec.patterns : nullptr),
      history_(delegate, spec) {}

int PatternEditor::shownPattern() const {
    if (pinned_ >= 0) return pinned_;
    return patterns_ != nullptr ? patterns_->seqShownPattern() : -1;
}

int PatternEditor::beginEdit() {
    // Closes any open edit first, so pinned_ is -1 and shownPattern reads the plug-in's current
    // choice instead of an old pin.
    endEdit();
    pinned_ = shownPattern();
    history_.begin(pinned_);
    return pinned_;
}

void PatternEditor::endEdit() {
    history_.commit();
    pinned_ = -1;
}

void PatternEditor::edit(const std::function<void(int pattern)>& fn) {
    if (patterns_ == nullptr) return;
    fn(beginEdit());
    endEdit();
}

void PatternEditor::editParam(std::uint32_t id, bool perPattern,
                              const std::function<void()>& action) {
    if (patterns_ == nullptr) return;
    const int pattern = beginEdit();
    const double before = delegate_.guiParamValue(id);
    // action writes through the delegate; the value is read again afterwards for the after side.
    action();
    history_.noteParam(id, perPattern ? pattern : -1, before, delegate_.guiParamValue(id));
    endEdit();
}

void PatternEditor::copy(int pattern) {
    if (patterns_ == nullptr) return;
    for (int s = 0; s < kSteps; ++s)
        clipboard_[static_cast<std::size_t>(s)] = patterns_->seqStep(pattern, s).pack();
    clipboardFilled_ = true;
}

void PatternEditor::paste(int pattern) {
    if (patterns_ == nullptr || !clipboardFilled_) return;
    for (int s = 0; s < kSteps; ++s)
        patterns_->seqSetStep(pattern, s, Step::unpack(clipboard_[static_cast<std::size_t>(s)]));
}

} // namespace plugincore
