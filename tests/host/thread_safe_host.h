#pragma once

// A CLAP host that counts each callback in an atomic of its own, so that it orders the calls of
// a plug-in's threads as little as possible: the race detector then judges the plug-in's own
// synchronisation, and a part may call it from any thread. (The test host of test_host.h
// records under one lock, which would order every host call of one thread before the next call
// of another and could hide a race.) It offers params, log and preset-load.

#include <atomic>
#include <cstdint>
#include <cstring>

#include <clap/clap.h>

namespace mbtest {

struct ThreadSafeHost {
    clap_host_t record{};
    std::atomic<long> flushRequests{0};
    std::atomic<long> processRequests{0};
    std::atomic<long> callbackRequests{0};
    std::atomic<long> rescans{0};
    std::atomic<long> logs{0};
    std::atomic<long> presetsLoaded{0};
    std::atomic<long> presetErrors{0};

    ThreadSafeHost() {
        record.clap_version = {1, 2, 10};
        record.host_data = this;
        record.name = "tests";
        record.vendor = "tests";
        record.url = "";
        record.version = "1";
        record.get_extension = extension;
        record.request_restart = [](const clap_host_t*) {};
        record.request_process = [](const clap_host_t* h) { ++from(h).processRequests; };
        record.request_callback = [](const clap_host_t* h) { ++from(h).callbackRequests; };
    }
    ThreadSafeHost(const ThreadSafeHost&) = delete;
    ThreadSafeHost& operator=(const ThreadSafeHost&) = delete;

    const clap_host_t* clap() const { return &record; }

    static ThreadSafeHost& from(const clap_host_t* h) {
        return *static_cast<ThreadSafeHost*>(h->host_data);
    }

    static const void* extension(const clap_host_t*, const char* id) {
        static const clap_host_params_t params = {
            [](const clap_host_t* h, clap_param_rescan_flags) { ++from(h).rescans; },
            [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
            [](const clap_host_t* h) { ++from(h).flushRequests; }};
        static const clap_host_log_t log = {
            [](const clap_host_t* h, clap_log_severity, const char*) { ++from(h).logs; }};
        static const clap_host_preset_load_t presetLoad = {
            [](const clap_host_t* h, uint32_t, const char*, const char*, int32_t, const char*) {
                ++from(h).presetErrors;
            },
            [](const clap_host_t* h, uint32_t, const char*, const char*) {
                ++from(h).presetsLoaded;
            }};
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params;
        if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &log;
        if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0) return &presetLoad;
        return nullptr;
    }
};

} // namespace mbtest
