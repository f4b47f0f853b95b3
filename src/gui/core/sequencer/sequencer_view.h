#pragma once

// The sequencer view: the step editor under the panels, with its toolbar (seq_toolbar.h) and its
// grid (seq_grid.h, seq_grid_edit.h). It shows the pattern on screen, turns the page as the
// playhead leaves it, blinks the title while the pattern waits for its trigger, and prompts
// while the pattern map is armed.
//
// It also owns what the sequencer and the bank share (pattern_editor.h), and with it the undo
// keys: Ctrl+Z undoes the last pattern edit, Ctrl+Shift+Z and Ctrl+Y redo. Keys reach the
// window while it has the keyboard focus or the pointer is over it inside a focused host window;
// a text field that is open takes them first.
//
// The MIDI button drags the pattern out as a MIDI file (dragfile.h). The press writes the file
// once the tick has let go of the window and then starts the drag while the button is still
// held; every event of the window's connection goes to the drag first while it runs, and the
// tick applies its deadlines, so nothing waits for the drop target.

#include <cstdint>

#include "gui/core/desktop/dragfile.h"
#include "gui/core/sequencer/pattern_editor.h"
#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/sequencer/seq_grid_edit.h"
#include "gui/core/sequencer/seq_toolbar.h"
#include "gui/core/window/cached_layer.h"
#include "gui/core/window/view.h"

namespace plugincore {

class EntryView;

class SequencerView final : public View {
public:
    SequencerView(WindowContext& ctx, EntryView& entry);

    // What the bank panel shares with this view.
    PatternEditor& editor() { return editor_; }
    // The drag-out of the MIDI button, for tests.
    const DragOut& dragOut() const { return dragOut_; }
    int scroll() const;

    void paintStatic(cairo_t* cr) override;
    void paint(cairo_t* cr) override;
    bool needsPaint() override;
    void idle() override;
    void layoutChanged() override;
    PressResult press(const Press& p) override;
    bool hover(double x, double y) override;
    void leave() override;
    void dragTo(double x, double y, bool shift) override;
    void dragEnd() override;
    bool key(const Key& k) override;
    void dismiss(Dismiss why) override;
    bool rawEvent(const XEvent& event) override;

private:
    // What the last paint showed, to tell whether the next tick must paint.
    struct Shown {
        int pattern = -1;
        int playhead = -1;
        int playing = -1;
        int pending = -1;
        int scroll = -1;
        int blink = -1;
        int learnTarget = -2;
        std::uint32_t content = 0;
    };

    bool present() const { return editor_.patterns() != nullptr; }
    SeqGrid grid() const;
    Shown current(const SeqGrid& g) const;
    void followPlayhead(const SeqGrid& g);
    void paintHeader(cairo_t* cr, const SeqGrid& g, const Shown& now);
    std::uint32_t gridChecksum(const SeqGrid& g, const Shown& now) const;
    PressResult pressMidi(const Press& p);
    void startDragOut(const std::string& path);

    PatternEditor editor_;
    SeqToolbar toolbar_;
    GridEdit gridEdit_;
    DragOut dragOut_;
    CachedLayer header_;   // the title and the toolbar
    CachedLayer gridPage_; // the grid of the page on screen, without the pattern
    CachedLayer grid_;     // with the pattern
    int scroll_ = 0;
    double pointerX_ = -1.0;
    double pointerY_ = -1.0;
    bool midiHeld_ = false; // the press on MIDI is still held
    Shown drawn_;
};

} // namespace plugincore
