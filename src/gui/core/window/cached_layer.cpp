/*
 * Keeps a region's pixels in an image of its own and copies them into frames until its key, region
 * or scale changes. open() sizes the image to the region's pixel bounds rounded outwards, records
 * key, place and scale and hands back a context in design units; close() marks the layer valid
 * only when that drawing raised no cairo error. paint() and paintInto() copy the pixels as they
 * are, over the frame or over another layer being drawn. drawCached() runs stale, open, draw,
 * close and paint in that order, and draws straight into the frame when no image can be made.
 */
#include "gui/core/window/cached_layer.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace plugincore {

CachedLayer::~CachedLayer() {
    if (image_ != nullptr) cairo_surface_destroy(image_);
}

bool CachedLayer::stale(std::uint64_t key, const Rect& region, double scale) const {
    return !valid_ || key != key_ || scale != scale_ || region.x != region_.x ||
           region.y != region_.y || region.w != region_.w || region.h != region_.h;
}

cairo_t* CachedLayer::open(std::uint64_t key, const Rect& region, double scale) {
    // Cleared first so that a failed open, or a drawing that ends in error, leaves the layer stale
    // and it is drawn again on the next frame.
    valid_ = false;
    const int x0 = static_cast<int>(std::floor(region.x * scale));
    const int y0 = static_cast<int>(std::floor(region.y * scale));
    // The left and top edges round down and the right and bottom edges round up, so every touched
    // pixel is covered: x 10.3 and w 5 at scale 2 give x0 20 and a right edge of 30.6, which
    // rounds up to 31, so w is 11.
    const int w = static_cast<int>(std::ceil(region.right() * scale)) - x0;
    const int h = static_cast<int>(std::ceil(region.bottom() * scale)) - y0;
    if (w <= 0 || h <= 0) return nullptr;
    // A new image is made only when the pixel size changes; otherwise the old one is drawn over.
    if (image_ == nullptr || w != width_ || h != height_) {
        if (image_ != nullptr) cairo_surface_destroy(image_);
        image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        width_ = w;
        height_ = h;
        if (cairo_surface_status(image_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image_);
            image_ = nullptr;
            return nullptr;
        }
    }
    originX_ = x0;
    originY_ = y0;
    key_ = key;
    region_ = region;
    scale_ = scale;
    cairo_t* cr = cairo_create(image_);
    prepareContext(cr);
    // The frame's own transform, moved to the image's corner: every shape lands on the same
    // pixels as it would in the frame.
    cairo_translate(cr, -x0, -y0);
    cairo_scale(cr, scale, scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    return cr;
}

void CachedLayer::close(cairo_t* cr) {
    if (cr == nullptr) return;
    // cairo_status reports any error raised during the drawing, so a partly drawn image is never
    // copied.
    valid_ = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Flushing makes sure cairo's drawing has reached the image before it is used as a source.
    cairo_surface_flush(image_);
}

void CachedLayer::paint(cairo_t* cr) const {
    copyAt(cr, originX_, originY_);
}

void CachedLayer::paintInto(const CachedLayer& target, cairo_t* cr) const {
    // target's context is in target's image pixels, so the offset is the distance between the two
    // origins.
    copyAt(cr, originX_ - target.originX_, originY_ - target.originY_);
}

// Replaces the pixels of cr's device at (x, y) with the image.
void CachedLayer::copyAt(cairo_t* cr, int x, int y) const {
    if (!valid_ || image_ == nullptr) return;
    cairo_save(cr);
    // With the identity matrix, x and y are device pixels. The SOURCE operator then replaces the
    // frame's pixels instead of blending over them.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, image_, x, y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, x, y, width_, height_);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawCached(CachedLayer& layer, cairo_t* frame, std::uint64_t key, const Rect& region,
                double scale, const std::function<void(cairo_t*)>& draw) {
    if (layer.stale(key, region, scale)) {
        cairo_t* cr = layer.open(key, region, scale);
        if (cr == nullptr) {
            // Nothing is cached in this case, so valid_ stays false and the next frame draws
            // again.
            draw(frame);
            return;
        }
        draw(cr);
        layer.close(cr);
    }
    layer.paint(frame);
}

LayerKey& LayerKey::add(double v) {
    std::uint64_t bits = 0;
    // The double's raw bits go into the key, so 0.0 and -0.0 give different keys.
    std::memcpy(&bits, &v, sizeof bits);
    return add(bits);
}

LayerKey& LayerKey::add(const char* text) {
    for (const char* c = text; *c != '\0'; ++c)
        add(static_cast<std::uint64_t>(static_cast<unsigned char>(*c)));
    // 0xFF00 is above every byte value, so it marks where the text ends: "ab" then "c" folds
    // differently from "a" then "bc".
    return add(std::uint64_t{0xFF00});
}

} // namespace plugincore
