/*
 * Finds entries in a host's null-terminated feature list and wraps the log feature. The
 * constructor maps the three level URIs once, and write tags each line with the mapped type of its
 * level, or prints to standard error when the host gave no usable log.
 */
#include "lv2/lv2_log.h"

#include <cstdio>
#include <cstring>

namespace mirzobaltek {

namespace {

const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri) {
    if (features == nullptr) return nullptr;
    // The first entry with this URI wins; entries with a null URI are passed over.
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f) {
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) return *f;
    }
    return nullptr;
}

} // namespace

const void* lv2Feature(const LV2_Feature* const* features, const char* uri) {
    const LV2_Feature* f = findFeature(features, uri);
    return f ? f->data : nullptr;
}

bool lv2HasFeature(const LV2_Feature* const* features, const char* uri) {
    return findFeature(features, uri) != nullptr;
}

Lv2Log::Lv2Log(const LV2_Feature* const* features) {
    const auto* log = static_cast<const LV2_Log_Log*>(lv2Feature(features, LV2_LOG__log));
    const auto* map = static_cast<const LV2_URID_Map*>(lv2Feature(features, LV2_URID__map));
    // Both features are needed, since printf takes a mapped URID as the message type. Without
    // either, log_ stays null and write uses standard error.
    if (log == nullptr || log->printf == nullptr || map == nullptr || map->map == nullptr) return;
    log_ = log;
    error_ = map->map(map->handle, LV2_LOG__Error);
    warning_ = map->map(map->handle, LV2_LOG__Warning);
    note_ = map->map(map->handle, LV2_LOG__Note);
}

void Lv2Log::write(Level level, const char* text) const {
    if (text == nullptr) return;
    if (log_ == nullptr) {
        std::fprintf(stderr, "MirzoBaltek: %s\n", text);
        return;
    }
    const LV2_URID type =
        level == Level::Error ? error_ : (level == Level::Warning ? warning_ : note_);
    log_->printf(log_->handle, type, "MirzoBaltek: %s\n", text);
}

} // namespace mirzobaltek
