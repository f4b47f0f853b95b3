#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin/plugin.h"

namespace mirzobaltek {

namespace {

using plugincore::ParamDesc;
using plugincore::ParamKind;

bool perPatternParam(uint32_t id) {
    return id == kParamChainMode || id == kParamChainRepeat;
}

// 0 wherever the control shows "-inf dB", so that the bottom of a level control is true silence
// and every level that shows a number sounds.
float dbToGain(double db) {
    return plugincore::dbIsMinusInfinity(db) ? 0.0f : static_cast<float>(std::pow(10.0, db * 0.05));
}

void pushEvent(const clap_output_events_t* out, const clap_event_header_t& ev) {
    out->try_push(out, &ev);
}

} // namespace

double MirzoBaltekPlugin::plainValue(uint32_t id) const {
    return id < kParamCount ? paramValues[id].load(std::memory_order_relaxed) : 0.0;
}

double MirzoBaltekPlugin::realValue(uint32_t id) const {
    if (id >= kParamCount) return 0.0;
    const ParamDesc& desc = kParams[id];
    const double v = paramValues[id].load(std::memory_order_relaxed) +
                     paramMods[id].load(std::memory_order_relaxed);
    return plugincore::paramToReal(desc, std::clamp(v, desc.minValue, desc.maxValue));
}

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
    // The per-pattern settings live in the bank; the host sees only their legacy global value.
    if (perPatternParam(index)) info->flags |= CLAP_PARAM_IS_HIDDEN;
    return true;
}

bool MirzoBaltekPlugin::paramsGetValue(clap_id id, double* out) const {
    if (id >= kParamCount || !out) return false;
    *out = paramValues[id].load(std::memory_order_relaxed);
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
    // Notes the events end (a mode change, a panic) are ended on this queue, or owed to the
    // next process call when there is none.
    outEvents = out;
    emitTime = 0;
    sendOwedNoteOffs();
    if (in && in->size && in->get) {
        const uint32_t n = in->size(in);
        for (uint32_t i = 0; i < n; ++i)
            handleEvent(in->get(in, i));
    }
    outEvents = nullptr;
    drainGuiEdits(out, 0);
}

void MirzoBaltekPlugin::pushGuiEdit(uint32_t id, double value, EditKind kind) {
    const uint32_t write = editWrite.load(std::memory_order_relaxed);
    if (write - editRead.load(std::memory_order_acquire) > kEditQueueSize - 1) return;
    editQueue[write % kEditQueueSize] = GuiEdit{id, value, kind};
    editWrite.store(write + 1, std::memory_order_release);
    requestFlush();
}

