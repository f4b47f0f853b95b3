// What a control port's number means: the parameter's value as the editor shows it, converted
// to and from the plain value the instance keeps.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lv2/port_layout.h"
#include "params/param_table.h"

namespace {

using mirzobaltek::kParams;
using plugincore::ParamKind;

// For each parameter, plain values at fractions t of its range go to the port number and back. The
// tolerance grows with the width of the range, and the max with 1 keeps it at 1e-6 for narrow
// ranges.
TEST(PortLayout, APlainValueComesBackFromItsPortNumber) {
    for (const plugincore::ParamDesc& d : kParams) {
        for (const double t : {0.0, 0.125, 0.5, 0.77, 1.0}) {
            const double plain = d.minValue + t * (d.maxValue - d.minValue);
            const double back = mirzobaltek::plainValue(d, mirzobaltek::portValue(d, plain));
            // A port holds a float: the way back is as exact as that allows.
            EXPECT_NEAR(back, plain, 1e-6 * std::max(1.0, std::fabs(d.maxValue - d.minValue)))
                << d.key << " at " << plain;
        }
    }
}

// The port number is the displayed value: resonance 0.35 reads 35 and bias -1.0 reads -100, so
// those are scaled by 100, while volume and mode pass through unchanged.
TEST(PortLayout, ThePortShowsTheValueAsTheEditorDoes) {
    const auto& cutoff = kParams[mirzobaltek::kParamCutoff];
    EXPECT_NEAR(mirzobaltek::portValue(cutoff, cutoff.defaultValue), 500.0f, 1e-3f);
    const auto& resonance = kParams[mirzobaltek::kParamResonance];
    EXPECT_FLOAT_EQ(mirzobaltek::portValue(resonance, 0.35), 35.0f);
    const auto& bias = kParams[mirzobaltek::kParamDistBias];
    EXPECT_FLOAT_EQ(mirzobaltek::portValue(bias, -1.0), -100.0f);
    const auto& volume = kParams[mirzobaltek::kParamVolume];
    EXPECT_FLOAT_EQ(mirzobaltek::portValue(volume, -6.0), -6.0f);
    const auto& mode = kParams[mirzobaltek::kParamMode];
    EXPECT_FLOAT_EQ(mirzobaltek::portValue(mode, 2.0), 2.0f);
}

// NaN falls back to the default, twice the port maximum plus 10 clamps to maxValue, and -1e9
// clamps to minValue. The port range must also contain the default.
TEST(PortLayout, OutOfRangeAndNotANumberAreKeptInRange) {
    for (const plugincore::ParamDesc& d : kParams) {
        const mirzobaltek::PortRange r = mirzobaltek::portRange(d);
        EXPECT_EQ(mirzobaltek::plainValue(d, std::numeric_limits<float>::quiet_NaN()),
                  d.defaultValue)
            << d.key;
        EXPECT_EQ(mirzobaltek::plainValue(d, static_cast<float>(r.maximum * 2.0 + 10.0)),
                  d.maxValue)
            << d.key;
        EXPECT_EQ(mirzobaltek::plainValue(d, -1e9f), d.minValue) << d.key;
        EXPECT_LE(r.minimum, r.defaultValue);
        EXPECT_GE(r.maximum, r.defaultValue);
    }
}

// A unit URI must exist exactly when the table's unit string is non-null and not empty.
TEST(PortLayout, EveryUnitOfTheTableHasItsLv2Unit) {
    for (const plugincore::ParamDesc& d : kParams) {
        const bool hasUnit = d.unit != nullptr && d.unit[0] != '\0';
        EXPECT_EQ(mirzobaltek::lv2UnitUri(d) != nullptr, hasUnit) << d.key << " '" << d.unit << "'";
    }
}

// The control ports map one to one onto the parameters, and four fixed ports follow them. No fixed
// port's symbol may also be a parameter key, or paramByKey would resolve it to a parameter.
TEST(PortLayout, PortsAreTheParametersThenTheFixedOnes) {
    EXPECT_EQ(mirzobaltek::kLv2ControlPortCount, mirzobaltek::kParamCount);
    EXPECT_EQ(mirzobaltek::kLv2PortCount, mirzobaltek::kParamCount + 4);
    for (const auto& fixed : mirzobaltek::kLv2FixedPorts)
        EXPECT_EQ(mirzobaltek::paramByKey(fixed.symbol), nullptr) << fixed.symbol;
}

} // namespace
