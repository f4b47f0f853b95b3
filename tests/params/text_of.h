#pragma once

#include <string>

#include "params/core/param_desc.h"

namespace paramtest {

// The display text of v, failing the running test when the conversion reports a failure.
std::string textOf(const plugincore::ParamDesc& d, double v);

} // namespace paramtest
