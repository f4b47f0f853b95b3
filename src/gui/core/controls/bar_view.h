#pragma once

// The window's own buttons in the bottom bar: ADVANCED, which switches between the basic and
// the advanced view (only where the product offers one), and RESET, which puts every control
// back to its default after a second press in a row.

#include "gui/core/window/view.h"

namespace plugincore {

class BarView final : public View {
public:
    using View::View;

    void paint(cairo_t* cr) override;
    void pressSeen(const Press& p) override;
    PressResult press(const Press& p) override;
    bool hover(double x, double y) override;
    void leave() override;

private:
    void resetAll();

    bool armedAtPress_ = false;
};

} // namespace plugincore
