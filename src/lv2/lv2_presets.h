#pragma once

// The built-in presets as the bundle carries them. Each is loaded into an instance through the
// module's entry and the CLAP preset-load extension, exactly as a CLAP host loads it, and read
// back: its control port values from the params extension, its state property from the state
// extension. The property is the state blob cut after the parameters, or after the bank when
// the preset has patterns, so that restoring it does what the CLAP preset load does: every
// parameter set, the chains taken from the chain parameters, the bank replaced only by a
// preset with patterns, the key map and the editor's view left alone.

#include <string>
#include <vector>

#include <clap/clap.h>

#include "lv2/turtle.h"

namespace mirzobaltek {

// False, with one line in error, when the instance cannot be made or a preset does not load.
bool lv2BuiltinPresets(const clap_plugin_entry_t& entry, std::vector<Lv2Preset>& presets,
                       std::string& error);

} // namespace mirzobaltek
