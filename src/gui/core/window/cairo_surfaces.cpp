#include "gui/core/window/cairo_surfaces.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include "gui/core/window/draw.h"

namespace plugincore {

namespace {

bool surfaceOk(cairo_surface_t* s) {
    return s != nullptr && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
}

bool contextOk(cairo_t* cr) {
    return cr != nullptr && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

void destroyContext(cairo_t*& cr) {
    if (cr != nullptr) cairo_destroy(cr);
    cr = nullptr;
}

void destroySurface(cairo_surface_t*& s) {
    if (s != nullptr) cairo_surface_destroy(s);
    s = nullptr;
}

} // namespace

CairoSurfaces::~CairoSurfaces() {
    destroy();
}

bool CairoSurfaces::create(Display* display, unsigned long drawable, void* visual, unsigned width,
                           unsigned height) {
    destroy();
    if (display == nullptr || drawable == 0 || visual == nullptr || width == 0 || height == 0)
        return false;
    display_ = display;
    window_ = cairo_xlib_surface_create(display, drawable, static_cast<Visual*>(visual),
                                        static_cast<int>(width), static_cast<int>(height));
    if (surfaceOk(window_)) windowCr_ = cairo_create(window_);
    width_ = width;
    height_ = height;
    if (!contextOk(windowCr_) || !makeImages()) {
        destroy();
        return false;
    }
    return true;
}

void CairoSurfaces::destroy() {
    destroyImages();
    destroyContext(windowCr_);
    if (window_ != nullptr) {
        // cairo keeps per-connection state (the shared-memory images among it); the connection
        // is this window's alone, so all of it goes before the owner closes the connection.
        cairo_device_t* device = cairo_surface_get_device(window_);
        cairo_surface_finish(window_);
        if (device != nullptr) cairo_device_finish(device);
        destroySurface(window_);
    }
    display_ = nullptr;
    width_ = 0;
    height_ = 0;
}

bool CairoSurfaces::resize(unsigned width, unsigned height) {
    if (window_ == nullptr || width == 0 || height == 0) return false;
    cairo_xlib_surface_set_size(window_, static_cast<int>(width), static_cast<int>(height));
    width_ = width;
    height_ = height;
    destroyImages();
    return makeImages();
}

bool CairoSurfaces::makeImages() {
    const int w = static_cast<int>(width_);
    const int h = static_cast<int>(height_);
    // An image the window's surface makes lives in shared memory where the server offers it,
    // so the copy to the window is the server's alone.
    back_ = cairo_surface_create_similar_image(window_, CAIRO_FORMAT_RGB24, w, h);
    static_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (surfaceOk(back_)) backCr_ = cairo_create(back_);
    if (surfaceOk(static_)) staticCr_ = cairo_create(static_);
    if (!contextOk(backCr_) || !contextOk(staticCr_)) {
        destroyImages();
        return false;
    }
    prepareContext(backCr_);
    prepareContext(staticCr_);
    staticValid_ = false;
    return true;
}

void CairoSurfaces::destroyImages() {
    // A shared-memory image still being copied by the server is not freed by cairo but parked
    // for later, and cairo loses what it parked when the connection goes. Once the server has
    // caught up (a round trip, only on a resize or at the end) it is freed at once.
    if (back_ != nullptr && display_ != nullptr) XSync(display_, False);
    destroyContext(backCr_);
    destroySurface(back_);
    destroyContext(staticCr_);
    destroySurface(static_);
    staticValid_ = false;
}

cairo_t* CairoSurfaces::beginFrame() {
    if (!valid()) return nullptr;
    cairo_save(backCr_);
    cairo_set_operator(backCr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(backCr_, static_, 0, 0);
    cairo_paint(backCr_);
    cairo_restore(backCr_); // also drops the context's hold on the static layer
    return backCr_;
}

void CairoSurfaces::present() {
    if (!valid() || windowCr_ == nullptr) return;
    cairo_surface_flush(back_);
    cairo_set_operator(windowCr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(windowCr_, back_, 0, 0);
    cairo_paint(windowCr_);
    // Let go of the back buffer, so a resize can free it.
    cairo_set_source_rgb(windowCr_, 0.0, 0.0, 0.0);
    cairo_surface_flush(window_);
}

bool CairoSurfaces::writePng(const std::string& path) const {
    if (!valid()) return false;
    cairo_surface_flush(back_);
    return cairo_surface_write_to_png(back_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace plugincore
