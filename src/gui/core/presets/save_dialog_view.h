#pragma once

// The save dialog: a small modal box over the whole window in which the user types the name a
// preset is saved under ("Folder/Name" saves into a folder). It holds the keyboard while open;
// without the keyboard it still saves under the name it suggested, and says so. While it is open
// it takes every press and all pointer motion.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/core/window/view.h"

namespace plugincore {

class PresetList;

class SaveDialogView final : public View {
public:
    SaveDialogView(WindowContext& ctx, std::shared_ptr<PresetList> presets);

    void open();
    void close();
    bool isOpen() const { return open_; }
    const std::string& name() const { return name_; }
    const std::string& message() const { return message_; }
    bool error() const { return error_; }

    void paint(cairo_t* cr) override;
    PressResult press(const Press& p) override;
    bool hover(double x, double y) override;
    bool key(const Key& k) override;
    void dismiss(Dismiss why) override;
    void layoutChanged() override { lines_.clear(); }

    // Longest name that can be typed.
    static constexpr std::size_t kMaxName = 48;
    static constexpr double kWidth = 420.0;
    static constexpr double kTop = 196.0;
    static constexpr double kHeight = 156.0;

    // The message line broken to fit the dialog: the first line spans the name field's width,
    // the lines after it only the room left of CANCEL, beside the buttons. A line too long even
    // so ends in an ellipsis.
    static std::vector<std::string> messageLines(cairo_t* cr, std::string_view text);
    static const std::vector<double>& messageLineWidths();

private:
    Rect dialog() const;
    Rect cancelButton() const;
    Rect saveButton() const;
    void commit();
    void keyboardUnreachable();

    std::shared_ptr<PresetList> presets_;
    bool open_ = false;
    bool saving_ = false; // a save is on its way; a second Enter meanwhile does nothing
    std::string name_;
    std::string message_;
    bool error_ = false;
    // The message as last broken into lines.
    std::string wrapped_;
    std::vector<std::string> lines_;
};

} // namespace plugincore
