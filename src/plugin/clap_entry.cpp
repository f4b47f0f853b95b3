// The exported clap_entry record is defined here; the rest of the plug-in lives in the core.
#include "plugin/entry.h"

extern "C" const clap_plugin_entry_t clap_entry = {
    {1, 2, 10},
    mirzobaltek::mirzobaltekEntryInit,
    mirzobaltek::mirzobaltekEntryDeinit,
    mirzobaltek::mirzobaltekEntryGetFactory,
};
