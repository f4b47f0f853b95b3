/*
 * Records pattern edits as differences and replays them for undo and redo. begin snapshots the
 * pattern's packed steps, noteParam collects parameter values, and commit turns both into an Entry
 * holding only what changed; undo and redo then move the newest Entry between two deques. Before
 * writing, apply checks that the bank still holds the state the Entry expects, and a mismatch
 * drops the whole history.
 */
#include "gui/core/sequencer/pattern_history.h"

#include <algorithm>
#include <cmath>

#include "gui/core/controls/param_edit.h"
#include "gui/core/sequencer/pattern_access.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

constexpr int kSteps = 128;

bool sameValue(double a, double b) {
    // Relative tolerance of 1e-9 of b, never below 1e-9 absolute: for b = 1000, values within 1e-6
    // count as equal.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

PatternHistory::PatternHistory(GuiDelegate& delegate, const WindowSpec& spec)
    : delegate_(delegate), spec_(spec) {}

PatternAccess* PatternHistory::patterns() const {
    return spec_.patterns;
}

void PatternHistory::begin(int pattern) {
    // commit leaves pattern_ at -1, so with no access or a negative pattern nothing is recording
    // after this call.
    commit();
    PatternAccess* pa = patterns();
    if (pa == nullptr || pattern < 0) return;
    pattern_ = pattern;
    for (int s = 0; s < kSteps; ++s)
        snapshot_[s] = pa->seqStep(pattern, s).pack();
    params_.clear();
}

void PatternHistory::noteParam(std::uint32_t id, int pattern, double before, double after) {
    if (!recording() || specParam(spec_, id) == nullptr) return;
    for (ParamChange& p : params_) {
        // Matches on both id and pattern, so the same setting noted for two patterns stays two
        // changes.
        if (p.id == id && p.pattern == pattern) {
            p.after = after;
            return;
        }
    }
    params_.push_back({id, pattern, before, after});
}

void PatternHistory::commit() {
    if (!recording()) return;
    const int pattern = pattern_;
    // Cleared first, so the edit counts as closed even when it turns out to be empty.
    pattern_ = -1;
    Entry entry;
    for (int s = 0; s < kSteps; ++s) {
        const std::uint16_t now = patterns()->seqStep(pattern, s).pack();
        if (now != snapshot_[s])
            entry.steps.push_back({static_cast<std::int16_t>(pattern), static_cast<std::int16_t>(s),
                                   snapshot_[s], now});
    }
    for (const ParamChange& p : params_)
        if (!sameValue(p.before, p.after)) entry.params.push_back(p);
    params_.clear();
    // An edit that changed nothing adds no entry and leaves the redo list intact.
    if (entry.steps.empty() && entry.params.empty()) return;
    undo_.push_back(std::move(entry));
    // Past 256 entries the oldest is dropped.
    if (undo_.size() > kDepth) undo_.pop_front();
    redo_.clear();
}

bool PatternHistory::undo() {
    return move(undo_, redo_, false);
}

bool PatternHistory::redo() {
    return move(redo_, undo_, true);
}

// Applies the newest entry of from and moves it to to.
bool PatternHistory::move(std::deque<Entry>& from, std::deque<Entry>& to, bool forward) {
    // Refused while an edit is open, so an undo cannot interleave with an unfinished recording.
    if (recording() || from.empty()) return false;
    switch (apply(from.back(), forward)) {
    case Outcome::Applied:
        to.push_back(std::move(from.back()));
        from.pop_back();
        return true;
    case Outcome::Stale:
        clear();
        return false;
    // The entry stays on its list for a later try.
    case Outcome::Deferred:
        return false;
    }
    return false;
}

void PatternHistory::clear() {
    undo_.clear();
    redo_.clear();
}

// Chain settings are read and set through the pattern on screen, so their pattern must be it.
bool PatternHistory::bringOnScreen(const Entry& entry) {
    PatternAccess* pa = patterns();
    for (const ParamChange& p : entry.params) {
        if (p.pattern < 0 || pa->seqShownPattern() == p.pattern) continue;
        // The pattern parameter is set to the index plus one: pattern 3 is requested with 4.0.
        setParamNow(delegate_, spec_, spec_.patternParam, p.pattern + 1.0);
        // Read again after the set, since a chain leading the view can keep another pattern on
        // screen.
        if (pa->seqShownPattern() != p.pattern) return false;
    }
    return true;
}

PatternHistory::Outcome PatternHistory::apply(const Entry& entry, bool forward) {
    PatternAccess* pa = patterns();
    if (pa == nullptr) return Outcome::Stale;
    if (!bringOnScreen(entry)) return Outcome::Deferred;
    // Every step and value is checked before any is written, so a stale entry writes nothing; redo
    // expects the before side, undo the after side.
    for (const StepChange& s : entry.steps)
        if (pa->seqStep(s.pattern, s.step).pack() != (forward ? s.before : s.after))
            return Outcome::Stale;
    for (const ParamChange& p : entry.params)
        if (!sameValue(delegate_.guiParamValue(p.id), forward ? p.before : p.after))
            return Outcome::Stale;
    for (const StepChange& s : entry.steps)
        pa->seqSetStep(s.pattern, s.step, Step::unpack(forward ? s.after : s.before));
    for (const ParamChange& p : entry.params)
        setParamNow(delegate_, spec_, p.id, forward ? p.after : p.before);
    return Outcome::Applied;
}

} // namespace plugincore
