#include "params/core/param_desc.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace plugincore {

namespace {

constexpr double kTwoPow52 = 4503599627370496.0;

// printf("%.*f") without the locale: to_chars always writes '.' as the decimal point. Room for
// any double with a few decimals.
struct FixedText {
    char text[400];

    bool write(double v, int decimals) {
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof(text) - 1, v, std::chars_format::fixed, decimals);
        if (r.ec != std::errc()) return false;
        *r.ptr = '\0';
        return true;
    }
};

// A bounded text builder with snprintf's contract: it keeps writing what fits, always
// terminates, and remembers how long the whole text would have been.
class TextOut {
public:
    TextOut(char* buf, size_t size) : buf_(buf), size_(size) {}

    void put(const char* s) {
        for (; *s != '\0'; ++s)
            putChar(*s);
    }

    void putChar(char c) {
        if (len_ + 1 < size_) buf_[len_] = c;
        ++len_;
    }

    void putFixed(double v, int decimals) {
        FixedText t;
        if (!t.write(v, decimals)) {
            overflow_ = true;
            return;
        }
        put(t.text);
    }

    // Terminates the text; true when something was written and all of it fitted.
    bool finish() {
        buf_[len_ < size_ ? len_ : size_ - 1] = '\0';
        return !overflow_ && len_ > 0 && len_ < size_;
    }

private:
    char* buf_;
    size_t size_;
    size_t len_ = 0;
    bool overflow_ = false;
};

// One step of the three-significant-figure rounding of a Log parameter's real value.
struct LogRounding {
    int decimals;
    double shown;  // the number as written, in thousands at and above 1000
    double result; // the rounded real value
};

LogRounding roundLogStep(double x) {
    if (x >= 1000.0) {
        const double shown = std::round(x * 0.001 * 100.0) / 100.0;
        return {2, shown, 1000.0 * shown};
    }
    static constexpr double kScale[] = {1.0, 10.0, 100.0};
    const int decimals = x >= 100.0 ? 0 : (x >= 10.0 ? 1 : 2);
    const double rounded = std::round(x * kScale[decimals]) / kScale[decimals];
    return {decimals, rounded, rounded};
}

// Rounding can carry a value into the next decade (99.96 -> 100.0), where it must be written
// with fewer decimals; a few repeats settle it.
LogRounding roundLog(double x) {
    LogRounding r = roundLogStep(x);
    for (int i = 1; i < 4; ++i) {
        const LogRounding next = roundLogStep(r.result);
        const bool settled = next.result == r.result;
        r = next;
        if (settled) break;
    }
    return r;
}

void logToText(const ParamDesc& desc, const char* baseUnit, double v, TextOut& out) {
    const double x = desc.realMin * std::pow(desc.realMax / desc.realMin, v);
    const LogRounding r = roundLog(x);
    char unit[16];
    if (r.result >= 1000.0) {
        // Thousands take a prefix; a millisecond unit becomes seconds instead.
        if (std::strcmp(baseUnit, "ms") == 0) {
            std::strcpy(unit, "s");
        } else {
            unit[0] = 'k';
            std::strncpy(unit + 1, baseUnit, sizeof(unit) - 2);
            unit[sizeof(unit) - 1] = '\0';
        }
    }
    out.putFixed(r.shown, r.decimals);
    out.putChar(' ');
    out.put(r.result >= 1000.0 ? unit : baseUnit);
}

bool equalsIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

// A plain whole number with an optional sign and blanks around it, and nothing else.
bool readWholeNumber(const char* text, double* out) {
    const char* p = text;
    while (*p == ' ')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    double n = 0.0;
    for (; *p >= '0' && *p <= '9'; ++p)
        n = n * 10.0 + (*p - '0');
    while (*p == ' ')
        ++p;
    if (*p != '\0') return false;
    *out = negative ? -n : n;
    return true;
}

// strtod in the "C" locale, so that "0.5" means one half even inside a host running under a
// locale with a decimal comma. The locale object is made once and never changed.
double parseNumber(const char* text, char** end) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale != static_cast<locale_t>(0)) return strtod_l(text, end, cLocale);
    return std::strtod(text, end);
}

} // namespace

bool dbIsMinusInfinity(double db) {
    // The double nearest -59.945 lies just below it and is written -59.95; the next one up is
    // written -59.94.
    return db <= -59.945;
}

double roundHalfUp(double v) {
    const double shifted = v + 0.5;
    if (std::fabs(shifted) < kTwoPow52) return std::floor(shifted);
    return v;
}

