/*
 * Paints the header strip in two layers. The ornament is redrawn at every paint from the
 * delegate's voice and event figures. The fixed texts are rendered once per layout into an ARGB
 * image at the window scale, then copied over the ornament with an identity matrix. layoutChanged
 * only marks that image stale, the next paint rebuilds it, and if the surface fails the texts are
 * drawn straight into the frame. A left press inside versionRect notifies the delegate.
 */
#include "gui/core/controls/header_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/core/controls/ornament.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

HeaderView::~HeaderView() {
    if (texts_ != nullptr) cairo_surface_destroy(texts_);
}

// The box right-aligns with the texts at baseWidth + 16: for a base width of 600 it spans x 560 to
// 616 and y 33 to 47, around the version line's baseline at 44.
Rect HeaderView::versionRect() const {
    return {ctx_.spec().baseWidth + 16.0 - 56.0, 33.0, 56.0, 14.0};
}

void HeaderView::drawTexts(cairo_t* cr) {
    const WindowSpec& spec = ctx_.spec();
    const Palette& pal = spec.palette;
    const double right = spec.baseWidth + 16.0;

    setColour(cr, pal.brightText);
    drawText(cr, 16.0, 46.0, spec.titleFirst, 30.0, true);
    // The second title word starts 2 units past the measured first word, so the two read as one
    // word in two colours.
    const double w = textWidth(cr, spec.titleFirst, 30.0, true);
    setColour(cr, pal.accent);
    drawText(cr, 16.0 + w + 2.0, 46.0, spec.titleSecond, 30.0, true);

    setColour(cr, pal.dimText);
    drawText(cr, right, 30.0, spec.subtitle, 9.0, true, Align::Right);
    const std::string version = "v" + std::string(spec.version).substr(0, 63);
    drawText(cr, right, 44.0, version, 9.0, false, Align::Right);

    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.outline);
    cairo_move_to(cr, 16.0, 65.5);
    cairo_line_to(cr, right, 65.5);
    cairo_stroke(cr);
}

void HeaderView::makeTextLayer() {
    if (texts_ != nullptr) cairo_surface_destroy(texts_);
    const double scale = ctx_.scale();
    // Each side is rounded up to whole pixels and kept at least 1, so the surface is never
    // zero-sized.
    const int w = static_cast<int>(std::ceil(designWidth(ctx_.spec()) * scale));
    const int h = static_cast<int>(std::ceil(kHeight * scale));
    texts_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    cairo_t* cr = cairo_create(texts_);
    prepareContext(cr);
    cairo_scale(cr, scale, scale);
    drawTexts(cr);
    cairo_destroy(cr);
    cairo_surface_flush(texts_);
    textsValid_ = cairo_surface_status(texts_) == CAIRO_STATUS_SUCCESS;
}

void HeaderView::layoutChanged() {
    textsValid_ = false;
}

void HeaderView::paint(cairo_t* cr) {
    const WindowSpec& spec = ctx_.spec();
    GuiDelegate& delegate = ctx_.delegate();
    const double width = designWidth(spec);
    if (spec.ornament != nullptr) {
        OrnamentContext oc;
        oc.width = width;
        oc.height = kHeight;
        oc.palette = &spec.palette;
        // The limit is raised to at least 1 to avoid dividing by zero; 3 voices of 8 give 0.375,
        // and counts above the limit clamp at 1.
        const double limit = std::max<std::uint32_t>(delegate.guiVoiceLimit(), 1);
        oc.voiceLevel = std::min(1.0, delegate.guiVoiceCount() / limit);
        oc.eventCounter = delegate.guiEventCounter();
        cairo_save(cr);
        cairo_rectangle(cr, 0.0, 0.0, width, kHeight);
        cairo_clip(cr);
        cairo_new_path(cr);
        spec.ornament->draw(cr, oc);
        cairo_restore(cr);
    }

    if (!textsValid_) makeTextLayer();
    if (!textsValid_) {
        drawTexts(cr);
        return;
    }
    cairo_save(cr);
    // The layer already holds device-scale pixels, so the transform is dropped to copy it one to
    // one.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, texts_, 0.0, 0.0);
    cairo_paint(cr);
    cairo_restore(cr);
}

bool HeaderView::needsPaint() {
    const WindowSpec& spec = ctx_.spec();
    return spec.ornament != nullptr && spec.ornament->animating(ctx_.delegate().guiEventCounter());
}

PressResult HeaderView::press(const Press& p) {
    if (p.button != 1 || !versionRect().contains(p.x, p.y)) return PressResult::Ignored;
    ctx_.delegate().guiVersionClicked();
    return PressResult::Handled;
}

} // namespace plugincore
