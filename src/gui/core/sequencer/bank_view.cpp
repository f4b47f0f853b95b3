#include "gui/core/sequencer/bank_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "gui/core/controls/param_edit.h"
#include "gui/core/sequencer/pattern_editor.h"
#include "gui/core/sequencer/seq_toolbar.h"
#include "gui/core/window/cached_layer.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

constexpr int kMostPatterns = 64;
constexpr int kSteps = 128;
// The learn targets of PREV and NEXT in the map; -1 is none.
constexpr int kPrevTarget = -2;
constexpr int kNextTarget = -3;

// The panel's grid: eight pattern buttons to a row under the title, PREV and NEXT below them,
// DEL, COPY and PASTE in a row at the top right, all kInset in from the panel's sides.
constexpr int kButtonsPerRow = 8;
constexpr double kInset = 8.0;
constexpr double kGap = 4.0;               // between neighbouring buttons of a row
constexpr double kGridTop = 22.0;          // the first row of pattern buttons, below the title
constexpr double kRowPitch = 21.0;         // from one row of pattern buttons to the next
constexpr double kButtonHeight = 19.0;     // a pattern button's
constexpr double kButtonGap = 2.0;         // between pattern buttons side by side
constexpr double kStepButtonHeight = 18.0; // PREV and NEXT
constexpr double kChainGap = 8.0;          // from PREV and NEXT to the chain rows
constexpr double kEditTop = 4.0;           // DEL, COPY and PASTE, from the panel's top
constexpr double kEditHeight = 14.0;
constexpr double kDelWidth = 36.0;
constexpr double kCopyWidth = 44.0;
constexpr double kPasteWidth = 46.0;
constexpr double kPasteFromRight = kInset + kPasteWidth;
constexpr double kCopyFromRight = kPasteFromRight + kGap + kCopyWidth;
constexpr double kDelFromRight = kCopyFromRight + kGap + kDelWidth;
constexpr double kTitleBaseline = 15.0;
constexpr double kTitleSize = 9.5;
constexpr double kPanelRadius = 6.0;
// The cached layer stays inside the panel's outline, which is drawn once with the static parts.
constexpr double kLayerInset = 2.0;

// A button: corner radius, outline widths, its number's baseline and size.
constexpr double kCornerRadius = 3.0;
constexpr double kLineWidth = 1.0;
constexpr double kBoldLineWidth = 1.6; // the pattern on screen's and the playing one's outline
constexpr double kNumberBaseline = 12.0;
constexpr double kStepCaptionAboveBottom = 5.0; // PREV's and NEXT's caption baseline
constexpr double kTextSize = 8.0;

// Alphas of the buttons' fills and labels.
constexpr double kShownFill = 0.3;        // the accent under the pattern on screen
constexpr double kChainedEmptyFill = 1.0; // an empty pattern inside the chain
constexpr double kEmptyFill = 0.6;        // an empty pattern outside it
constexpr double kChainedFill = 0.95;     // a pattern with steps inside the chain
constexpr double kFilledFill = 0.65;      // a pattern with steps outside it
constexpr double kHoveredOutline = 0.8;   // the outline under the pointer, a little faded
constexpr double kEmptyLabel = 0.75;      // the number of an empty pattern
constexpr double kLitCover = 0.85;        // the accent over a blinking pattern or the learn target
constexpr double kMappedCover = 0.22;     // the accent over a button with a key mapped to it
constexpr double kUnmappedFill = 0.22;    // PREV and NEXT in the map without a key
constexpr double kDimmedAgain = 0.6;      // an unmapped number, dimmed in the map
constexpr double kTitleAlpha = 0.85;

// hoveredPart's codes: pattern buttons are their index, the edit and step buttons count from
// kButtonPart and the chain rows from kChainRowPart.
constexpr int kButtonPart = 100;
constexpr int kChainRowPart = 200;

