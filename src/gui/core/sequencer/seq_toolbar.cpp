/*
 * Draws the sequencer toolbar and turns presses on its items into pattern and parameter changes.
 * Item rectangles come from SeqToolbarLayout, rebuilt by layoutChanged; paintFixed, paint and
 * press all look items up there. Edits to the shown pattern's steps go through
 * PatternEditor::edit, and changes to the seed and octave parameters go through editParam. Every
 * press the toolbar takes marks the window dirty.
 */
#include "gui/core/sequencer/seq_toolbar.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gui/core/controls/entry_view.h"
#include "gui/core/sequencer/pattern_editor.h"
#include "gui/core/window/gui_delegate.h"

namespace plugincore {

namespace {

// Upper bound on the rotated length, whatever maxSteps the spec gives.
constexpr int kSteps = 128;

struct Caption {
    ToolItem item;
    const char* text;
};

// paint draws these in order with drawSeqButton. The seed and octave + and - share captions and
// differ only by their rectangles.
constexpr Caption kButtonCaptions[] = {
    {ToolItem::Generate, "GEN"},    {ToolItem::SeedUp, "+"},     {ToolItem::SeedDown, "-"},
    {ToolItem::RotateRight, ">"},   {ToolItem::RotateLeft, "<"}, {ToolItem::TransposeUp, "+"},
    {ToolItem::TransposeDown, "-"}, {ToolItem::OctaveUp, "+"},   {ToolItem::OctaveDown, "-"},
};

// A display (seed, octave): a button's frame with its own text.
void drawFrame(cairo_t* cr, const Palette& pal, const Rect& r, bool hovered) {
    roundedRect(cr, r, 3.0);
    // Unlike drawSeqButton, a display frame has no disabled state.
    setColour(cr, hovered ? pal.raised : pal.recessed);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.outline);
    cairo_stroke(cr);
}

} // namespace

void drawPanel(cairo_t* cr, const Palette& pal, const Rect& r, double radius) {
    roundedRect(cr, r, radius);
    setColour(cr, pal.panelFill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.outline);
    cairo_stroke(cr);
}

void drawSeqButton(cairo_t* cr, const Palette& pal, const Rect& r, std::string_view caption,
                   bool hovered, bool enabled) {
    // A button is lit only when it is both hovered and enabled. A disabled button's frame is drawn
    // at half alpha and its text at 0.45.
    const bool lit = hovered && enabled;
    const double alpha = enabled ? 1.0 : 0.5;
    roundedRect(cr, r, 3.0);
    setColour(cr, lit ? pal.raised : pal.recessed, alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.outline, alpha);
    cairo_stroke(cr);
    setColour(cr, lit ? pal.brightText : pal.labelText, enabled ? 1.0 : 0.45);
    drawText(cr, r.x + r.w / 2.0, r.bottom() - 5.0, caption, 8.0, false, Align::Centre);
}

SeqToolbar::SeqToolbar(WindowContext& ctx, PatternEditor& editor, EntryView& entry)
    : ctx_(ctx), editor_(editor), entry_(entry) {}

void SeqToolbar::paintFixed(cairo_t* cr) {
    const Palette& pal = ctx_.spec().palette;
    const Rect& caption = rects_[ToolItem::TransposeCaption];
    setColour(cr, pal.labelText);
    drawText(cr, caption.x + caption.w / 2.0, caption.bottom() - 4.0, "TRANSP", 8.0, false,
             Align::Centre);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.outline);
    const double y = caption.y;
    for (int i = 0; i < rects_.separatorCount; ++i) {
        // Rounding and adding 0.5 puts each 1 px line on a pixel centre, so it draws sharp: 40.3
        // becomes 40.5.
        const double x = std::round(rects_.separators[static_cast<std::size_t>(i)]) + 0.5;
        cairo_move_to(cr, x, y + 1.0);
        cairo_line_to(cr, x, y + 13.0);
    }
    // All separators are stroked as one path.
    cairo_stroke(cr);
}

