#pragma once

// The LV2 UI: the instance's own editor (the CLAP gui extension's X11 window), reached through
// instance-access, embedded into ui:parent and sized through ui:resize.
//
// The editor changes the instance directly, so the host learns of its changes from here: every
// parameter whose value the instance now holds differently from what the host's port holds is
// written with write_function, whatever changed it (a drag, RESET, a preset or an undo); the
// instance's gesture reports (ui_link.h) bracket drags with ui:touch. What the host changes
// itself reaches the instance through its ports in run, and is never written back: the UI judges
// what a port holds by what run last saw on it (or by its own write, until run sees something
// newer), so the editor follows the host through the instance, and port_event brings nothing
// the UI would not know already.
//
// The editor's clock: with ui:idleInterface the host's idle calls tick it, through the CLAP timer
// the instance registers (timer support is offered to it only then); without, the instance runs
// its own clock thread, and the UI's other work is done whenever the host calls port_event.
//
// Threads: everything on the host's UI thread.

#include <array>
#include <cstdint>

#include <lv2/ui/ui.h>

#include "lv2/lv2_plugin.h"
#include "lv2/x11_probe.h"

namespace mirzobaltek {

class Lv2Ui {
public:
    // Null, with a log line, without instance-access or when the editor cannot be opened.
    static Lv2Ui* create(LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features);
    ~Lv2Ui();
    Lv2Ui(const Lv2Ui&) = delete;
    Lv2Ui& operator=(const Lv2Ui&) = delete;

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                   const void* buffer);
    // 0 while the editor is open; 1 once the user closed a window the UI shows by itself.
    int idle();
    int show();
    int hide();
    // The host's size for the UI.
    int resize(int width, int height);

private:
    Lv2Ui(Lv2Plugin& dsp, LV2UI_Write_Function write, LV2UI_Controller controller,
          const LV2_Feature* const* features);
    bool open(unsigned long parent);
    // One round of the UI's work: timers, the instance's callback, reports, values, size.
    void pump();
    void takeReports();
    void writeChangedValues();
    std::uint32_t instanceBits(std::uint32_t id) const;
    bool differsFromHost(std::uint32_t id, std::uint32_t bits) const;
    // Writes the value to the host's port unless the host holds it already.
    void offer(std::uint32_t id, std::uint32_t bits);
    void touch(std::uint32_t id, bool grabbed);
    void releaseTouches();
    void takeResizeRequest();
    void followWindowSize();

    Lv2Plugin& dsp_;
    ClapGuest& guest_;
    const clap_plugin_t* plugin_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    const LV2UI_Resize* hostResize_ = nullptr;
    const LV2UI_Touch* hostTouch_ = nullptr;
    bool hostIdles_ = false;
    bool guiCreated_ = false;
    bool embedded_ = false;
    bool shown_ = false;

    X11Probe probe_;
    unsigned long window_ = 0; // the editor's X11 window, when found
    std::uint32_t followedWidth_ = 0;
    std::uint32_t followedHeight_ = 0;

    // Per port: the value last written, what run had seen when it was, whether run has seen
    // nothing since; a change without a report waiting for its second round.
    std::array<std::uint32_t, kLv2ControlPortCount> writtenBits_{};
    std::array<std::uint32_t, kLv2ControlPortCount> seenAtWrite_{};
    std::array<bool, kLv2ControlPortCount> inFlight_{};
    std::array<std::uint32_t, kLv2ControlPortCount> waitingBits_{};
    std::array<bool, kLv2ControlPortCount> waiting_{};
    std::array<bool, kLv2ControlPortCount> touched_{};
};

// The C callbacks of the UI descriptor.
namespace lv2uicallbacks {
LV2UI_Handle instantiate(const LV2UI_Descriptor* descriptor, const char* pluginUri,
                         const char* bundlePath, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features);
void cleanup(LV2UI_Handle ui);
void portEvent(LV2UI_Handle ui, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer);
const void* extensionData(const char* uri);
} // namespace lv2uicallbacks

} // namespace mirzobaltek
