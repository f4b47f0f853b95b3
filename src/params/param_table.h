#pragma once

// The instrument's parameter table, one record per id of param_ids.h at that id's position.

#include <cstdint>
#include <functional>

#include "params/core/param_desc.h"
#include "params/param_choices.h"
#include "params/param_ids.h"

namespace mirzobaltek {

extern const plugincore::ParamDesc kParams[kParamCount];

// kParams itself, for code that takes a table and a count.
const plugincore::ParamDesc* paramTable();

// The record with this id, or null when id >= kParamCount.
const plugincore::ParamDesc* paramById(uint32_t id);

// The record with this key (case-sensitive), or null.
const plugincore::ParamDesc* paramByKey(const char* key);

// A parameter's real value by id, as the caller sees the parameters: the values shown to the
// editor, or those the audio side has applied.
using RealValueOf = std::function<double(std::uint32_t id)>;

} // namespace mirzobaltek