void SeqToolbar::drawMap(cairo_t* cr, const Palette& pal, bool hovered) {
    // Only paint calls this, after it has checked that patterns() is not null.
    PatternAccess& pa = *editor_.patterns();
    const Rect& r = rects_[ToolItem::Map];
    const bool armed = editor_.mapArmed();
    // Outside Live mode the button is faded, and press ignores it.
    const double alpha = pa.seqLive() ? 1.0 : 0.5;
    roundedRect(cr, r, 3.0);
    // While armed, the accent fill wins over the hover colour.
    setColour(cr, armed ? pal.accent : (hovered ? pal.raised : pal.recessed), alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.outline, alpha);
    cairo_stroke(cr);
    setColour(cr, armed ? pal.backgroundBottom : pal.labelText, pa.seqLive() ? 1.0 : 0.45);
    drawText(cr, r.x + r.w / 2.0, r.bottom() - 5.0, "MAP", 8.0, armed, Align::Centre);
}

void SeqToolbar::paint(cairo_t* cr, double px, double py, bool midiActive) {
    PatternAccess* pa = editor_.patterns();
    if (pa == nullptr) return;
    const WindowSpec& spec = ctx_.spec();
    const Palette& pal = spec.palette;
    // Hover test against the pointer position passed in; a position off the toolbar lights
    // nothing.
    const auto over = [&](ToolItem item) { return rects_[item].contains(px, py); };

    for (const Caption& c : kButtonCaptions)
        drawSeqButton(cr, pal, rects_[c.item], c.text, over(c.item));
    // MIDI stays lit while its file is being dragged out, even with the pointer elsewhere.
    drawSeqButton(cr, pal, rects_[ToolItem::Midi], "MIDI", midiActive || over(ToolItem::Midi));
    drawMap(cr, pal, over(ToolItem::Map));

    char text[32];
    const Rect& seed = rects_[ToolItem::Seed];
    drawFrame(cr, pal, seed, over(ToolItem::Seed));
    // While the entry field is open on the seed parameter, the seed text is left out. press opens
    // that field over this same rectangle. An entryParam below 0 means no field is open.
    if (ctx_.shared().entryParam < 0 ||
        static_cast<std::uint32_t>(ctx_.shared().entryParam) != spec.seedParam) {
        std::snprintf(text, sizeof text, "SEED %u", static_cast<unsigned>(pa->seqSeed()));
        setColour(cr, over(ToolItem::Seed) ? pal.brightText : pal.labelText);
        drawText(cr, seed.x + seed.w / 2.0, seed.bottom() - 4.0, text, 8.0, false, Align::Centre);
    }

    const Rect& octave = rects_[ToolItem::Octave];
    const int oct = pa->seqPatternOctave();
    drawFrame(cr, pal, octave, over(ToolItem::Octave));
    // %+d always prints a sign, for example "OCT +1", "OCT +0" or "OCT -2".
    std::snprintf(text, sizeof text, "OCT %+d", oct);
    // A non-zero octave is drawn in accent and bold.
    setColour(cr, oct != 0 ? pal.accent : pal.labelText);
    drawText(cr, octave.x + octave.w / 2.0, octave.bottom() - 4.0, text, 8.0, oct != 0,
             Align::Centre);
}

