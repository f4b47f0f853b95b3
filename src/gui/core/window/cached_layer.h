#pragma once

// A part of a region drawn into an image of its own and copied into every frame, drawn again
// only when what it shows changes. Its owner sums up what it shows in a key; a frame whose key,
// place and scale are the layer's last costs one copy instead of the shapes and texts.
//
// The image is opaque and sits on the frame's pixel grid: it replaces its pixels of the frame
// outright (a plain copy, the cheapest thing a frame can do), so it holds its own ground, which
// its owner draws first, and a region's drawing that must lie on top of it comes after.

#include <cstdint>
#include <functional>

#include "gui/core/window/draw.h"

typedef struct _cairo_surface cairo_surface_t;

namespace plugincore {

class CachedLayer {
public:
    CachedLayer() = default;
    ~CachedLayer();
    CachedLayer(const CachedLayer&) = delete;
    CachedLayer& operator=(const CachedLayer&) = delete;

    // True when the layer must be drawn (again) for this key, region (design units) and scale.
    bool stale(std::uint64_t key, const Rect& region, double scale) const;
    // A context for drawing the region in design units, clipped to the pixels the image covers
    // (the region rounded outwards); close() ends the drawing. Null when no image can be made (the
    // layer is then drawn straight into frames by its owner).
    cairo_t* open(std::uint64_t key, const Rect& region, double scale);
    void close(cairo_t* cr);
    // Copies the layer into a frame whose context is in design units at the layer's scale.
    void paint(cairo_t* cr) const;
    // Copies the layer into target while target is being drawn (cr from target.open), as the
    // ground of a layer that shows more.
    void paintInto(const CachedLayer& target, cairo_t* cr) const;

private:
    void copyAt(cairo_t* cr, int x, int y) const;

    cairo_surface_t* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int originX_ = 0; // pixel position of the image on the frame
    int originY_ = 0;
    std::uint64_t key_ = 0;
    Rect region_;
    double scale_ = 0.0;
    bool valid_ = false;
};

// Copies layer into frame, drawing it first with draw when key, region or scale changed.
// Without an image to draw into, draw goes straight into the frame.
void drawCached(CachedLayer& layer, cairo_t* frame, std::uint64_t key, const Rect& region,
                double scale, const std::function<void(cairo_t*)>& draw);

// Folds values into a layer's key.
class LayerKey {
public:
    LayerKey& add(std::uint64_t v) {
        h_ = (h_ ^ v) * 0x100000001B3ull;
        return *this;
    }
    LayerKey& add(double v);
    LayerKey& add(const char* text);
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

} // namespace plugincore
