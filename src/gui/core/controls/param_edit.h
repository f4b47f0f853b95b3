#pragma once

// Parameter edits as the editor's regions make them. Every edit reaches the plug-in as one
// gesture: begin, one or more values, end. Ids outside the window's table are never edited.

#include <cstdint>
#include <string>

#include "params/core/param_desc.h"

namespace plugincore {

class GuiDelegate;
struct WindowSpec;

// Begin, the value clamped to the parameter's range, end.
void setParamNow(GuiDelegate& delegate, const WindowSpec& spec, std::uint32_t id, double value);
void resetParam(GuiDelegate& delegate, const WindowSpec& spec, std::uint32_t id);

// One wheel notch: whole numbers step by one, the rest by 2 % of the range (0.5 % fine).
void nudgeParam(GuiDelegate& delegate, const WindowSpec& spec, std::uint32_t id, int direction,
                bool fine);

// The display text of a value; "--" when there is none.
std::string paramText(const ParamDesc& desc, double value);

// A vertical drag on a control: 200 units of travel sweep the whole range, 1000 with Shift.
class KnobDrag {
public:
    // Begins the gesture at pointer height y.
    void start(GuiDelegate& delegate, const ParamDesc& desc, double y);
    // Sends the value for pointer height y, unless it is the one sent last.
    void moveTo(double y, bool fine);
    // Ends the gesture; nothing when none is running.
    void end();

    bool active() const { return delegate_ != nullptr; }
    std::uint32_t param() const { return desc_ ? desc_->id : 0; }
    // The value sent last (the one read at the start before any was sent).
    double value() const { return lastSent_; }

private:
    GuiDelegate* delegate_ = nullptr;
    const ParamDesc* desc_ = nullptr;
    double startY_ = 0.0;
    double startValue_ = 0.0;
    double lastSent_ = 0.0;
};

} // namespace plugincore
