// The LV2 binary's exported descriptors; everything behind them lives in the core. The binary
// holds the module's own clap_entry (src/plugin/clap_entry.cpp), through which each LV2
// instance creates the instrument it wraps, and exports nothing but these two functions.

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "lv2/lv2_ids.h"
#include "lv2/lv2_plugin.h"
#include "lv2/lv2_ui.h"

namespace {

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    return mirzobaltek::lv2callbacks::instantiate(clap_entry, sampleRate, bundlePath, features);
}

const LV2_Descriptor kDescriptor = {
    mirzobaltek::kLv2PluginUri,
    instantiate,
    mirzobaltek::lv2callbacks::connectPort,
    mirzobaltek::lv2callbacks::activate,
    mirzobaltek::lv2callbacks::run,
    mirzobaltek::lv2callbacks::deactivate,
    mirzobaltek::lv2callbacks::cleanup,
    mirzobaltek::lv2callbacks::extensionData,
};

const LV2UI_Descriptor kUiDescriptor = {
    mirzobaltek::kLv2UiUri,
    mirzobaltek::lv2uicallbacks::instantiate,
    mirzobaltek::lv2uicallbacks::cleanup,
    mirzobaltek::lv2uicallbacks::portEvent,
    mirzobaltek::lv2uicallbacks::extensionData,
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kUiDescriptor : nullptr;
}
