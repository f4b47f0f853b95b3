#pragma once

#include <string>

#include "params/core/params.h"

namespace paramtest {

// The display text of v, failing the running test when the conversion reports a failure.
std::string textOf(const plugincore::ParamDesc& d, double v);

} // namespace paramtest