void MirzoBaltekPlugin::drainGuiEdits(const clap_output_events_t* out, uint32_t time) {
    const uint32_t end = editWrite.load(std::memory_order_acquire);
    uint32_t read = editRead.load(std::memory_order_relaxed);
    if (out && out->try_push) {
        for (; read != end; ++read) {
            const GuiEdit& edit = editQueue[read % kEditQueueSize];
            if (edit.kind == EditKind::SetValue) {
                clap_event_param_value_t ev{};
                ev.header = {sizeof(ev), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                ev.param_id = edit.id;
                ev.cookie = nullptr;
                ev.note_id = -1;
                ev.port_index = -1;
                ev.channel = -1;
                ev.key = -1;
                ev.value = edit.value;
                pushEvent(out, ev.header);
            } else {
                clap_event_param_gesture_t ev{};
                const uint16_t type = edit.kind == EditKind::BeginGesture
                                          ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                          : CLAP_EVENT_PARAM_GESTURE_END;
                ev.header = {sizeof(ev), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
                ev.param_id = edit.id;
                pushEvent(out, ev.header);
            }
        }
    }
    editRead.store(end, std::memory_order_release);
}

void MirzoBaltekPlugin::setChainFromLegacy() {
    const double mode = realValue(kParamChainMode);
    const int32_t chainModeValue =
        mode >= kChainStay && mode <= kChainRandom ? static_cast<int32_t>(mode) : kChainStay;
    const int32_t repeat =
        static_cast<int32_t>(std::clamp(realValue(kParamChainRepeat), 1.0, 256.0));
    for (int p = 0; p < kPatternCount; ++p) {
        seq.chainMode[p].store(chainModeValue, std::memory_order_relaxed);
        seq.chainRepeat[p].store(repeat, std::memory_order_relaxed);
    }
}

void MirzoBaltekPlugin::syncEngineParams() {
    auto f = [this](uint32_t id) { return static_cast<float>(realValue(id)); };
    auto i = [this](uint32_t id) { return static_cast<int32_t>(realValue(id)); };
    auto ms = [this](uint32_t id) { return static_cast<float>(realValue(id)) * 0.001f; };
    auto pct = [this](uint32_t id) { return static_cast<float>(realValue(id)) * 0.01f; };

    EngineParams e;
    e.waveform = static_cast<Waveform>(i(kParamWaveform));
    e.tuningCents = f(kParamTuning);
    e.cutoffHz = f(kParamCutoff);
    e.resonance = f(kParamResonance);
    e.envMod = f(kParamEnvMod);
    e.decaySec = ms(kParamDecay);
    e.tracking = f(kParamTracking);
    e.accent = f(kParamAccent);
    e.accentThreshold = f(kParamAccentThreshold);
    e.sweepTimeSec = ms(kParamAccentDecay);
    e.slideSec = ms(kParamSlideTime);
    e.drive = f(kParamDrive);
    e.toneHz = f(kParamTone);
    e.distType = static_cast<DriveModel>(i(kParamDistType));
    e.distBias = f(kParamDistBias);
    e.distMix = f(kParamDistMix);
    e.volumeGain = dbToGain(realValue(kParamVolume));
    e.envBiasOct = f(kParamEnvBias);
    e.envDepthOct = f(kParamEnvDepth);
    e.accSweepOct = f(kParamAccSweep);
    e.accBuild = f(kParamAccBuild);
    e.accGain = pct(kParamAccGain);
    e.accDecaySec = ms(kParamAccDecayTime);
    e.droopHz = f(kParamDroop);
    e.ladder = pct(kParamLadder);
    e.resRange = pct(kParamResRange);
    e.drift = f(kParamDrift);
    e.vibDepthCents = f(kParamVibDepth);
    e.vibRateHz = f(kParamVibRate);
    e.vibDelaySec = ms(kParamVibDelay);
    e.overdriveGain = dbToGain(realValue(kParamOverdrive));
    e.filterFm = f(kParamFilterFm);
    e.muffler = static_cast<Muffler>(i(kParamMuffler));
    e.softAttackSec = ms(kParamSoftAttack);
    e.ampDecaySec = ms(kParamAmpDecay);
    e.ampSustain = f(kParamAmpSustain);
    e.sweepSpeed = static_cast<SweepSpeed>(i(kParamSweepSpeed));
    e.accentHold = realValue(kParamAccentHold) != 0.0;
    engine.setParams(e);
}

// ---- the editor's side ----

double MirzoBaltekPlugin::guiParamValue(uint32_t id) {
    if (id == kParamChainMode)
        return seq.chainMode[seqShownPattern()].load(std::memory_order_relaxed);
    if (id == kParamChainRepeat)
        return seq.chainRepeat[seqShownPattern()].load(std::memory_order_relaxed);
    return plainValue(id);
}

void MirzoBaltekPlugin::guiBeginEdit(uint32_t id) {
    if (!perPatternParam(id) && paramById(id)) pushGuiEdit(id, 0.0, EditKind::BeginGesture);
}

void MirzoBaltekPlugin::guiEndEdit(uint32_t id) {
    if (!perPatternParam(id) && paramById(id)) pushGuiEdit(id, 0.0, EditKind::EndGesture);
}

void MirzoBaltekPlugin::guiSetParam(uint32_t id, double value) {
    const ParamDesc* desc = paramById(id);
    if (!desc) return;
    const double v = plugincore::paramClamp(*desc, value);
    if (perPatternParam(id)) {
        const auto setting = static_cast<int32_t>(plugincore::roundHalfUp(v));
        auto& slot = id == kParamChainMode ? seq.chainMode : seq.chainRepeat;
        slot[seqShownPattern()].store(setting, std::memory_order_relaxed);
        presetEdited.store(true);
        return;
    }
    paramValues[id].store(v);
    paramsDirty.store(true);
    presetEdited.store(true);
    pushGuiEdit(id, v, EditKind::SetValue);
}

} // namespace mirzobaltek
