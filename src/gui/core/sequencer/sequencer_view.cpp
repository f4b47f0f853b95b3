/*
 * Draws the sequencer panel and routes its input. The view owns the pattern editor, the toolbar
 * and the grid editor. Presses go to the MIDI drag-out first, then the toolbar, then the grid
 * editor. needsPaint builds a Shown snapshot and compares it with the one last drawn. paint
 * records that snapshot, draws the header and grid through cached layers whose keys hash what they
 * show, and lays the playhead band over them uncached. Nearly every entry point does nothing when
 * present() is false.
 */
#include "gui/core/sequencer/sequencer_view.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "gui/core/sequencer/seq_grid.h"
#include "gui/core/window/cached_layer.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

using Clock = DragOut::Clock;

std::string statusText(PatternAccess& pa, bool mapArmed) {
    // With the map disarmed the status is empty, unless Mode is MIDI.
    if (!mapArmed) return pa.seqEnabled() ? "" : "- Mode is set to MIDI, the host is playing it";
    // -1 waits for a target to be picked, -2 and -3 are PREV and NEXT, and any other value is a
    // 0-based pattern shown 1-based, so 4 reads "pattern 5".
    const int target = pa.seqLearnTarget();
    if (target == -1) return "- MAP: click a pattern, PREV or NEXT, then play the note for it";
    if (target == -2) return "- play the note for PREV";
    if (target == -3) return "- play the note for NEXT";
    char text[64];
    std::snprintf(text, sizeof text, "- play the note for pattern %d", target + 1);
    return text;
}

// The title and the toolbar above the grid.
constexpr double kHeaderHeight = 22.0;

} // namespace

SequencerView::SequencerView(WindowContext& ctx, EntryView& entry)
    : View(ctx), editor_(ctx.delegate(), ctx.spec()), toolbar_(ctx, editor_, entry),
      gridEdit_(ctx, editor_) {
    // The toolbar needs its rectangles before the first paint or press.
    layoutChanged();
}

SeqGrid SequencerView::grid() const {
    // When nothing is present the grid is built with length 1, so it can still be computed.
    const int length = present() ? editor_.patterns()->seqLength() : 1;
    return SeqGrid::make(ctx_.layout().seqArea, ctx_.spec().maxSteps, length);
}

int SequencerView::scroll() const {
    // scroll_ is stored as set and clamped on every read against the current length.
    return grid().clampScroll(scroll_);
}

void SequencerView::layoutChanged() {
    toolbar_.layoutChanged(ctx_.layout().seqArea);
}

// Pages follow the playhead while the shown pattern plays, unless the pointer is dragging.
void SequencerView::followPlayhead(const SeqGrid& g) {
    PatternAccess& pa = *editor_.patterns();
    // The page does not follow during a pointer drag, when the pattern fits on one page, or when
    // the sequencer is off.
    if (gridEdit_.dragging() || g.maxScroll <= 0 || !pa.seqEnabled()) return;
    const int p = pa.seqPlayhead();
    if (p < 0 || pa.seqPlayingPattern() != editor_.shownPattern()) return;
    const int first = g.clampScroll(scroll_);
    if (p >= first && p < first + g.columns) return;
    // The page jumps to the block of columns that holds the playhead: 16 columns and playhead 37
    // give 32.
    scroll_ = g.clampScroll(p - p % g.columns);
}

SequencerView::Shown SequencerView::current(const SeqGrid& g) const {
    PatternAccess& pa = *editor_.patterns();
    Shown s;
    s.pattern = editor_.shownPattern();
    s.playhead = pa.seqPlayhead();
    s.playing = pa.seqPlayingPattern();
    s.pending = pa.seqPendingPattern();
    s.scroll = g.clampScroll(scroll_);
    // The blink phase counts only while the shown pattern is the pending one; otherwise it is -1,
    // so the blink starting or stopping also repaints.
    s.blink = s.pending >= 0 && s.pending == s.pattern ? blinkPhase() : -1;
    s.learnTarget = editor_.mapArmed() ? pa.seqLearnTarget() : -2;
    // The checksum of the whole pattern makes any edit show up as a difference.
    s.content = patternChecksum(pa, s.pattern);
    return s;
}

