// The state a host hands back to the LV2 edition: any bytes under the instrument's state key,
// typed as an atom:Chunk or as something else, restored through the LV2 state interface of an
// instance made the way the binary makes one (the LV2 descriptor's callbacks over the module's
// own entry functions), with features as a host passes them.
//
// Input: one byte choosing the property's type (even: atom:Chunk, odd: atom:String), then the
// property's bytes.
//
// Invariants: a refused state changes nothing (the state saved before and after is the same);
// after a restore, the state saved reads into a fresh instance and saves from there byte for
// byte the same, and the instance then runs with finite output within [-1, 1].

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/lv2_ids.h"
#include "lv2/lv2_plugin.h"
#include "lv2/port_layout.h"
#include "plugin/entry.h"
#include "support/checks.h"

namespace {

constexpr std::uint32_t kBlock = 256;

const clap_plugin_entry_t kEntry = {{1, 2, 10},
                                    mirzobaltek::mirzobaltekEntryInit,
                                    mirzobaltek::mirzobaltekEntryDeinit,
                                    mirzobaltek::mirzobaltekEntryGetFactory};

struct Urids {
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) {
                         auto* self = static_cast<Urids*>(h);
                         const auto it = self->ids.find(uri);
                         if (it != self->ids.end()) return it->second;
                         const auto id = static_cast<LV2_URID>(self->ids.size() + 1);
                         self->ids.emplace(uri, id);
                         return id;
                     }};
};

// The refusals are logged; the fuzzer keeps quiet about them.
int quietLog(LV2_Log_Handle, LV2_URID, const char*, ...) {
    return 0;
}
int quietVlog(LV2_Log_Handle, LV2_URID, const char*, va_list) {
    return 0;
}

using Property = std::pair<LV2_URID, std::vector<std::uint8_t>>; // type, bytes

struct Instance {
    Urids urids;
    LV2_Log_Log log{nullptr, quietLog, quietVlog};
    LV2_Feature mapFeature{LV2_URID__map, &urids.map};
    LV2_Feature logFeature{LV2_LOG__log, &log};
    const LV2_Feature* features[3] = {&mapFeature, &logFeature, nullptr};
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::vector<float> controls = std::vector<float>(mirzobaltek::kParamCount);
    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
    LV2_URID key = 0;

    Instance() {
        handle = mirzobaltek::lv2callbacks::instantiate(kEntry, 48000.0, "", features);
        mbfuzz::require(handle != nullptr, "no instance");
        state = static_cast<const LV2_State_Interface*>(
            mirzobaltek::lv2callbacks::extensionData(LV2_STATE__interface));
        mbfuzz::require(state != nullptr, "no state interface");
        key = urids.map.map(urids.map.handle, mirzobaltek::kLv2StateKey);
        for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id) {
            controls[id] = mirzobaltek::portValue(mirzobaltek::kParams[id],
                                                  mirzobaltek::kParams[id].defaultValue);
            mirzobaltek::lv2callbacks::connectPort(handle, id, &controls[id]);
        }
        mirzobaltek::lv2callbacks::connectPort(handle, mirzobaltek::kLv2PortOutLeft, left.data());
        mirzobaltek::lv2callbacks::connectPort(handle, mirzobaltek::kLv2PortOutRight, right.data());
        mirzobaltek::lv2callbacks::activate(handle);
    }
    ~Instance() { mirzobaltek::lv2callbacks::cleanup(handle); }

    std::vector<std::uint8_t> save() {
        std::vector<std::uint8_t> bytes;
        const auto store = [](LV2_State_Handle h, std::uint32_t, const void* value,
                              std::size_t size, std::uint32_t, std::uint32_t) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(h);
            const auto* b = static_cast<const std::uint8_t*>(value);
            out->assign(b, b + size);
            return LV2_STATE_SUCCESS;
        };
        mbfuzz::require(state->save(handle, store, &bytes, 0, features) == LV2_STATE_SUCCESS,
                        "saving the state failed");
        return bytes;
    }

    bool restore(const Property& property) {
        struct Source {
            LV2_URID key;
            const Property* property;
        } source{key, &property};
        const auto retrieve = [](LV2_State_Handle h, std::uint32_t k, std::size_t* size,
                                 std::uint32_t* type, std::uint32_t* flags) -> const void* {
            const auto* s = static_cast<const Source*>(h);
            if (k != s->key) return nullptr;
            static const std::uint8_t kNothing = 0;
            *size = s->property->second.size();
            *type = s->property->first;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return s->property->second.empty() ? &kNothing : s->property->second.data();
        };
        return state->restore(handle, retrieve, &source, 0, features) == LV2_STATE_SUCCESS;
    }

    void play() {
        for (int block = 0; block < 4; ++block) {
            mirzobaltek::lv2callbacks::run(handle, kBlock);
            for (std::uint32_t i = 0; i < kBlock; ++i) {
                mbfuzz::require(std::isfinite(left[i]) && std::isfinite(right[i]),
                                "a restored state plays NaN or infinity");
                mbfuzz::require(std::fabs(left[i]) <= 1.0f && std::fabs(right[i]) <= 1.0f,
                                "a restored state plays beyond full scale");
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Instance restored;
    static Instance fresh;
    if (size < 1) return 0;
    const LV2_URID type = restored.urids.map.map(
        restored.urids.map.handle, data[0] % 2 == 0 ? LV2_ATOM__Chunk : LV2_ATOM__String);
    const Property property{type, std::vector<std::uint8_t>(data + 1, data + size)};
    const std::vector<std::uint8_t> before = restored.save();
    if (!restored.restore(property)) {
        mbfuzz::require(restored.save() == before, "a refused state changed the instance");
        return 0;
    }
    const std::vector<std::uint8_t> saved = restored.save();
    const LV2_URID chunk = fresh.urids.map.map(fresh.urids.map.handle, LV2_ATOM__Chunk);
    mbfuzz::require(fresh.restore({chunk, saved}), "a saved state does not restore");
    mbfuzz::require(fresh.save() == saved, "a saved state restored and saved again differs");
    restored.play();
    return 0;
}
