// The header ornament: the shape each note counter gives, the glow that follows a note start and
// fades, and the drawing it makes.

#include <cairo.h>

#include <gtest/gtest.h>

#include "gui/filter_curve.h"
#include "gui/instrument_window.h"

using mirzobaltek::FilterCurve;

namespace {

// Owns a 1440 by 66 RGB24 image surface and a cairo context that draws into it. The destructor
// frees the context before the surface it targets.
class Canvas {
public:
    Canvas() : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1440, 66)) {
        cr_ = cairo_create(surface_);
    }
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr() { return cr_; }

    // The height matches the surface. The width defaults to the surface width, and a caller can
    // pass a tiny width to check a draw that has no room. The palette points at the window spec's
    // palette.
    plugincore::OrnamentContext context(std::uint32_t counter, double width = 1440.0) const {
        plugincore::OrnamentContext ctx;
        ctx.width = width;
        ctx.height = 66.0;
        ctx.palette = &mirzobaltek::kWindowSpec.palette;
        ctx.eventCounter = counter;
        return ctx;
    }

    // How many pixels are lit brighter than the background.
    int litPixels() {
        // Flushing first makes sure all pending drawing is in the buffer before the pixels are
        // read.
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        int lit = 0;
        // Rows are stride bytes apart, which may be more than 4 * 1440. Each pixel takes four
        // bytes, and a byte above 40 counts as lit.
        for (int y = 0; y < 66; ++y)
            for (int x = 0; x < 1440; ++x)
                lit += data[y * stride + 4 * x + 1] > 40 ? 1 : 0; // green channel
        return lit;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Counter 1 must give exactly these values, to within 5e-5. Every other counter tried, including 0
// and the largest 32-bit value, must land inside the half-open ranges below.
TEST(FilterCurve, TheCounterChoosesTheShape) {
    const FilterCurve::Shape s = FilterCurve::shapeFor(1);
    EXPECT_NEAR(s.cutoffOctaves, 6.2310, 5e-5);
    EXPECT_NEAR(s.sweepOctaves, 3.5505, 5e-5);
    EXPECT_NEAR(s.feedback, 3.9365, 5e-5);
    for (std::uint32_t n : {0u, 2u, 77u, 0xFFFFFFFFu}) {
        const FilterCurve::Shape t = FilterCurve::shapeFor(n);
        EXPECT_GE(t.cutoffOctaves, 5.2);
        EXPECT_LT(t.cutoffOctaves, 6.8);
        EXPECT_GE(t.sweepOctaves, 2.6);
        EXPECT_LT(t.sweepOctaves, 5.2);
        EXPECT_GE(t.feedback, 2.6);
        EXPECT_LT(t.feedback, 4.0);
    }
}

TEST(FilterCurve, ANoteStartGlowsAndSettlesInAboutASecondAndAHalf) {
    Canvas canvas;
    FilterCurve curve;
    // A fresh curve is at rest for counter 0 but animating for counter 1, so a counter it has not
    // drawn yet is what starts the glow.
    EXPECT_FALSE(curve.animating(0)); // at rest
    EXPECT_TRUE(curve.animating(1));
    curve.draw(canvas.cr(), canvas.context(1));
    EXPECT_EQ(curve.glow(), 1.0);
    EXPECT_EQ(curve.lastCounter(), 1u);
    EXPECT_NEAR(curve.shape().cutoffOctaves, 6.2310, 5e-5);

    int draws = 0;
    // The cap of 100 draws makes a glow that never settles fail the count instead of hanging the
    // test.
    while (curve.animating(1) && draws < 100) {
        curve.draw(canvas.cr(), canvas.context(1));
        ++draws;
    }
    EXPECT_EQ(draws, 44); // 0.9^44 < 0.01 <= 0.9^43: 44 paints of 33 ms
    // Animation stops before the glow reaches zero: after 44 draws the glow is about 0.9^44 ≈
    // 0.0097.
    EXPECT_GT(curve.glow(), 0.0);
    // Going by the same factor of 0.9, 0.9^52 ≈ 0.0042 and 0.9^53 ≈ 0.0038, so the snap to zero
    // comes near the 53rd draw.
    while (curve.glow() > 0.0 && draws < 200) {
        curve.draw(canvas.cr(), canvas.context(1));
        ++draws;
    }
    EXPECT_EQ(curve.glow(), 0.0);                           // below 0.004 it is exactly 0
    EXPECT_NEAR(curve.shape().cutoffOctaves, 6.2310, 5e-5); // the shape stays
}

// Widths of one pixel and half a pixel both count as no room. Such a draw leaves the glow alone
// and does not take counter 6.
TEST(FilterCurve, ADrawWithoutRoomChangesNothing) {
    Canvas canvas;
    FilterCurve curve;
    curve.draw(canvas.cr(), canvas.context(5));
    const double glow = curve.glow();
    curve.draw(canvas.cr(), canvas.context(5, 1.0));
    curve.draw(canvas.cr(), canvas.context(6, 0.5));
    EXPECT_EQ(curve.glow(), glow);
    EXPECT_EQ(curve.lastCounter(), 5u);
}

TEST(FilterCurve, TheCurveIsDrawnBrighterWhileItGlows) {
    Canvas resting;
    FilterCurve a;
    a.draw(resting.cr(), resting.context(0));
    Canvas glowing;
    FilterCurve b;
    b.draw(glowing.cr(), glowing.context(1));
    EXPECT_GT(resting.litPixels(), 1000); // the fill under the curve
    EXPECT_GT(glowing.litPixels(), resting.litPixels());
}

} // namespace
