#pragma once

// The header strip: the product's ornament behind the title words, the subtitle, the version
// text and a separator line. The version text is a button that asks the plug-in for an audition
// note. The texts never change, so they are drawn once per layout into an image of their own
// and laid over the ornament at each paint.

#include "gui/core/window/view.h"

typedef struct _cairo_surface cairo_surface_t;

namespace plugincore {

class HeaderView final : public View {
public:
    using View::View;
    ~HeaderView() override;

    static constexpr double kHeight = 66.0;

    // Where a press asks for the audition note.
    Rect versionRect() const;

    void paint(cairo_t* cr) override;
    bool needsPaint() override;
    void layoutChanged() override;
    PressResult press(const Press& p) override;

private:
    void drawTexts(cairo_t* cr);
    void makeTextLayer();

    cairo_surface_t* texts_ = nullptr;
    bool textsValid_ = false;
};

} // namespace plugincore