int roundedParam(GuiDelegate& delegate, const WindowSpec& spec, std::uint32_t id, int fallback) {
    if (specParam(spec, id) == nullptr) return fallback;
    return static_cast<int>(std::floor(delegate.guiParamValue(id) + 0.5));
}

// A button's label: the colour, its alpha and the weight.
struct Label {
    std::string text;
    Colour colour;
    double alpha = 1.0;
    bool bold = false;
};

} // namespace

std::string keyName(int key) {
    static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
    const int k = std::clamp(key, 0, 127);
    char text[16];
    std::snprintf(text, sizeof text, "%s%d", kNames[k % 12], k / 12 - 1);
    return text;
}

BankGeometry BankGeometry::make(const Rect& area, int patternCount) {
    BankGeometry g;
    g.area = area;
    g.count = std::clamp(patternCount, 0, kMostPatterns);
    const double bx = area.x;
    const double by = area.y;
    const double bw = area.w;
    g.del = {bx + bw - kDelFromRight, by + kEditTop, kDelWidth, kEditHeight};
    g.copy = {bx + bw - kCopyFromRight, by + kEditTop, kCopyWidth, kEditHeight};
    g.paste = {bx + bw - kPasteFromRight, by + kEditTop, kPasteWidth, kEditHeight};
    const int rows = (g.count + kButtonsPerRow - 1) / kButtonsPerRow;
    const double py = by + kGridTop + rows * kRowPitch + kGap;
    const double half = std::floor((bw - (2.0 * kInset + kGap)) / 2.0);
    g.prev = {bx + kInset, py, half, kStepButtonHeight};
    g.next = {bx + kInset + half + kGap, py, half, kStepButtonHeight};
    g.chainTop = py + kStepButtonHeight + kChainGap;
    return g;
}

Rect BankGeometry::button(int i) const {
    const double cw = std::floor((area.w - 2.0 * kInset) / kButtonsPerRow);
    return {area.x + kInset + (i % kButtonsPerRow) * cw,
            area.y + kGridTop + (i / kButtonsPerRow) * kRowPitch, cw - kButtonGap, kButtonHeight};
}

int BankGeometry::buttonAt(double x, double y) const {
    for (int i = 0; i < count; ++i)
        if (button(i).contains(x, y)) return i;
    return -1;
}

BankView::BankView(WindowContext& ctx, PatternEditor& editor)
    : View(ctx), editor_(editor), chain_(ctx, editor) {
    layoutChanged();
}

bool BankView::present() const {
    return editor_.patterns() != nullptr && ctx_.layout().hasBank;
}

Rect BankView::prevRect() const {
    return present() ? geometry_.prev : Rect{};
}

Rect BankView::nextRect() const {
    return present() ? geometry_.next : Rect{};
}

void BankView::layoutChanged() {
    geometry_ = BankGeometry::make(ctx_.layout().bankArea, ctx_.spec().patternCount);
    chain_.place(geometry_.area, geometry_.chainTop);
}

BankView::Look BankView::current() const {
    PatternAccess& pa = *editor_.patterns();
    Look look;
    look.shown = editor_.shownPattern();
    look.playing = pa.seqPlayingPattern();
    look.pending = pa.seqPendingPattern();
    look.blink = look.pending >= 0 ? blinkPhase() : -1;
    for (int i = 0; i < geometry_.count; ++i)
        if (pa.seqPatternEmpty(i)) look.empty |= std::uint64_t{1} << i;
    return look;
}

bool BankView::needsPaint() {
    if (!present()) return false;
    // A key learned on the audio thread shows within one tick.
    if (editor_.mapArmed()) return true;
    const Look now = current();
    return now.shown != drawn_.shown || now.playing != drawn_.playing ||
           now.pending != drawn_.pending || now.blink != drawn_.blink || now.empty != drawn_.empty;
}

void BankView::paintStatic(cairo_t* cr) {
    if (!present()) return;
    drawPanel(cr, ctx_.spec().palette, geometry_.area, kPanelRadius);
}

