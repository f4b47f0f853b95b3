// The state blob a host hands back from a project: any bytes loaded through the instance's
// clap_plugin_state, the way a host does it, into an instance made by the plug-in factory. This
// target parses and round-trips; fuzz_plugin_state_play plays what loads.
//
// Input: see support/state_instance.h.
//
// Invariants: a refused blob changes nothing (the state saved before and after is the same);
// after a load every parameter's plain value is in range and not NaN, and the state saved reads
// into a fresh instance and saves from there byte for byte the same.

#include <cstdint>
#include <vector>

#include "support/checks.h"
#include "support/state_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mbfuzz::StateInstance loaded;
    static const mbfuzz::StateInstance fresh;
    // What `loaded` holds: only a successful load changes it.
    static std::vector<std::uint8_t> holding = loaded.save();
    mbfuzz::StateInput in;
    if (!mbfuzz::splitStateInput(data, size, in)) return 0;
    if (!loaded.load(in)) {
        mbfuzz::require(loaded.save() == holding, "a refused state changed the instance");
        return 0;
    }
    loaded.requireParamsInRange();
    const std::vector<std::uint8_t> saved = loaded.save();
    mbfuzz::require(fresh.load({saved.data(), saved.size(), UINT64_MAX}),
                    "a saved state does not load");
    mbfuzz::require(fresh.save() == saved, "a saved state loaded and saved again differs");
    holding = saved;
    return 0;
}