double paramClamp(const ParamDesc& desc, double v) {
    if (std::isnan(v)) return desc.defaultValue;
    if (v < desc.minValue) return desc.minValue;
    if (v > desc.maxValue) return desc.maxValue;
    // A negative zero would otherwise be shown as "-0.0".
    return v + 0.0;
}

const ParamDesc* paramByIdIn(const ParamDesc* table, uint32_t count, uint32_t id) {
    if (table == nullptr || id >= count) return nullptr;
    return table[id].id == id ? &table[id] : nullptr;
}

const ParamDesc* paramByKeyIn(const ParamDesc* table, uint32_t count, const char* key) {
    if (table == nullptr || key == nullptr || count == 0) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].key != nullptr && std::strcmp(table[i].key, key) == 0) return &table[i];
    }
    return nullptr;
}

double paramToReal(const ParamDesc& desc, double v) {
    v = paramClamp(desc, v);
    switch (desc.kind) {
    case ParamKind::Log:
        return desc.realMin * std::pow(desc.realMax / desc.realMin, v);
    case ParamKind::Integer:
    case ParamKind::Enum:
        return roundHalfUp(v);
    case ParamKind::Plain:
    case ParamKind::Percent:
        break;
    }
    return v;
}

double realToParam(const ParamDesc& desc, double x) {
    if (desc.kind == ParamKind::Log) {
        if (x <= 0.0)
            x = 0.0;
        else
            x = std::log(x / desc.realMin) / std::log(desc.realMax / desc.realMin);
    }
    return paramClamp(desc, x);
}

bool paramValueToText(const ParamDesc& desc, double v, char* buf, size_t size) {
    if (buf == nullptr || size == 0) return false;
    v = paramClamp(desc, v);
    const char* unit = desc.unit != nullptr ? desc.unit : "";
    TextOut out(buf, size);
    switch (desc.kind) {
    case ParamKind::Percent:
        out.putFixed(v * 100.0, 1);
        out.put(" %");
        break;
    case ParamKind::Plain:
        // Judged on the number as shown: -59.9451 shows as "-59.95", which reads back as -inf.
        if (std::strcmp(unit, "dB") == 0 && dbIsMinusInfinity(v)) {
            out.put("-inf dB");
        } else {
            out.putFixed(v, 2);
            out.putChar(' ');
            out.put(unit);
        }
        break;
    case ParamKind::Integer:
        // A whole number written with no decimals reads exactly as "%lld" would.
        out.putFixed(roundHalfUp(v) + 0.0, 0);
        if (unit[0] != '\0') {
            out.putChar(' ');
            out.put(unit);
        }
        break;
    case ParamKind::Enum: {
        const double n = roundHalfUp(v);
        const double index = n < 0.0 ? 0.0 : n;
        if (desc.labels != nullptr && index < static_cast<double>(desc.labelCount))
            out.put(desc.labels[static_cast<uint32_t>(index)]);
        else
            out.putChar('?');
        break;
    }
    case ParamKind::Log:
        logToText(desc, unit, v, out);
        break;
    }
    return out.finish();
}

bool paramTextToValue(const ParamDesc& desc, const char* text, double* out) {
    if (text == nullptr || out == nullptr) return false;
    if (desc.kind == ParamKind::Enum) {
        for (uint32_t i = 0; desc.labels != nullptr && i < desc.labelCount; ++i) {
            if (desc.labels[i] != nullptr && equalsIgnoringAsciiCase(text, desc.labels[i])) {
                *out = paramClamp(desc, static_cast<double>(i));
                return true;
            }
        }
        // Only the entry's number besides its label: a leading number would turn a near miss
        // such as "1/4." into the entry at index 1.
        double index = 0.0;
        if (!readWholeNumber(text, &index)) return false;
        *out = paramClamp(desc, index);
        return true;
    }
    char* end = nullptr;
    double x = parseNumber(text, &end);
    // "nan" is a number to strtod but never a parameter value: refuse it like any other text
    // that holds no number.
    if (end == text || std::isnan(x)) return false;
    while (*end == ' ')
        ++end;
    const bool msUnit = desc.unit != nullptr && std::strcmp(desc.unit, "ms") == 0;
    if (*end == 'k' || *end == 'K' || (msUnit && (*end == 's' || *end == 'S'))) x *= 1000.0;
    switch (desc.kind) {
    case ParamKind::Percent:
        x *= 0.01;
        break;
    case ParamKind::Log:
        x = realToParam(desc, x);
        break;
    case ParamKind::Plain:
    case ParamKind::Integer:
    case ParamKind::Enum:
        break;
    }
    *out = paramClamp(desc, x);
    return true;
}

} // namespace plugincore
