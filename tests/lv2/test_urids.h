#pragma once

// URIDs for the unit tests of the lv2 subsystem: a map as small as a host's, and the edition's
// own URID set mapped through it.

#include <map>
#include <string>

#include <lv2/urid/urid.h>

#include "lv2/lv2_uris.h"

namespace lv2unit {

class Urids {
public:
    Urids() { uris = mirzobaltek::Lv2Uris::map(&map); }
    LV2_URID id(const char* uri) { return map.map(map.handle, uri); }

    std::map<std::string, LV2_URID> table;
    LV2_URID_Map map{
        this, [](LV2_URID_Map_Handle h, const char* uri) {
            auto& known = static_cast<Urids*>(h)->table;
            return known.emplace(uri, static_cast<LV2_URID>(known.size() + 1)).first->second;
        }};
    mirzobaltek::Lv2Uris uris;
};

} // namespace lv2unit
