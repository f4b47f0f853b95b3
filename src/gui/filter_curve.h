#pragma once

// The header ornament of this instrument: the magnitude response of a resonant four-pole
// low-pass on a logarithmic frequency axis. Each new note start opens it to a fresh shape chosen
// from the note counter, which glows and settles back over about a second and a half.

#include <cstdint>

#include "gui/core/controls/ornament.h"

namespace mirzobaltek {

class FilterCurve final : public plugincore::HeaderOrnament {
public:
    bool animating(std::uint32_t counter) const override;
    void draw(cairo_t* cr, const plugincore::OrnamentContext& ctx) override;

    // The shape a note counter value gives; the same value always gives the same shape.
    struct Shape {
        double cutoffOctaves; // resting cutoff in octaves above 20 Hz
        double sweepOctaves;  // how far the cutoff rises at full glow
        double feedback;      // resonance of the drawn filter
    };
    static Shape shapeFor(std::uint32_t counter);

    std::uint32_t lastCounter() const { return lastCounter_; }
    double glow() const { return glow_; }
    Shape shape() const { return {cutoffOctaves_, sweepOctaves_, curveFeedback_}; }

private:
    std::uint32_t lastCounter_ = 0;
    double glow_ = 0.0;
    double cutoffOctaves_ = 5.1;
    double sweepOctaves_ = 3.0;
    double curveFeedback_ = 3.0;
};

} // namespace mirzobaltek
