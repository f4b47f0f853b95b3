#pragma once

// Parameter descriptors of the framework: one static record per parameter, the mapping between
// a parameter's plain value (stored, seen by the host) and its real value (used by the sound
// and the files), and the conversions to and from display text.

#include <cstddef>
#include <cstdint>

namespace plugincore {

enum class ParamKind : uint32_t {
    Plain = 0,   // the quantity itself, in the unit
    Percent = 1, // a fraction, shown times 100
    Log = 2,     // a position 0..1 on a logarithmic real range realMin..realMax
    Integer = 3, // a whole number (stored as given, rounded half up when read)
    Enum = 4,    // an index into labels (stored as given, rounded half up when read)
};

struct ParamDesc {
    uint32_t id;
    const char* key;   // lower-case identifier used in preset files
    const char* name;  // display name
    const char* group; // display group
    double minValue;
    double maxValue;
    double defaultValue;
    ParamKind kind;
    double realMin;            // Log only: real value at plain 0, else 0
    double realMax;            // Log only: real value at plain 1, else 0
    const char* unit;          // "" when there is none
    const char* const* labels; // Enum only, else null
    uint32_t labelCount;       // Enum only, else 0
    const char* help;
};

// floor(v + 0.5) while |v + 0.5| < 2^52; larger magnitudes are already whole.
double roundHalfUp(double v);

// v clamped to [minValue, maxValue]; a NaN becomes the default value so that it never reaches a
// stored parameter.
double paramClamp(const ParamDesc& desc, double v);

// Null when table is null, id >= count or the record at position id carries another id.
const ParamDesc* paramByIdIn(const ParamDesc* table, uint32_t count, uint32_t id);

// First record whose key equals key byte for byte; null when absent or any argument is empty.
const ParamDesc* paramByKeyIn(const ParamDesc* table, uint32_t count, const char* key);

// Plain value (clamped) to real value: Log maps exponentially, Integer and Enum round half up.
double paramToReal(const ParamDesc& desc, double v);

// Real value to plain value, clamped; for Log a real value <= 0 gives 0.
double realToParam(const ParamDesc& desc, double x);

// Whether a level in dB shows as "-inf dB": exactly the values written as -59.95 or lower with
// two decimals. A level control is silent there and sounds wherever it shows a number.
bool dbIsMinusInfinity(double db);

// Display text of a plain value. False when buf is null, size is 0, the text is empty or it
// did not fit (the cut text is still written and terminated). The decimal point is always '.',
// whatever the process locale.
bool paramValueToText(const ParamDesc& desc, double v, char* buf, size_t size);

// Plain value of a display text, clamped: for a menu one of its labels (in any letter case) or
// the plain whole number of an entry; for the other kinds a number with an optional k / s
// suffix, any text after it ignored. False, with *out untouched, when nothing could be read or
// the number is not-a-number.
bool paramTextToValue(const ParamDesc& desc, const char* text, double* out);

} // namespace plugincore
