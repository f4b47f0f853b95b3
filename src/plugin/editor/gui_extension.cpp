/*
 * Fills the CLAP gui and timer-support tables for the instance. Each callback turns the plug-in
 * handle into its EditorHost and forwards the call. When the handle yields no instance, it returns
 * false or does nothing. Only create and onTimer catch exceptions, since they build or tick the
 * window; the rest forward plain queries and setters.
 */
#include "plugin/editor/gui_extension.h"

#include "plugin/editor/editor_host.h"
#include "plugin/mirzobaltek_plugin.h"

namespace mirzobaltek {

namespace {

// The callbacks find the instance's editor and forward. Making the window and a tick may throw
// (allocation); that ends here as a failed call.

EditorHost* editorOf(const clap_plugin_t* plugin) {
    MirzoBaltekPlugin* p = MirzoBaltekPlugin::fromClap(plugin);
    // A null from fromClap is passed on, so every callback below checks for it before forwarding.
    return p ? &p->editorHost() : nullptr;
}

bool isApiSupported(const clap_plugin_t*, const char* api, bool isFloating) {
    return EditorHost::apiSupported(api, isFloating);
}

bool getPreferredApi(const clap_plugin_t*, const char** api, bool* isFloating) {
    // Null out-pointers fail instead of being written. The answer matches the one pair
    // apiSupported accepts: X11, not floating.
    if (api == nullptr || isFloating == nullptr) return false;
    *api = CLAP_WINDOW_API_X11;
    *isFloating = false;
    return true;
}

bool create(const clap_plugin_t* plugin, const char* api, bool isFloating) {
    EditorHost* e = editorOf(plugin);
    if (e == nullptr) return false;
    try {
        // The catch keeps an exception from crossing into the host's C code. The window is still
        // held only by a local unique_ptr until create succeeds, so a throw leaves no window
        // behind.
        return e->create(api, isFloating);
    } catch (...) {
        return false;
    }
}

void destroy(const clap_plugin_t* plugin) {
    if (EditorHost* e = editorOf(plugin)) e->destroy();
}

bool setScale(const clap_plugin_t* plugin, double scale) {
    EditorHost* e = editorOf(plugin);
    return e && e->setScale(scale);
}

bool getSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    const EditorHost* e = editorOf(plugin);
    return e && e->getSize(width, height);
}

// Resizing is offered even before a window exists. The window's aspect ratio is then enforced
// through getResizeHints and adjustSize, which do need the window.
bool canResize(const clap_plugin_t*) {
    return true;
}

bool getResizeHints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints) {
    const EditorHost* e = editorOf(plugin);
    return e && e->getResizeHints(hints);
}

bool adjustSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    const EditorHost* e = editorOf(plugin);
    return e && e->adjustSize(width, height);
}

bool setSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
    EditorHost* e = editorOf(plugin);
    return e && e->setSize(width, height);
}

bool setParent(const clap_plugin_t* plugin, const clap_window_t* window) {
    EditorHost* e = editorOf(plugin);
    return e && e->setParent(window);
}

bool setTransient(const clap_plugin_t* plugin, const clap_window_t* window) {
    EditorHost* e = editorOf(plugin);
    return e && e->setTransient(window);
}

void suggestTitle(const clap_plugin_t* plugin, const char* title) {
    if (EditorHost* e = editorOf(plugin)) e->suggestTitle(title);
}

bool show(const clap_plugin_t* plugin) {
    EditorHost* e = editorOf(plugin);
    return e && e->show();
}

bool hide(const clap_plugin_t* plugin) {
    EditorHost* e = editorOf(plugin);
    return e && e->hide();
}

void onTimer(const clap_plugin_t* plugin, clap_id timerId) {
    EditorHost* e = editorOf(plugin);
    if (e == nullptr) return;
    try {
        // Ids other than the editor's own timer are ignored inside EditorHost::onTimer, so every
        // id the host sends can be forwarded.
        e->onTimer(timerId);
    } catch (...) {
        // A tick that could not finish (out of memory) is tried again at the next one.
    }
}

} // namespace

// The table is filled by position, so the order must follow the members of clap_plugin_gui_t.
const clap_plugin_gui_t kGuiExt = {
    isApiSupported, getPreferredApi, create,         destroy,    setScale,
    getSize,        canResize,       getResizeHints, adjustSize, setSize,
    setParent,      setTransient,    suggestTitle,   show,       hide,
};

const clap_plugin_timer_support_t kTimerExt = {onTimer};

} // namespace mirzobaltek