void BankView::drawButton(cairo_t* cr, int i, const Look& look, bool chained, bool mapView,
                          int target) {
    const Palette& pal = ctx_.spec().palette;
    const Rect r = geometry_.button(i);
    const bool shown = i == look.shown;
    const bool empty = (look.empty >> i) & 1u;
    roundedRect(cr, r, kCornerRadius);
    if (shown) {
        setColour(cr, pal.accent, kShownFill);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, kBoldLineWidth);
        setColour(cr, pal.accent);
    } else {
        if (empty)
            setColour(cr, pal.recessed, chained ? kChainedEmptyFill : kEmptyFill);
        else
            setColour(cr, pal.raised, chained ? kChainedFill : kFilledFill);
        cairo_fill_preserve(cr);
        const bool playing = i == look.playing;
        cairo_set_line_width(cr, playing ? kBoldLineWidth : kLineWidth);
        setColour(cr, playing ? pal.highlight : pal.outline,
                  r.contains(pointerX_, pointerY_) ? kHoveredOutline : 1.0);
    }
    cairo_stroke(cr);

    char number[16];
    std::snprintf(number, sizeof number, "%d", i + 1);
    Label label{number, shown ? pal.brightText : (empty ? pal.dimText : pal.labelText),
                !shown && empty ? kEmptyLabel : 1.0, shown};
    double cover = 0.0; // the accent laid over the button, by its alpha
    bool again = false; // the number once more, dimmed
    if (!mapView && i == look.pending && look.blink == 1) {
        cover = kLitCover;
        label.colour = pal.backgroundBottom;
        label.alpha = empty && !shown ? kEmptyLabel : 1.0;
    } else if (mapView) {
        const int key = editor_.patterns()->seqMappedNote(i);
        if (i == target) {
            cover = kLitCover;
            label = {key >= 0 ? keyName(key) : number, pal.backgroundBottom, 1.0, true};
        } else if (key >= 0) {
            cover = kMappedCover;
            label = {keyName(key), pal.brightText, 1.0, false};
        } else {
            again = true;
        }
    }
    if (cover > 0.0) {
        roundedRect(cr, r, kCornerRadius);
        setColour(cr, pal.accent, cover);
        cairo_fill(cr);
    }
    const double cx = r.x + r.w / 2.0;
    setColour(cr, label.colour, label.alpha);
    drawText(cr, cx, r.y + kNumberBaseline, label.text, kTextSize, label.bold, Align::Centre);
    if (again) {
        setColour(cr, pal.dimText, kDimmedAgain);
        drawText(cr, cx, r.y + kNumberBaseline, label.text, kTextSize, label.bold, Align::Centre);
    }
}

void BankView::drawStepButton(cairo_t* cr, const Rect& r, const char* caption, int target,
                              bool mapView, int learnTarget) {
    const Palette& pal = ctx_.spec().palette;
    if (!mapView) {
        drawSeqButton(cr, pal, r, caption, r.contains(pointerX_, pointerY_));
        return;
    }
    const int key = editor_.patterns()->seqMappedNote(target);
    const bool isTarget = target == learnTarget;
    roundedRect(cr, r, kCornerRadius);
    if (isTarget)
        setColour(cr, pal.accent, kLitCover);
    else if (key >= 0)
        setColour(cr, pal.accent, kMappedCover);
    else
        setColour(cr, pal.recessed, kUnmappedFill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, kLineWidth);
    setColour(cr, pal.outline);
    cairo_stroke(cr);
    setColour(cr, isTarget ? pal.backgroundBottom : (key >= 0 ? pal.brightText : pal.labelText));
    drawText(cr, r.x + r.w / 2.0, r.bottom() - kStepCaptionAboveBottom,
             key >= 0 ? keyName(key) : caption, kTextSize, isTarget, Align::Centre);
}

