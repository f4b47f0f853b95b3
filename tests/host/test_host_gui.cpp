// The test host's side of the editor: the gui and timer-support calls a DAW makes.

#include "host/test_host.h"

namespace mbtest {

// Looks up the plug-in's gui extension on every call rather than caching it. A null result makes
// each gui method below return false or do nothing, so a plug-in without an editor never fails a
// call.
const clap_plugin_gui_t* Instance::gui() const {
    return static_cast<const clap_plugin_gui_t*>(extension(CLAP_EXT_GUI));
}

// The && short-circuits, so create is reached only when the extension exists.
bool Instance::guiCreate(const char* api, bool floating) {
    const clap_plugin_gui_t* g = gui();
    return g && g->create(plugin, api, floating);
}

void Instance::guiDestroy() {
    if (const clap_plugin_gui_t* g = gui()) g->destroy(plugin);
}

bool Instance::guiSetScale(double scale) {
    const clap_plugin_gui_t* g = gui();
    return g && g->set_scale(plugin, scale);
}

bool Instance::guiGetSize(uint32_t* width, uint32_t* height) {
    const clap_plugin_gui_t* g = gui();
    return g && g->get_size(plugin, width, height);
}

bool Instance::guiCanResize() {
    const clap_plugin_gui_t* g = gui();
    return g && g->can_resize(plugin);
}

bool Instance::guiResizeHints(clap_gui_resize_hints_t* hints) {
    const clap_plugin_gui_t* g = gui();
    return g && g->get_resize_hints(plugin, hints);
}

bool Instance::guiAdjustSize(uint32_t* width, uint32_t* height) {
    const clap_plugin_gui_t* g = gui();
    return g && g->adjust_size(plugin, width, height);
}

bool Instance::guiSetSize(uint32_t width, uint32_t height) {
    const clap_plugin_gui_t* g = gui();
    return g && g->set_size(plugin, width, height);
}

namespace {

// Writes the id into the union's x11 member and stores only the api pointer, so the caller's
// string must stay valid for the call it is passed to.
clap_window_t windowOf(unsigned long id, const char* api) {
    clap_window_t w{};
    w.api = api;
    w.x11 = id;
    return w;
}

} // namespace

bool Instance::guiSetParent(unsigned long window, const char* api) {
    const clap_plugin_gui_t* g = gui();
    // The window is built before g is checked, and set_parent gets the address of this local,
    // which lives only for this call.
    const clap_window_t w = windowOf(window, api);
    return g && g->set_parent(plugin, &w);
}

bool Instance::guiSetTransient(unsigned long window, const char* api) {
    const clap_plugin_gui_t* g = gui();
    const clap_window_t w = windowOf(window, api);
    return g && g->set_transient(plugin, &w);
}

void Instance::guiSuggestTitle(const char* title) {
    if (const clap_plugin_gui_t* g = gui()) g->suggest_title(plugin, title);
}

bool Instance::guiShow() {
    const clap_plugin_gui_t* g = gui();
    return g && g->show(plugin);
}

bool Instance::guiHide() {
    const clap_plugin_gui_t* g = gui();
    return g && g->hide(plugin);
}

// Asks for the timer-support extension on each tick and forwards the id unchanged, dropping the
// tick if the plug-in offers no such extension.
void Instance::onTimer(clap_id id) {
    const auto* timers =
        static_cast<const clap_plugin_timer_support_t*>(extension(CLAP_EXT_TIMER_SUPPORT));
    if (timers) timers->on_timer(plugin, id);
}

} // namespace mbtest
