#pragma once

// The services the instance asks of its host, each checking that the host and the extension it
// needs exist (a missing one makes the call do nothing).
//
// Threads: any. The host decides which of its functions may be called from where: request_flush,
// request_process, request_callback, log and the resize request from any thread; rescan, the
// timers and the preset-load reports on its main thread (the preset controller parks those made
// elsewhere); tail changed on its audio thread, which is why its extension is looked up once at
// activation.

#include <cstdint>

#include <clap/clap.h>

namespace mirzobaltek {

class HostServices {
public:
    explicit HostServices(const clap_host_t* host) : host_(host) {}

    bool present() const { return host_ != nullptr; }
    const void* extension(const char* id) const;

    void requestFlush() const;
    void requestProcess() const;
    void requestCallback() const;
    void log(std::int32_t severity, const char* message) const;

    // The editor's thread: the host's gui extension is thread-safe.
    void requestResize(unsigned width, unsigned height) const;

    // Main thread.
    void rescanValues() const;
    // A periodic timer of the host's timer support; false (id untouched) without timer support
    // or when the host refuses one.
    bool registerTimer(std::uint32_t periodMs, clap_id* id) const;
    void unregisterTimer(clap_id id) const;
    void presetLoaded(std::uint32_t kind, const char* location, const char* loadKey) const;
    void presetError(std::uint32_t kind, const char* location, const char* loadKey,
                     const char* message) const;
    // Activation (main thread): looks up the tail extension for the audio thread.
    void findTail();

    // Audio thread.
    void tailChanged() const;

private:
    const clap_host_preset_load_t* presetLoad() const;

    const clap_host_t* host_;
    const clap_host_tail_t* tail_ = nullptr;
};

} // namespace mirzobaltek
