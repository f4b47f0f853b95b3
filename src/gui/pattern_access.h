#pragma once

// The editor's access to the bank and the sequencer is the framework's interface.

#include "gui/core/sequencer/pattern_access.h"
#include "pattern/steps.h"

namespace mirzobaltek {

using plugincore::PatternAccess;

} // namespace mirzobaltek