bool SeqToolbar::press(const Press& p) {
    PatternAccess* pa = editor_.patterns();
    const int hit = rects_.itemAt(p.x, p.y);
    // A miss, or no patterns, returns false so the view passes the press on to the grid.
    if (pa == nullptr || hit < 0) return false;
    const WindowSpec& spec = ctx_.spec();
    switch (static_cast<ToolItem>(hit)) {
    case ToolItem::Generate:
        // p.clicks() keeps a wheel notch over GEN from regenerating the pattern.
        if (p.clicks()) editor_.editParam(spec.seedParam, false, [pa] { pa->seqGenerateNew(); });
        break;
    case ToolItem::SeedUp:
        pressSeed(p, 1);
        break;
    case ToolItem::SeedDown:
        pressSeed(p, -1);
        break;
    case ToolItem::Seed:
        // Only the left button opens the seed entry, placed over the seed box.
        if (p.button == 1) entry_.open(spec.seedParam, rects_[ToolItem::Seed]);
        break;
    case ToolItem::Map:
        // Outside Live mode MAP does nothing, though the press is still taken and repaints.
        if (!pa->seqLive()) break;
        if (p.button == 1) {
            editor_.setMapArmed(!editor_.mapArmed());
            // Arming or disarming resets the learn target to -1, which the status line reads as
            // the waiting state.
            pa->seqSetLearnTarget(-1);
        } else if (p.button == 3) {
            // With -1 the right button erases the whole key map.
            pa->seqClearMap(-1);
        }
        break;
    case ToolItem::Midi:
        // The view handles MIDI before it calls press.
        return false;
    case ToolItem::RotateRight:
        rotate(1);
        break;
    case ToolItem::RotateLeft:
        rotate(-1);
        break;
    case ToolItem::TransposeUp:
    case ToolItem::TransposeDown: {
        const int semitones = hit == static_cast<int>(ToolItem::TransposeUp) ? 1 : -1;
        // The pattern index comes from the editor, so the shift applies to the pattern on screen.
        editor_.edit([pa, semitones](int pattern) { pa->seqTranspose(pattern, semitones); });
        break;
    }
    case ToolItem::TransposeCaption:
        break;
    case ToolItem::OctaveUp:
        setOctave(pa->seqPatternOctave() + 1);
        break;
    case ToolItem::OctaveDown:
        setOctave(pa->seqPatternOctave() - 1);
        break;
    case ToolItem::Octave:
        setOctave(0);
        break;
    }
    // Every item reached here is taken and repaints, even when nothing changed.
    ctx_.markDirty();
    return true;
}

// The seed steps by one and wraps at both ends of its range; the pattern is generated anew.
void SeqToolbar::pressSeed(const Press& p, int delta) {
    if (!p.clicks()) return;
    PatternAccess* pa = editor_.patterns();
    // The seed wraps: with seed equal to max, + gives 0; with 0, - gives max.
    const std::uint32_t seed = pa->seqSeed();
    const std::uint32_t max = pa->seqSeedMax();
    std::uint32_t next;
    if (delta > 0)
        next = seed >= max ? 0u : seed + 1u;
    else
        next = seed == 0u ? max : seed - 1u;
    editor_.editParam(ctx_.spec().seedParam, false, [pa, next] { pa->seqSetSeed(next); });
}

void SeqToolbar::setOctave(int octave) {
    PatternAccess* pa = editor_.patterns();
    editor_.editParam(ctx_.spec().patternOctaveParam, false,
                      [pa, octave] { pa->seqSetPatternOctave(octave); });
}

// Rotates the steps that play by one place; the steps past the length stay where they are.
void SeqToolbar::rotate(int direction) {
    PatternAccess* pa = editor_.patterns();
    // For example, a maxSteps of 200 is cut to 128, and the pattern length is then clamped to
    // 1..most.
    const int most = std::clamp(ctx_.spec().maxSteps, 1, kSteps);
    const int length = std::clamp(pa->seqLength(), 1, most);
    // A single step has nothing to rotate.
    if (length < 2) return;
    editor_.edit([pa, length, direction](int pattern) {
        // The steps are copied first, because writing in place would overwrite sources not yet
        // read.
        std::vector<Step> steps;
        for (int s = 0; s < length; ++s)
            steps.push_back(pa->seqStep(pattern, s));
        for (int s = 0; s < length; ++s) {
            // For example, length 4 and direction 1: step 0 takes step 3 and step 1 takes step 0,
            // so each step moves one place right and the last wraps round to the first.
            const int from = (s - direction + length) % length;
            pa->seqSetStep(pattern, s, steps[static_cast<std::size_t>(from)]);
        }
    });
}

} // namespace plugincore
