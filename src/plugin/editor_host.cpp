#include "plugin/plugin.h"

namespace mirzobaltek {

// Feedback and requests of the editor. All of these run on the editor's thread and only touch
// atomics or call host functions that CLAP makes callable from any thread.

void MirzoBaltekPlugin::guiOutputPeaks(float& left, float& right) {
    left = meterLeft.load(std::memory_order_relaxed);
    right = meterRight.load(std::memory_order_relaxed);
}

uint32_t MirzoBaltekPlugin::guiVoiceCount() {
    return voiceCount.load(std::memory_order_relaxed);
}

uint32_t MirzoBaltekPlugin::guiVoiceLimit() {
    return 1;
}

uint32_t MirzoBaltekPlugin::guiEventCounter() {
    return eventCounter.load(std::memory_order_relaxed);
}

// The next process call plays the audition shot; a sleeping plug-in is woken for it.
void MirzoBaltekPlugin::guiVersionClicked() {
    shotRequests.fetch_add(1);
    if (host && host->request_process) host->request_process(host);
}

// Key releases will no longer reach the host, so the held keys would stick.
void MirzoBaltekPlugin::guiKeyboardTaken() {
    seq.clearHeldRequest.store(true);
}

void MirzoBaltekPlugin::windowRequestResize(unsigned width, unsigned height) {
    const auto* gui = static_cast<const clap_host_gui_t*>(hostExtension(CLAP_EXT_GUI));
    if (!gui) return;
    if (gui->resize_hints_changed) gui->resize_hints_changed(host);
    if (gui->request_resize) gui->request_resize(host, width, height);
}

bool MirzoBaltekPlugin::windowAdvancedOpen() {
    return advancedOpen;
}

void MirzoBaltekPlugin::windowSetAdvancedOpen(bool open) {
    advancedOpen = open;
}

} // namespace mirzobaltek