bool SequencerView::needsPaint() {
    if (!present()) return false;
    const SeqGrid g = grid();
    // followPlayhead may move scroll_ first, so a page turn shows up as a scroll difference in the
    // snapshot.
    followPlayhead(g);
    const Shown now = current(g);
    return now.pattern != drawn_.pattern || now.playhead != drawn_.playhead ||
           now.playing != drawn_.playing || now.pending != drawn_.pending ||
           now.scroll != drawn_.scroll || now.blink != drawn_.blink ||
           now.learnTarget != drawn_.learnTarget || now.content != drawn_.content;
}

void SequencerView::idle() {
    if (dragOut_.active()) {
        dragOut_.tick(Clock::now());
        // When the drag-out finishes, a repaint unlights MIDI.
        if (!dragOut_.active()) ctx_.markDirty();
    }
    // The map belongs to Live mode: it disarms as soon as the plug-in leaves it.
    if (present() && editor_.mapArmed() && !editor_.patterns()->seqLive()) {
        editor_.setMapArmed(false);
        editor_.patterns()->seqSetLearnTarget(-1);
        ctx_.markDirty();
    }
}

void SequencerView::paintStatic(cairo_t* cr) {
    if (!present()) return;
    const Palette& pal = ctx_.spec().palette;
    const Rect& area = ctx_.layout().seqArea;
    drawPanel(cr, pal, area, 6.0);
    // Length 1 is enough here, because stripes and captions do not depend on the length.
    paintGridStatic(cr, pal, SeqGrid::make(area, ctx_.spec().maxSteps, 1));
}

void SequencerView::paintHeader(cairo_t* cr, const SeqGrid& g, const Shown& now) {
    PatternAccess& pa = *editor_.patterns();
    const Palette& pal = ctx_.spec().palette;
    char title[64];
    // For example, scroll 32, 16 columns and length 40 give "PATTERN 1  33-40/40", with the end
    // capped at the length by min.
    if (g.maxScroll > 0)
        std::snprintf(title, sizeof title, "PATTERN %d  %d-%d/%d", now.pattern + 1, now.scroll + 1,
                      std::min(now.scroll + g.columns, g.length), g.length);
    else
        std::snprintf(title, sizeof title, "PATTERN %d", now.pattern + 1);
    const std::string status = statusText(pa, editor_.mapArmed());
    // The title dims when the sequencer is off, or in the dark phase of a pending pattern's blink.
    const bool dim = !pa.seqEnabled() || now.blink == 0;
    const bool midiActive = dragOut_.active();
    const SharedState& shared = ctx_.shared();
    // The key holds everything the header shows, including the hovered item and the open entry
    // field; any change to these redraws the layer.
    LayerKey key;
    key.add(title)
        .add(status.c_str())
        .add(std::uint64_t{dim})
        .add(std::uint64_t{editor_.mapArmed()});
    key.add(static_cast<std::uint64_t>(toolbar_.rects().itemAt(pointerX_, pointerY_)));
    key.add(std::uint64_t{pa.seqSeed()}).add(static_cast<std::uint64_t>(pa.seqPatternOctave()));
    key.add(std::uint64_t{pa.seqLive()}).add(std::uint64_t{midiActive});
    key.add(static_cast<std::uint64_t>(shared.entryParam));
    const Rect region{g.area.x + 2.0, g.area.y + 2.0, g.area.w - 4.0, kHeaderHeight - 2.0};
    drawCached(header_, cr, key.value(), region, ctx_.scale(), [&](cairo_t* lc) {
        setColour(lc, pal.panelFill);
        cairo_paint(lc);
        toolbar_.paintFixed(lc);
        const SeqHeaderLayout h =
            SeqHeaderLayout::make(lc, g.area, toolbar_.rects().left(), title, status);
        setColour(lc, dim ? pal.dimText : pal.accent);
        const double baseline = g.area.y + 15.0;
        drawText(lc, h.titleX, baseline, title, SeqHeaderLayout::kTitleSize, true);
        if (!status.empty()) {
            setColour(lc, editor_.mapArmed() ? pal.accent : pal.dimText);
            drawText(lc, h.statusX, baseline, status, h.statusSize, false);
        }
        toolbar_.paint(lc, pointerX_, pointerY_, midiActive);
    });
}

