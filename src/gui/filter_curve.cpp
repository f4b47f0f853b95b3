/*
 * Draws the header ornament: grid lines at 100 Hz, 1 kHz and 10 kHz, a filled and stroked
 * magnitude curve over 141 log-spaced points, and a dot marking the cutoff while it glows. draw
 * compares the note counter with the last one seen. A change resets glow to 1 and takes a new
 * shape from shapeFor; otherwise glow decays by 10% per call. Glow both lifts the cutoff by up to
 * sweepOctaves and brightens the fill, stroke and dot, so animating stays true while the counter
 * is unseen or glow remains.
 */
#include "gui/filter_curve.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "gui/core/window/window_spec.h"

namespace mirzobaltek {

namespace {

// 141 points give 140 equal steps, both across the width and across the 2.7782 decades.
constexpr int kPoints = 141;
// The axis runs from log10(30 Hz) over 2.7782 decades, to about 18 kHz.
constexpr double kLogLow = 1.4771;
constexpr double kDecades = 2.7782;

// lowbias32, then the top 24 bits as a fraction in [0, 1).
double unitHash(std::uint32_t s) {
    std::uint32_t x = s;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return static_cast<double>(x >> 8) / 16777216.0;
}

} // namespace

FilterCurve::Shape FilterCurve::shapeFor(std::uint32_t n) {
    return {5.2 + 1.6 * unitHash(n * 0x9E3779B1u + 7u), 2.6 + 2.6 * unitHash(n * 0x9E37u + 13u),
            2.6 + 1.4 * unitHash(n * 0x27D4EB2Fu + 19u)};
}

bool FilterCurve::animating(std::uint32_t counter) const {
    return counter != lastCounter_ || glow_ > 0.01;
}

void FilterCurve::draw(cairo_t* cr, const plugincore::OrnamentContext& ctx) {
    const double W = ctx.width;
    const double H = ctx.height;
    if (W <= 1.0 || H <= 1.0 || ctx.palette == nullptr) return;

    // At 0.9 per call, glow drops below 0.01 after 44 calls, which ends animating. It is zeroed
    // after 53 calls (0.9^53 ≈ 0.0038).
    if (ctx.eventCounter == lastCounter_) {
        glow_ *= 0.9;
        if (glow_ < 0.004) glow_ = 0.0;
    } else {
        lastCounter_ = ctx.eventCounter;
        glow_ = 1.0;
        const Shape s = shapeFor(ctx.eventCounter);
        cutoffOctaves_ = s.cutoffOctaves;
        sweepOctaves_ = s.sweepOctaves;
        curveFeedback_ = s.feedback;
    }

    const double top = 0.16 * H;
    const double bottom = 0.92 * H;
    const double span = bottom - top;
    // Maps a log10 frequency to x: log10(30 Hz) lands at 0 and log10(30 Hz) plus 2.7782 lands at
    // W.
    const auto xOf = [W](double log10f) { return (log10f - kLogLow) * W / kDecades; };
    const plugincore::Colour& accent = ctx.palette->accent;

    cairo_set_line_width(cr, 1.0);
    plugincore::setColour(cr, ctx.palette->outline, 0.55);
    for (const double decade : {2.0, 3.0, 4.0}) {
        cairo_move_to(cr, xOf(decade), top);
        cairo_line_to(cr, xOf(decade), bottom);
    }
    cairo_stroke(cr);

    // Three poles at fc and a fourth at 1.8333 fc, fed back by q: the gain 1/|D| from -42 dB at
    // the bottom to +18 dB at the top.
    const double fc = 20.0 * std::exp2(cutoffOctaves_ + glow_ * sweepOctaves_);
    // Feedback is full at glow 1 and eases down to 55% of curveFeedback_ at rest.
    const double q = (0.55 + 0.45 * glow_) * curveFeedback_;
    std::array<double, kPoints> ys{};
    for (int i = 0; i < kPoints; ++i) {
        const double f = std::pow(10.0, kLogLow + kDecades * i / (kPoints - 1));
        const double w = f / fc;
        const double v = f / (1.8333 * fc);
        const double re = (1.0 - 3.0 * w * w) - v * (3.0 * w - w * w * w) + q;
        const double im = (3.0 * w - w * w * w) + v * (1.0 - 3.0 * w * w);
        const double m = std::sqrt(re * re + im * im);
        // A near-zero denominator would be an unbounded peak, so that point is pinned to the top
        // instead of taking the log.
        if (m < 1e-6) {
            ys[static_cast<std::size_t>(i)] = top;
            continue;
        }
        // At the low end w and v approach 0, so m approaches 1 + q. With q = 3, m = 4 and
        // 20·log10(4) ≈ 12 dB, so level ≈ (42 − 12)/60 = 0.5, half-way up.
        const double level = std::clamp((42.0 - 20.0 * std::log10(m)) / 60.0, 0.0, 1.0);
        ys[static_cast<std::size_t>(i)] = bottom - level * span;
    }
    const auto tracePoints = [&] {
        for (int i = 0; i < kPoints; ++i) {
            const double x = W * i / (kPoints - 1);
            if (i == 0)
                cairo_move_to(cr, x, ys[0]);
            else
                cairo_line_to(cr, x, ys[static_cast<std::size_t>(i)]);
        }
    };

    // This pass closes the curve down to the bottom corners for a translucent fill. cairo_fill
    // consumes the path, so the curve is traced again for the stroke.
    tracePoints();
    cairo_line_to(cr, W, bottom);
    cairo_line_to(cr, 0.0, bottom);
    cairo_close_path(cr);
    plugincore::setColour(cr, accent, 0.1 + 0.1 * glow_);
    cairo_fill(cr);

    tracePoints();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.4 + 0.8 * glow_);
    plugincore::setColour(cr, accent, 0.55 + 0.4 * glow_);
    cairo_stroke(cr);

    const double xc = xOf(std::log10(fc));
    // The dot is drawn only while the cutoff's x lies inside the window and glow is above 0.01.
    if (xc > 0.0 && xc < W && glow_ > 0.01) {
        cairo_new_path(cr);
        cairo_arc(cr, xc, top + 0.1 * span, 1.6 + 1.4 * glow_, 0.0, 2.0 * std::numbers::pi);
        plugincore::setColour(cr, ctx.palette->highlight, 0.25 + 0.55 * glow_);
        cairo_fill(cr);
    }
}

} // namespace mirzobaltek
