#pragma once

// The pattern bank panel beside the sequencer: a numbered button per pattern showing which one
// is on screen, which one plays, which one waits for its trigger (blinking), which are empty and
// which the chain covers; DEL, COPY and PASTE for the pattern on screen; PREV and NEXT; and the
// four chain rows (chain_rows.h).
//
// While the pattern map is armed in Live mode the panel is the map: a left press on a pattern,
// PREV or NEXT makes it the learn target for the next key played, a right press forgets its
// keys, and each mapped key's name stands on its button.
//
// PREV and NEXT step through the bank or, in the map, set targets and forget keys: only the two
// real buttons act on them, so a wheel notch passing over them changes nothing.

#include <cstdint>
#include <string>

#include "gui/core/sequencer/chain_rows.h"
#include "gui/core/window/cached_layer.h"
#include "gui/core/window/view.h"

namespace plugincore {

class PatternEditor;

// The panel's parts in design units.
struct BankGeometry {
    Rect area;
    int count = 0; // pattern buttons
    Rect del;
    Rect copy;
    Rect paste;
    Rect prev;
    Rect next;
    double chainTop = 0.0;

    static BankGeometry make(const Rect& area, int patternCount);
    Rect button(int i) const;
    // The pattern button under the point, or -1.
    int buttonAt(double x, double y) const;
};

// A MIDI key's name: "C4" for 60, "C#-1" for 1; keys above 127 read as 127.
std::string keyName(int key);

class BankView final : public View {
public:
    BankView(WindowContext& ctx, PatternEditor& editor);

    // All zero when the window has no bank panel.
    Rect prevRect() const;
    Rect nextRect() const;

    void paintStatic(cairo_t* cr) override;
    void paint(cairo_t* cr) override;
    bool needsPaint() override;
    void layoutChanged() override;
    PressResult press(const Press& p) override;
    bool hover(double x, double y) override;
    void leave() override;
    void dragTo(double x, double y, bool shift) override;
    void dragEnd() override;

private:
    // What the last paint showed.
    struct Look {
        int shown = -1;
        int playing = -1;
        int pending = -1;
        int blink = -1;
        std::uint64_t empty = 0;
    };

    bool present() const;
    Look current() const;
    std::uint64_t lookKey(const Look& look) const;
    int hoveredPart() const;
    void paintPanel(cairo_t* cr, const Look& look);
    void drawButton(cairo_t* cr, int i, const Look& look, bool chained, bool mapView, int target);
    void drawStepButton(cairo_t* cr, const Rect& r, const char* caption, int target, bool mapView,
                        int learnTarget);
    void pressStep(int target, int delta, const Press& p);
    void pressPattern(int i, int button);
    void pressEdit(const Press& p);

    PatternEditor& editor_;
    ChainRows chain_;
    BankGeometry geometry_;
    CachedLayer layer_;
    double pointerX_ = -1.0;
    double pointerY_ = -1.0;
    Look drawn_;
};

} // namespace plugincore