// The grid's drawing changes with the pattern and the page, not with the playhead: it is kept
// as a layer, and the playhead's band is laid over it.
void SequencerView::paint(cairo_t* cr) {
    if (!present()) return;
    PatternAccess& pa = *editor_.patterns();
    const Palette& pal = ctx_.spec().palette;
    const SeqGrid g = grid();
    const Shown now = current(g);
    // The snapshot is stored before drawing, so needsPaint compares against what this paint shows.
    drawn_ = now;
    paintHeader(cr, g, now);
    GridFrame frame;
    frame.pattern = now.pattern;
    frame.scroll = now.scroll;
    // The page's frame changes with the page and the length, the pattern over it with every
    // edit; an edit draws only the pattern again.
    LayerKey page;
    // The page layer depends only on scroll and length. The grid key adds the pattern and the
    // checksum of the visible steps to those two.
    page.add(static_cast<std::uint64_t>(now.scroll)).add(static_cast<std::uint64_t>(g.length));
    LayerKey key = page;
    key.add(static_cast<std::uint64_t>(now.pattern)).add(std::uint64_t{gridChecksum(g, now)});
    const double bottom = g.top + SeqGrid::kHeight + 2.0 + 8.0 + 2.0; // below the scroll bar
    const Rect region{g.x0 - 1.0, g.area.y + kHeaderHeight, g.gridWidth() + 2.0,
                      bottom - g.area.y - kHeaderHeight};
    const double scale = ctx_.scale();
    const auto drawPage = [&](cairo_t* pc) {
        setColour(pc, pal.panelFill);
        cairo_paint(pc);
        paintGridStatic(pc, pal, g);
        paintGridFrame(pc, pal, g, now.scroll);
    };
    drawCached(grid_, cr, key.value(), region, scale, [&](cairo_t* lc) {
        // The page layer is rebuilt when stale. If open fails, the second check below finds it
        // still stale, and the page is drawn straight into the grid layer.
        if (gridPage_.stale(page.value(), region, scale)) {
            if (cairo_t* pc = gridPage_.open(page.value(), region, scale)) {
                drawPage(pc);
                gridPage_.close(pc);
            }
        }
        if (gridPage_.stale(page.value(), region, scale))
            drawPage(lc);
        else
            gridPage_.paintInto(grid_, lc);
        paintGridContent(lc, pal, g, pa, frame);
    });
    // The band is drawn only when the shown pattern is playing and the playhead is on this page.
    // It sits over the cached grid, at alpha 0.13.
    if (pa.seqEnabled() && now.playing == now.pattern && now.playhead >= now.scroll &&
        now.playhead < now.scroll + g.columns) {
        cairo_rectangle(cr, g.columnX(now.playhead - now.scroll), g.top - 2.0, g.cw,
                        SeqGrid::kHeight + 2.0);
        setColour(cr, pal.accent, 0.13);
        cairo_fill(cr);
    }
}

// The steps on screen and the one before them, which decides whether the first is tied.
std::uint32_t SequencerView::gridChecksum(const SeqGrid& g, const Shown& now) const {
    PatternAccess& pa = *editor_.patterns();
    std::uint32_t h = 2166136261u;
    // For example, scroll 16 with 16 columns hashes steps 15..31. Each packed step is folded in
    // the FNV-1a way: xor, then multiply by the prime.
    for (int s = std::max(0, now.scroll - 1); s < std::min(128, now.scroll + g.columns); ++s)
        h = (h ^ pa.seqStep(now.pattern, s).pack()) * 16777619u;
    return h;
}