// Everything the panel shows, for its layer's key: it changes with the pattern on screen, the
// playing and waiting ones, the blink, the bank's content, the chain and the map, the pointer.
std::uint64_t BankView::lookKey(const Look& look) const {
    PatternAccess& pa = *editor_.patterns();
    const WindowSpec& spec = ctx_.spec();
    LayerKey key;
    key.add(static_cast<std::uint64_t>(look.shown)).add(static_cast<std::uint64_t>(look.playing));
    key.add(static_cast<std::uint64_t>(look.pending)).add(static_cast<std::uint64_t>(look.blink));
    key.add(look.empty).add(std::uint64_t{editor_.clipboardFilled()});
    for (const std::uint32_t id :
         {spec.chainModeParam, spec.chainRepeatParam, spec.chainLengthParam, spec.triggerParam})
        key.add(specParam(spec, id) != nullptr ? ctx_.delegate().guiParamValue(id) : 0.0);
    key.add(static_cast<std::uint64_t>(hoveredPart()))
        .add(static_cast<std::uint64_t>(chain_.dragged()));
    if (editor_.mapView()) {
        key.add(static_cast<std::uint64_t>(pa.seqLearnTarget()));
        for (int target = kNextTarget; target < geometry_.count; ++target)
            if (target != -1) key.add(static_cast<std::uint64_t>(pa.seqMappedNote(target)));
    }
    return key.value();
}

// Which part the pointer is over: a pattern button, DEL, COPY, PASTE, PREV, NEXT or a chain
// row's box; -1 for none.
int BankView::hoveredPart() const {
    const int button = geometry_.buttonAt(pointerX_, pointerY_);
    if (button >= 0) return button;
    const Rect* parts[] = {&geometry_.del, &geometry_.copy, &geometry_.paste, &geometry_.prev,
                           &geometry_.next};
    for (int i = 0; i < static_cast<int>(std::size(parts)); ++i)
        if (parts[i]->contains(pointerX_, pointerY_)) return kButtonPart + i;
    const int row = chain_.paramAt(pointerX_, pointerY_);
    return row >= 0 ? kChainRowPart + row : -1;
}

void BankView::paint(cairo_t* cr) {
    if (!present()) return;
    const Look look = current();
    drawn_ = look;
    const Rect& a = geometry_.area;
    drawCached(
        layer_, cr, lookKey(look),
        {a.x + kLayerInset, a.y + kLayerInset, a.w - 2.0 * kLayerInset, a.h - 2.0 * kLayerInset},
        ctx_.scale(), [&](cairo_t* lc) {
            setColour(lc, ctx_.spec().palette.panelFill);
            cairo_paint(lc);
            paintPanel(lc, look);
        });
}

void BankView::paintPanel(cairo_t* cr, const Look& look) {
    PatternAccess& pa = *editor_.patterns();
    const WindowSpec& spec = ctx_.spec();
    const Palette& pal = spec.palette;
    GuiDelegate& delegate = ctx_.delegate();
    const int chainLength = roundedParam(delegate, spec, spec.chainLengthParam, 1);
    const bool chainOn = roundedParam(delegate, spec, spec.chainModeParam, 0) != 0;
    const bool mapView = editor_.mapView();
    const int target = mapView ? pa.seqLearnTarget() : -1;

    chain_.paintLabels(cr);
    setColour(cr, pal.accent, kTitleAlpha);
    drawText(cr, geometry_.area.x + kInset, geometry_.area.y + kTitleBaseline,
             mapView ? "PATTERN MAP" : "PATTERNS", kTitleSize, true);
    for (int i = 0; i < geometry_.count; ++i)
        drawButton(cr, i, look, chainOn && i < chainLength, mapView, target);

    const auto over = [this](const Rect& r) { return r.contains(pointerX_, pointerY_); };
    const bool shownEmpty = look.shown >= 0 && ((look.empty >> look.shown) & 1u);
    drawSeqButton(cr, pal, geometry_.del, "DEL", over(geometry_.del), !shownEmpty);
    drawSeqButton(cr, pal, geometry_.copy, "COPY", over(geometry_.copy));
    drawSeqButton(cr, pal, geometry_.paste, "PASTE", over(geometry_.paste),
                  editor_.clipboardFilled());
    drawStepButton(cr, geometry_.prev, "PREV", kPrevTarget, mapView, target);
    drawStepButton(cr, geometry_.next, "NEXT", kNextTarget, mapView, target);
    chain_.paint(cr, pointerX_, pointerY_);
}

