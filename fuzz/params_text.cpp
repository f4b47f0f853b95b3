// Parameter text as a host or a preset hands it over: any bytes read as the text of one of the
// instrument's parameters, and any double written as text.
//
// Input: one byte choosing the parameter, eight bytes of a double, then the text.
//
// Invariants: a text that reads gives a plain value in range, never NaN; every value's text reads
// back, and that value shows the same text again (a host's text entry and a preset's numbers
// never drift), except that a negative zero reads back as zero and shows without its sign; a text
// never overruns the buffer it is given, however small.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "params/param_table.h"
#include "support/checks.h"

namespace {

using plugincore::ParamDesc;

std::string textOf(const ParamDesc& desc, double v) {
    char buf[64];
    mbfuzz::require(plugincore::paramValueToText(desc, v, buf, sizeof buf),
                    "a value has no text that fits 64 bytes");
    return buf;
}

void requireTextRoundTrip(const ParamDesc& desc, double v) {
    const std::string text = textOf(desc, v);
    double back = 0.0;
    mbfuzz::require(plugincore::paramTextToValue(desc, text.c_str(), &back),
                    "a value's own text does not read back");
    mbfuzz::requirePlainValue(desc.id, back);
    // A value a hair below zero shows as "-0.0 %", as printf writes it.
    const bool negativeZero = text[0] == '-' && std::strtod(text.c_str(), nullptr) == 0.0;
    mbfuzz::require(textOf(desc, back) == (negativeZero ? text.substr(1) : text),
                    "text -> value -> text changed the text");
}

// Small buffers: the text is cut, terminated and reported as not fitting, never overrun.
void requireBoundedText(const ParamDesc& desc, double v, std::size_t size) {
    char buf[16];
    std::memset(buf, 'Z', sizeof buf);
    const bool fitted = plugincore::paramValueToText(desc, v, buf, size);
    mbfuzz::require(buf[size] == 'Z', "the text ran past the buffer it was given");
    mbfuzz::require(std::memchr(buf, '\0', size) != nullptr, "a cut text is not terminated");
    if (fitted) mbfuzz::require(std::strlen(buf) + 1 <= size, "a text that fitted is too long");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const ParamDesc& desc = mirzobaltek::kParams[data[0] % mirzobaltek::kParamCount];
    double v = 0.0;
    std::memcpy(&v, data + 1, sizeof v);
    const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);

    double parsed = 0.0;
    if (plugincore::paramTextToValue(desc, text.c_str(), &parsed)) {
        mbfuzz::requirePlainValue(desc.id, parsed);
        requireTextRoundTrip(desc, parsed);
    }
    requireTextRoundTrip(desc, v);
    requireBoundedText(desc, v, 1 + data[1] % 15);
    return 0;
}