PressResult SequencerView::press(const Press& p) {
    if (!present() || !ctx_.layout().seqArea.contains(p.x, p.y)) return PressResult::Ignored;
    // MIDI is checked before toolbar_.press, which refuses it.
    if (toolbar_.rects()[ToolItem::Midi].contains(p.x, p.y)) return pressMidi(p);
    if (toolbar_.press(p)) return PressResult::Handled;
    return gridEdit_.press(p, grid(), scroll_);
}

// The file is written once the tick has let go of the window; the drag starts only if the
// button is still down by then.
PressResult SequencerView::pressMidi(const Press& p) {
    // Only the left button starts an export, and not while a drag-out is already running.
    if (p.button != 1 || dragOut_.active()) return PressResult::Handled;
    // dragEnd clears this, and startDragOut checks it, so a release before the export ends starts
    // no drag.
    midiHeld_ = true;
    // The two callbacks share the path through this pointer.
    auto path = std::make_shared<std::string>();
    PatternAccess* pa = editor_.patterns();
    ctx_.runUnlocked([pa, path] { *path = pa->seqExportMidi(); },
                     [this, path] { startDragOut(*path); });
    return PressResult::Drag;
}

void SequencerView::startDragOut(const std::string& path) {
    // An empty path starts no drag.
    if (!midiHeld_ || path.empty()) return;
    dragOut_.start(ctx_.display(), ctx_.windowId(), path, Clock::now());
    ctx_.markDirty();
}

bool SequencerView::rawEvent(const XEvent& event) {
    // The drag-out sees every raw event first.
    const bool used = dragOut_.handleEvent(event, Clock::now());
    // The release that drops the file also ends the window's own drag of the MIDI press; the
    // window does nothing else with it.
    if (used && event.type == ButtonRelease) return false;
    return used;
}

bool SequencerView::hover(double x, double y) {
    const Rect& area = ctx_.layout().seqArea;
    // The view repaints when the pointer is in the area now or was before, so hover marks clear on
    // the way out.
    if (present() && (area.contains(x, y) || area.contains(pointerX_, pointerY_))) ctx_.markDirty();
    pointerX_ = x;
    pointerY_ = y;
    // Hover is never consumed, so other views still see it.
    return false;
}

void SequencerView::leave() {
    hover(-1.0, -1.0);
}

void SequencerView::dragTo(double x, double y, bool shift) {
    (void)shift;
    // A drag that began on MIDI does nothing on the grid.
    if (midiHeld_) return;
    gridEdit_.dragTo(x, y, grid(), scroll_);
}

void SequencerView::dragEnd() {
    midiHeld_ = false;
    // A thumb drag or a MIDI press also ends here; gridEdit_.dragEnd closes an edit only for a
    // note or flag drag.
    gridEdit_.dragEnd();
}

bool SequencerView::key(const Key& k) {
    // Only Control combinations are handled.
    if (!present() || !k.control) return false;
    bool done;
    switch (k.keysym) {
    case XK_z:
    case XK_Z:
        // Shift changes the keysym's case, so both cases are matched: Ctrl+Z undoes, and
        // Ctrl+Shift+Z or Ctrl+Y redoes.
        done = k.shift ? editor_.history().redo() : editor_.history().undo();
        break;
    case XK_y:
    case XK_Y:
        done = editor_.history().redo();
        break;
    default:
        return false;
    }
    // The key is taken even when there was nothing to undo or redo.
    if (done) ctx_.markDirty();
    return true;
}

void SequencerView::dismiss(Dismiss why) {
    // Only hiding the window cancels a drag-out in progress.
    if (why == Dismiss::Hidden) dragOut_.cancel();
}

} // namespace plugincore
