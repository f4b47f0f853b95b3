#pragma once

// Undo and redo of the pattern edits made in the editor. It lives in the editor's memory only:
// nothing of it is saved, and it reaches the plug-in through the same writes as the edits
// themselves (PatternAccess step writes, parameter gestures).
//
// An edit is recorded as what it changed: begin() takes the pattern's 128 steps, commit() keeps
// the steps that differ afterwards, and the parameters an edit set (a chain setting, the seed the
// generator took, the pattern octave) are noted with their values before and after. One press,
// or one drag from press to release, is one entry.
//
// An entry is put back only while the bank still holds what the entry left there. Anything that
// changed those steps or values behind the editor's back (a preset or state load, host
// automation) makes the history stale: it is then forgotten rather than applied over content it
// does not describe.

#include <cstdint>
#include <deque>
#include <vector>

namespace plugincore {

class GuiDelegate;
class PatternAccess;
struct WindowSpec;

class PatternHistory {
public:
    // More than a musician undoes in one go; an entry is a few bytes per changed step.
    static constexpr std::size_t kDepth = 256;

    PatternHistory(GuiDelegate& delegate, const WindowSpec& spec);

    // Starts recording an edit of pattern (0..63). An edit still open is closed first.
    void begin(int pattern);
    bool recording() const { return pattern_ >= 0; }
    // A parameter the open edit set. pattern is the pattern a per-pattern setting belongs to,
    // -1 for a global one. A second note of the same parameter keeps the first value before.
    void noteParam(std::uint32_t id, int pattern, double before, double after);
    // Closes the open edit; it becomes an entry if it changed anything, and the redo list ends.
    void commit();

    // Puts the newest entry back (undo) or forward again (redo); false when there is none or it
    // could not be applied. A per-pattern setting can only be set while its pattern is on screen:
    // its pattern is selected first, and if another one stays on screen (a chain leads the view)
    // the entry is kept for later.
    bool undo();
    bool redo();
    void clear();

    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }

private:
    struct StepChange {
        std::int16_t pattern;
        std::int16_t step;
        std::uint16_t before;
        std::uint16_t after;
    };
    struct ParamChange {
        std::uint32_t id;
        int pattern; // -1: global
        double before;
        double after;
    };
    struct Entry {
        std::vector<StepChange> steps;
        std::vector<ParamChange> params;
    };
    enum class Outcome { Applied, Deferred, Stale };

    PatternAccess* patterns() const;
    bool move(std::deque<Entry>& from, std::deque<Entry>& to, bool forward);
    Outcome apply(const Entry& entry, bool forward);
    bool bringOnScreen(const Entry& entry);

    GuiDelegate& delegate_;
    const WindowSpec& spec_;
    int pattern_ = -1; // the pattern of the open edit, -1 when none
    std::uint16_t snapshot_[128] = {};
    std::vector<ParamChange> params_;
    std::deque<Entry> undo_;
    std::deque<Entry> redo_;
};

} // namespace plugincore
