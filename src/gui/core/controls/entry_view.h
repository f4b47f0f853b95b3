#pragma once

// The value entry: a text field over a control's value box in which a value is typed. It holds
// the keyboard while open; Return commits through the parameter's text conversion, a failed
// commit marks the field red and keeps it open for correction.

#include <cstdint>
#include <string>

#include "gui/core/window/view.h"

namespace plugincore {

class EntryView final : public View {
public:
    using View::View;

    // Opens the entry for param over box; nothing for menu parameters or ids outside the table.
    void open(std::uint32_t param, const Rect& box);
    void close();
    bool isOpen() const { return param_ >= 0; }
    int param() const { return param_; }
    const Rect& box() const { return box_; }
    bool error() const { return error_; }
    const std::string& text() const { return text_; }

    void paint(cairo_t* cr) override;
    PressResult press(const Press& p) override;
    bool key(const Key& k) override;
    void dismiss(Dismiss why) override;

    static constexpr std::size_t kMaxText = 24;

private:
    void commit();

    int param_ = -1;
    Rect box_;
    std::string text_;
    bool error_ = false;
    bool selected_ = false;
};

} // namespace plugincore
