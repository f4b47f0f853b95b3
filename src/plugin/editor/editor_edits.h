#pragma once

// The editor's parameter edits on their way: a value handed to the audio side at once and the
// gesture queued for the host, which the next process call (or a flush, for a host that is not
// processing) reports. Both of the editor's bridges edit parameters through it.
//
// Threads: the editor's thread only (the edit queue has a single producer).

#include <cstdint>

#include "params/param_store.h"
#include "plugin/host_services.h"

namespace mirzobaltek {

class EditorEdits {
public:
    EditorEdits(ParamStore& params, const HostServices& host) : params_(params), host_(host) {}

    // Queues one part of a gesture and nudges the host to collect it.
    void queue(std::uint32_t id, double value, EditKind kind) const;
    // A change the host must record: the value (clamped) handed over at once, then reported as
    // one whole gesture. Unknown ids are ignored.
    void gesture(std::uint32_t id, double value) const;

private:
    ParamStore& params_;
    const HostServices& host_;
};

} // namespace mirzobaltek
