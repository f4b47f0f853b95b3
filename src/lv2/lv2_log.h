#pragma once

// Messages to the user through the host's log:log feature, or to standard error when the host
// offers none. Each message is one line, "MirzoBaltek: " and the text.
//
// Threads: anything but the audio thread (the host's log need not be real-time safe).

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

namespace mirzobaltek {

class Lv2Log {
public:
    enum class Level { Error, Warning, Note };

    Lv2Log() = default;
    // Takes the log and map features from a feature list, if they are there.
    explicit Lv2Log(const LV2_Feature* const* features);

    void write(Level level, const char* text) const;

private:
    const LV2_Log_Log* log_ = nullptr;
    LV2_URID error_ = 0;
    LV2_URID warning_ = 0;
    LV2_URID note_ = 0;
};

// The data of the feature with this URI in a host's null-terminated list, or null.
const void* lv2Feature(const LV2_Feature* const* features, const char* uri);
// Whether the list holds the feature at all (some features carry no data).
bool lv2HasFeature(const LV2_Feature* const* features, const char* uri);

} // namespace mirzobaltek
