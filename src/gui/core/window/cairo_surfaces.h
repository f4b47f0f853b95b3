#pragma once

// The editor's cairo surfaces: the Xlib surface on the window, the back buffer every paint
// draws into and the static layer that holds what changes only with the layout or the scale.
// A paint starts from the static layer, draws the changing parts over it and reaches the window
// in one copy, so the window never shows a half-drawn frame.

#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _XDisplay Display;

namespace plugincore {

class CairoSurfaces {
public:
    CairoSurfaces() = default;
    ~CairoSurfaces();
    CairoSurfaces(const CairoSurfaces&) = delete;
    CairoSurfaces& operator=(const CairoSurfaces&) = delete;

    // Makes the window surface on drawable and a back buffer and static layer of the pixel
    // size; false (with nothing made) when cairo refuses any of them.
    bool create(Display* display, unsigned long drawable, void* visual, unsigned width,
                unsigned height);
    void destroy();
    bool valid() const { return back_ != nullptr; }

    // Follows a new window size: the window surface is told, the back buffer and the static
    // layer are made anew (the static layer then needs drawing again).
    bool resize(unsigned width, unsigned height);

    // The static layer's context, to draw into when staticValid() is false.
    cairo_t* staticContext() { return staticCr_; }
    bool staticValid() const { return staticValid_; }
    void setStaticValid(bool valid) { staticValid_ = valid; }

    // Starts a frame: the back buffer becomes a copy of the static layer. Its context is
    // returned in pixels, untransformed.
    cairo_t* beginFrame();
    // Copies the back buffer to the window and flushes cairo's side of it.
    void present();

    bool writePng(const std::string& path) const;

    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

private:
    bool makeImages();
    void destroyImages();

    Display* display_ = nullptr;
    cairo_surface_t* window_ = nullptr;
    cairo_t* windowCr_ = nullptr;
    cairo_surface_t* back_ = nullptr;
    cairo_t* backCr_ = nullptr;
    cairo_surface_t* static_ = nullptr;
    cairo_t* staticCr_ = nullptr;
    bool staticValid_ = false;
    unsigned width_ = 0;
    unsigned height_ = 0;
};

} // namespace plugincore