PressResult BankView::press(const Press& p) {
    if (!present() || !geometry_.area.contains(p.x, p.y)) return PressResult::Ignored;
    ctx_.markDirty();
    if (geometry_.prev.contains(p.x, p.y)) {
        pressStep(kPrevTarget, -1, p);
        return PressResult::Handled;
    }
    if (geometry_.next.contains(p.x, p.y)) {
        pressStep(kNextTarget, 1, p);
        return PressResult::Handled;
    }
    if (geometry_.del.contains(p.x, p.y) || geometry_.copy.contains(p.x, p.y) ||
        geometry_.paste.contains(p.x, p.y)) {
        if (p.button == 1) pressEdit(p);
        return PressResult::Handled;
    }
    if (const int i = geometry_.buttonAt(p.x, p.y); i >= 0) {
        pressPattern(i, p.button);
        return PressResult::Handled;
    }
    const PressResult chain = chain_.press(p);
    return chain == PressResult::Ignored ? PressResult::Handled : chain;
}

// PREV and NEXT: outside the map they step through the bank; in it the left button makes them
// the learn target and the right one forgets their keys.
void BankView::pressStep(int target, int delta, const Press& p) {
    if (!p.clicks()) return;
    PatternAccess& pa = *editor_.patterns();
    if (!editor_.mapView())
        pa.seqStepPattern(delta);
    else if (p.button == 1)
        pa.seqSetLearnTarget(target);
    else
        pa.seqClearMap(target);
}

void BankView::pressPattern(int i, int button) {
    PatternAccess& pa = *editor_.patterns();
    const WindowSpec& spec = ctx_.spec();
    if (editor_.mapView()) {
        if (button == 1) pa.seqSetLearnTarget(i);
        if (button == 3) pa.seqClearMap(i);
        return;
    }
    if (specParam(spec, spec.patternParam) == nullptr) return;
    if (button == 4 || button == 5)
        nudgeParam(ctx_.delegate(), spec, spec.patternParam, button == 4 ? 1 : -1, false);
    else
        setParamNow(ctx_.delegate(), spec, spec.patternParam, i + 1.0);
}

void BankView::pressEdit(const Press& p) {
    PatternAccess* pa = editor_.patterns();
    if (geometry_.del.contains(p.x, p.y)) {
        editor_.edit([pa](int pattern) {
            for (int s = 0; s < kSteps; ++s)
                pa->seqSetStep(pattern, s, Step{});
        });
    } else if (geometry_.copy.contains(p.x, p.y)) {
        editor_.copy(editor_.shownPattern());
    } else if (editor_.clipboardFilled()) {
        editor_.edit([this](int pattern) { editor_.paste(pattern); });
    }
}

bool BankView::hover(double x, double y) {
    if (present() &&
        (geometry_.area.contains(x, y) || geometry_.area.contains(pointerX_, pointerY_)))
        ctx_.markDirty();
    pointerX_ = x;
    pointerY_ = y;
    SharedState& shared = ctx_.shared();
    const int slider = present() ? chain_.paramAt(x, y) : -1;
    if (slider != shared.hoverSliderParam) {
        shared.hoverSliderParam = slider;
        ctx_.markDirty();
    }
    return false;
}

void BankView::leave() {
    hover(-1.0, -1.0);
}

void BankView::dragTo(double x, double y, bool shift) {
    (void)x;
    chain_.dragTo(y, shift);
}

void BankView::dragEnd() {
    chain_.dragEnd();
}

} // namespace plugincore
