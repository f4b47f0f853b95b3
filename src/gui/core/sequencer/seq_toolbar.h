#pragma once

// The sequencer's toolbar: the pattern octave, transposition, rotation, the MIDI drag handle,
// the pattern map's MAP button and the generator (seed down, seed, seed up, GEN). Every button
// that changes the pattern is one undo step.
//
// GEN and the seed buttons overwrite the pattern on screen and MAP with the right button erases
// the whole key map, so only the two real buttons act on them: a wheel notch that happens to
// pass over them does nothing.

#include <string_view>

#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/window/view.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

class EntryView;
class PatternEditor;

// A region's frame: filled with the panel colour, outlined.
void drawPanel(cairo_t* cr, const Palette& pal, const Rect& r, double radius);

// A toolbar button: lit while the pointer is over it; a disabled one is faded and ignores the
// pointer. Shared with the bank's buttons.
void drawSeqButton(cairo_t* cr, const Palette& pal, const Rect& r, std::string_view caption,
                   bool hovered, bool enabled = true);

class SeqToolbar {
public:
    SeqToolbar(WindowContext& ctx, PatternEditor& editor, EntryView& entry);

    void layoutChanged(const Rect& area) { rects_ = SeqToolbarLayout::make(area); }
    const SeqToolbarLayout& rects() const { return rects_; }

    // The caption and the separators, which never change.
    void paintFixed(cairo_t* cr);
    // The buttons, with the hover marks of the pointer at (px, py); midiActive lights MIDI while
    // its file is being dragged.
    void paint(cairo_t* cr, double px, double py, bool midiActive);
    // A press on any item but MIDI (the view starts that drag itself); false when p is on none.
    bool press(const Press& p);

private:
    void drawMap(cairo_t* cr, const Palette& pal, bool hovered);
    void pressSeed(const Press& p, int delta);
    void setOctave(int octave);
    void rotate(int direction);

    WindowContext& ctx_;
    PatternEditor& editor_;
    EntryView& entry_;
    SeqToolbarLayout rects_;
};

} // namespace plugincore
