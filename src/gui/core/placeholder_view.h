#pragma once

// An empty panel standing where a region will be: it draws the region's frame and takes no
// input. The sequencer and the pattern bank use it until they are built.

#include <vector>

#include "gui/core/view.h"

namespace plugincore {

class PlaceholderView final : public View {
public:
    // Which of the layout's rectangles the placeholder stands in for.
    enum class Region { Sequencer, Bank };

    PlaceholderView(WindowContext& ctx, Region region) : View(ctx), region_(region) {}

    void paintStatic(cairo_t* cr) override;

private:
    Region region_;
};

} // namespace plugincore
