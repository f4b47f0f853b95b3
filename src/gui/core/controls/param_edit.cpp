/*
 * Turns editor actions into parameter edits through the delegate. Set, reset and wheel nudges each
 * send one begin, set, end gesture. KnobDrag keeps one gesture open from start through moveTo
 * calls until end. Values pass through paramClamp.
 */
#include "gui/core/controls/param_edit.h"

#include <cmath>

#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

bool wholeNumbers(const ParamDesc& desc) {
    return desc.kind == ParamKind::Integer || desc.kind == ParamKind::Enum;
}

} // namespace

void setParamNow(GuiDelegate& delegate, const WindowSpec& spec, std::uint32_t id, double value) {
    const ParamDesc* desc = specParam(spec, id);
    if (desc == nullptr) return;
    delegate.guiBeginEdit(id);
    delegate.guiSetParam(id, paramClamp(*desc, value));
    delegate.guiEndEdit(id);
}

void resetParam(GuiDelegate& delegate, const WindowSpec& spec, std::uint32_t id) {
    if (const ParamDesc* desc = specParam(spec, id))
        setParamNow(delegate, spec, id, desc->defaultValue);
}

void nudgeParam(GuiDelegate& delegate, const WindowSpec& spec, std::uint32_t id, int direction,
                bool fine) {
    const ParamDesc* desc = specParam(spec, id);
    if (desc == nullptr) return;
    const double current = delegate.guiParamValue(id);
    double value;
    // For a 0 to 10 range, a notch adds 0.2, or 0.05 when fine; whole-number kinds round the
    // current value first, so 2.6 nudged up gives 4.
    if (wholeNumbers(*desc))
        value = std::round(current) + direction;
    else
        value = current + direction * (desc->maxValue - desc->minValue) * (fine ? 0.005 : 0.02);
    setParamNow(delegate, spec, id, value);
}

std::string paramText(const ParamDesc& desc, double value) {
    char buf[128];
    if (!paramValueToText(desc, value, buf, sizeof(buf))) return "--";
    return buf;
}

void KnobDrag::start(GuiDelegate& delegate, const ParamDesc& desc, double y) {
    // Closes any gesture still open first, so its guiBeginEdit is always matched by an end.
    end();
    delegate_ = &delegate;
    desc_ = &desc;
    startY_ = y;
    startValue_ = delegate.guiParamValue(desc.id);
    lastSent_ = startValue_;
    delegate.guiBeginEdit(desc.id);
}

void KnobDrag::moveTo(double y, bool fine) {
    if (!active()) return;
    const double span = desc_->maxValue - desc_->minValue;
    // Height is measured from the start, not the last move: 100 units upward over a 0 to 1 range
    // give start plus 0.5, or 0.1 fine.
    double value = startValue_ + (startY_ - y) * span / 200.0 * (fine ? 0.2 : 1.0);
    if (wholeNumbers(*desc_)) value = std::round(value);
    value = paramClamp(*desc_, value);
    // Skips unchanged values, such as moves within one rounded integer step.
    if (value == lastSent_) return;
    lastSent_ = value;
    delegate_->guiSetParam(desc_->id, value);
}

void KnobDrag::end() {
    if (!active()) return;
    delegate_->guiEndEdit(desc_->id);
    delegate_ = nullptr;
    desc_ = nullptr;
}

} // namespace plugincore
