/*
 * Wraps the host record so that each request looks up its extension on every call and does nothing
 * when the host, the extension or the function pointer is missing. The tail extension is the
 * exception: findTail caches its pointer so tailChanged needs no lookup on the audio thread. Until
 * findTail has run, tailChanged does nothing.
 */
#include "plugin/host_services.h"

namespace mirzobaltek {

const void* HostServices::extension(const char* id) const {
    // A host without get_extension counts as offering no extensions, so every caller needs only
    // one null check.
    if (!host_ || !host_->get_extension) return nullptr;
    return host_->get_extension(host_, id);
}

void HostServices::requestFlush() const {
    const auto* params = static_cast<const clap_host_params_t*>(extension(CLAP_EXT_PARAMS));
    if (params && params->request_flush) params->request_flush(host_);
}

void HostServices::requestProcess() const {
    if (host_ && host_->request_process) host_->request_process(host_);
}

void HostServices::requestCallback() const {
    if (host_ && host_->request_callback) host_->request_callback(host_);
}

void HostServices::log(std::int32_t severity, const char* message) const {
    const auto* ext = static_cast<const clap_host_log_t*>(extension(CLAP_EXT_LOG));
    if (ext && ext->log) ext->log(host_, severity, message);
}

void HostServices::rescanValues() const {
    const auto* params = static_cast<const clap_host_params_t*>(extension(CLAP_EXT_PARAMS));
    if (params && params->rescan)
        params->rescan(host_, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
}

void HostServices::requestResize(unsigned width, unsigned height) const {
    const auto* gui = static_cast<const clap_host_gui_t*>(extension(CLAP_EXT_GUI));
    if (!gui) return;
    // resize_hints_changed is sent before request_resize; each call is made only when the host
    // provides that function.
    if (gui->resize_hints_changed) gui->resize_hints_changed(host_);
    if (gui->request_resize) gui->request_resize(host_, width, height);
}

bool HostServices::registerTimer(std::uint32_t periodMs, clap_id* id) const {
    const auto* timers =
        static_cast<const clap_host_timer_support_t*>(extension(CLAP_EXT_TIMER_SUPPORT));
    // A refused timer and missing timer support both give false; id is written only by the host's
    // own call.
    return timers && timers->register_timer && timers->register_timer(host_, periodMs, id);
}

void HostServices::unregisterTimer(clap_id id) const {
    const auto* timers =
        static_cast<const clap_host_timer_support_t*>(extension(CLAP_EXT_TIMER_SUPPORT));
    if (timers && timers->unregister_timer) timers->unregister_timer(host_, id);
}

const clap_host_preset_load_t* HostServices::presetLoad() const {
    const void* ext = extension(CLAP_EXT_PRESET_LOAD);
    // The current id is tried first, then the compatibility id; either result is read as the same
    // record type.
    if (ext == nullptr) ext = extension(CLAP_EXT_PRESET_LOAD_COMPAT);
    return static_cast<const clap_host_preset_load_t*>(ext);
}

void HostServices::presetLoaded(std::uint32_t kind, const char* location,
                                const char* loadKey) const {
    if (const clap_host_preset_load_t* ext = presetLoad(); ext && ext->loaded)
        ext->loaded(host_, kind, location, loadKey);
}

void HostServices::presetError(std::uint32_t kind, const char* location, const char* loadKey,
                               const char* message) const {
    if (const clap_host_preset_load_t* ext = presetLoad(); ext && ext->on_error)
        ext->on_error(host_, kind, location, loadKey, 0, message);
}

void HostServices::findTail() {
    tail_ = static_cast<const clap_host_tail_t*>(extension(CLAP_EXT_TAIL));
    // An extension without a changed function is dropped, so tailChanged need test only the
    // pointer.
    if (tail_ && !tail_->changed) tail_ = nullptr;
}

void HostServices::tailChanged() const {
    if (tail_) tail_->changed(host_);
}

} // namespace mirzobaltek
