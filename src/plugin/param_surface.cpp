#include <cstdio>
#include <cstring>

#include "plugin/host_output.h"
#include "plugin/mirzobaltek_plugin.h"

namespace mirzobaltek {

namespace {

using plugincore::ParamDesc;
using plugincore::ParamKind;

} // namespace

uint32_t MirzoBaltekPlugin::paramsCount() const {
    return kParamCount;
}

bool MirzoBaltekPlugin::paramsGetInfo(uint32_t index, clap_param_info_t* info) const {
    if (index >= kParamCount || !info) return false;
    const ParamDesc& desc = kParams[index];
    std::memset(info, 0, sizeof(*info));
    info->id = desc.id;
    info->cookie = nullptr;
    std::snprintf(info->name, sizeof(info->name), "%s", desc.name);
    std::snprintf(info->module, sizeof(info->module), "%s", desc.group);
    info->min_value = desc.minValue;
    info->max_value = desc.maxValue;
    info->default_value = desc.defaultValue;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
    if (desc.kind == ParamKind::Integer) info->flags |= CLAP_PARAM_IS_STEPPED;
    if (desc.kind == ParamKind::Enum) info->flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    if (isPerPatternParam(index)) info->flags |= CLAP_PARAM_IS_HIDDEN;
    return true;
}

// The value as shown: an edit the editor made or a state the host loaded counts at once, even
// before the audio thread has applied it.
bool MirzoBaltekPlugin::paramsGetValue(clap_id id, double* out) const {
    if (id >= kParamCount || !out) return false;
    *out = params_.shownPlain(id);
    return true;
}

bool MirzoBaltekPlugin::paramsValueToText(clap_id id, double value, char* buf,
                                          uint32_t size) const {
    const ParamDesc* desc = paramById(id);
    return desc && plugincore::paramValueToText(*desc, value, buf, size);
}

bool MirzoBaltekPlugin::paramsTextToValue(clap_id id, const char* text, double* out) const {
    const ParamDesc* desc = paramById(id);
    return desc && plugincore::paramTextToValue(*desc, text, out);
}

void MirzoBaltekPlugin::paramsFlush(const clap_input_events_t* in,
                                    const clap_output_events_t* out) {
    // The audio side's own turn: what was handed over counts before the events that follow it.
    params_.acceptHandover();
    // Notes the events end (a mode change, a panic) are ended on this queue, or owed to the
    // next process call when there is none.
    HostOutput queue(out);
    player_.setOutput(queue.forPlayer());
    player_.setTime(0);
    player_.sendOwedNoteOffs();
    if (in && in->size && in->get) {
        const uint32_t n = in->size(in);
        for (uint32_t i = 0; i < n; ++i)
            handleEvent(in->get(in, i));
    }
    player_.setOutput(nullptr);
    drainEdits(out);
}

void MirzoBaltekPlugin::drainEdits(const clap_output_events_t* out) {
    HostOutput queue(out);
    params_.drainEdits([&queue](const GuiEdit& edit) { queue.edit(0, edit); });
}

} // namespace mirzobaltek
