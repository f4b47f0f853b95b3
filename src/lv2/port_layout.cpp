/*
 * Converts between the plain values the instance keeps and the numbers on the LV2 control ports,
 * and gives the bundle each port's range and unit URI. Which conversion applies depends only on
 * the parameter's kind: Log goes through the real range, Percent scales by 100, and every other
 * kind passes through clamped.
 */
#include "lv2/port_layout.h"

#include <cstring>

namespace mirzobaltek {

namespace {

using plugincore::ParamDesc;
using plugincore::ParamKind;

constexpr double kPercentScale = 100.0;

struct UnitName {
    const char* text;
    const char* uri;
};

constexpr UnitName kUnits[] = {
    {"Hz", "http://lv2plug.in/ns/extensions/units#hz"},
    {"ms", "http://lv2plug.in/ns/extensions/units#ms"},
    {"%", "http://lv2plug.in/ns/extensions/units#pc"},
    {"cents", "http://lv2plug.in/ns/extensions/units#cent"},
    {"dB", "http://lv2plug.in/ns/extensions/units#db"},
    {"oct", "http://lv2plug.in/ns/extensions/units#oct"},
};

} // namespace

// The clamp comes first, so the port never shows a value outside the range. Percent example: a
// plain 0.25 gives 25.
float portValue(const ParamDesc& desc, double plain) {
    const double v = plugincore::paramClamp(desc, plain);
    switch (desc.kind) {
    case ParamKind::Log:
        return static_cast<float>(plugincore::paramToReal(desc, v));
    case ParamKind::Percent:
        return static_cast<float>(v * kPercentScale);
    case ParamKind::Plain:
    case ParamKind::Integer:
    case ParamKind::Enum:
        break;
    }
    return static_cast<float>(v);
}

// x == x is false only for a NaN.
double plainValue(const ParamDesc& desc, float port) {
    const double x = port;
    switch (desc.kind) {
    case ParamKind::Log:
        // realToParam would take a NaN for the bottom of the range.
        return x == x ? plugincore::realToParam(desc, x) : desc.defaultValue;
    case ParamKind::Percent:
        // Percent example: a port value of 150 gives 1.5, then clamped to the parameter's maximum.
        return plugincore::paramClamp(desc, x / kPercentScale);
    case ParamKind::Plain:
    case ParamKind::Integer:
    case ParamKind::Enum:
        break;
    }
    return plugincore::paramClamp(desc, x);
}

// Log ports use the real range, and the plain default converted to real; Percent scales minimum,
// maximum and default by 100. These are the same units portValue writes.
PortRange portRange(const ParamDesc& desc) {
    switch (desc.kind) {
    case ParamKind::Log:
        return {desc.realMin, desc.realMax, plugincore::paramToReal(desc, desc.defaultValue)};
    case ParamKind::Percent:
        return {desc.minValue * kPercentScale, desc.maxValue * kPercentScale,
                desc.defaultValue * kPercentScale};
    case ParamKind::Plain:
    case ParamKind::Integer:
    case ParamKind::Enum:
        break;
    }
    return {desc.minValue, desc.maxValue, desc.defaultValue};
}

// The unit text must match exactly, case included; an unknown or absent unit gives null, and no
// units:unit line is written.
const char* lv2UnitUri(const ParamDesc& desc) {
    if (desc.unit == nullptr) return nullptr;
    for (const UnitName& u : kUnits) {
        if (std::strcmp(desc.unit, u.text) == 0) return u.uri;
    }
    return nullptr;
}

} // namespace mirzobaltek
