#pragma once

// Drawing the sequencer's step grid: the step numbers, the octave row, the twelve note rows as a
// piano roll (a slid note into the same pitch is one held bar), the flag lanes and the scroll
// bar. What depends only on the layout (row stripes, row and lane captions) goes into the
// window's static layer; the rest is drawn from the pattern as it is then. The playhead's band
// lies under the grid and is the view's own.

#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

class PatternAccess;

// The row stripes and captions; the same for every pattern and length.
void paintGridStatic(cairo_t* cr, const Palette& pal, const SeqGrid& grid);

struct GridFrame {
    int pattern = 0;
    int scroll = 0;
};

// What depends on the page and the length only: the step numbers, the column lines, the empty
// octave boxes and flag squares, the scroll bar.
void paintGridFrame(cairo_t* cr, const Palette& pal, const SeqGrid& grid, int scroll);
// The pattern over it: the octave marks, the notes, the flags that are set.
void paintGridContent(cairo_t* cr, const Palette& pal, const SeqGrid& grid, PatternAccess& patterns,
                      const GridFrame& frame);

} // namespace plugincore
