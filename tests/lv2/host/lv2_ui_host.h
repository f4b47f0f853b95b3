#pragma once

// The LV2 host's side of the plug-in's UI: instantiated from the binary's lv2ui_descriptor with
// the features hosts pass (ui:parent, instance-access, ui:resize, ui:touch, ui:idleInterface,
// log), each of which can be left out, and a record of everything the UI asked of the host, in
// order: "touch <port> <1|0>", "write <port> <value>", "resize <width> <height>".

#include <cstdint>
#include <string>
#include <vector>

#include <lv2/ui/ui.h>

#include "lv2/host/lv2_host.h"

namespace lv2test {

class UiHost {
public:
    struct Offer {
        bool parent = true;
        bool resize = true;
        bool touch = true;
        bool idle = true;
        bool instanceAccess = true;
    };

    UiHost(const Binary& binary, Features& features, Plugin& plugin, unsigned long parent,
           Offer offer);
    ~UiHost();
    UiHost(const UiHost&) = delete;
    UiHost& operator=(const UiHost&) = delete;

    bool ok() const { return handle_ != nullptr; }
    unsigned long widget() const { return widget_; }

    // The host's idle call, and its port_event for a control port.
    int idle();
    // The UI's show interface.
    int show();
    int hide();
    void portEvent(std::uint32_t port, float value);
    const void* extension(const char* uri) const;

    std::vector<std::string> actions;
    // The control port values the UI wrote, by port; the host puts them on its ports.
    std::vector<std::pair<std::uint32_t, float>> writes;

private:
    static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                      std::uint32_t format, const void* buffer);
    static int resize(LV2UI_Feature_Handle handle, int width, int height);
    static void touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed);

    const LV2UI_Descriptor* desc_;
    LV2UI_Handle handle_ = nullptr;
    unsigned long widget_ = 0;
    LV2UI_Resize resize_{};
    LV2UI_Touch touch_{};
    std::vector<LV2_Feature> owned_;
    std::vector<const LV2_Feature*> list_;
};

} // namespace lv2test
