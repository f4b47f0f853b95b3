#pragma once

// The LV2 ports and what a control port's number means.
//
// Ports 0..64 are the parameters, the port index equal to the parameter id and the symbol equal to
// its key; then the stereo output, the event input (MIDI and the host's time:Position) and the
// Note Out sequence. A control port carries the value as the editor shows it, so that a host's
// own sliders and automation lanes read in the parameter's unit:
// - Log parameters: the real value (Hz, ms) on a logarithmic port;
// - Percent parameters: the fraction times 100;
// - every other kind: the plain value itself (Integer and Enum are whole numbers).
// The instance keeps the plain value; portValue and plainValue convert between the two.

#include <cstdint>
#include <cstring>

#include "params/param_table.h"

namespace mirzobaltek {

inline constexpr std::uint32_t kLv2ControlPortCount = kParamCount;
inline constexpr std::uint32_t kLv2PortOutLeft = kParamCount;
inline constexpr std::uint32_t kLv2PortOutRight = kParamCount + 1;
inline constexpr std::uint32_t kLv2PortEventsIn = kParamCount + 2;
inline constexpr std::uint32_t kLv2PortNotesOut = kParamCount + 3;
inline constexpr std::uint32_t kLv2PortCount = kParamCount + 4;

// Symbols and names of the four ports that are not parameters, by index - kParamCount.
struct Lv2FixedPort {
    const char* symbol;
    const char* name;
};
inline constexpr Lv2FixedPort kLv2FixedPorts[4] = {
    {"out_left", "Out Left"},
    {"out_right", "Out Right"},
    {"events_in", "Events In"},
    {"note_out", "Note Out"},
};

// The port's number for a plain value (clamped to the parameter's range first).
float portValue(const plugincore::ParamDesc& desc, double plain);
// The plain value for a port's number, clamped; a NaN gives the default.
double plainValue(const plugincore::ParamDesc& desc, float port);

// A port number's bits: what tells two port values apart, a NaN from another NaN included.
inline std::uint32_t portBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
inline float portFromBits(std::uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A control port's range and default, as the bundle describes them.
struct PortRange {
    double minimum;
    double maximum;
    double defaultValue;
};
PortRange portRange(const plugincore::ParamDesc& desc);

// The LV2 unit URI for a parameter's unit text, or null when the port has none.
const char* lv2UnitUri(const plugincore::ParamDesc& desc);

} // namespace mirzobaltek
