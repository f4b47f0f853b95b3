/*
 * Runs the editor window: it turns host calls and X11 events into work for a list of views, keeps
 * the pixel size at the design size times one scale, and paints. Views are held front first, so
 * input is offered front to back while painting runs back to front and front views land on top.
 * One mutex serialises every host call with tick. tick pumps events, lets views idle and paints
 * only when something changed; then, with the lock dropped, it sends the host its resize request
 * and runs work queued by runUnlocked. A basic/advanced switch from either side rebuilds the
 * layout and reapplies the size.
 */
#include "gui/core/window/plugin_window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "gui/core/controls/ornament.h"
#include "gui/core/window/window_host.h"

namespace plugincore {

namespace {

// Scale changes smaller than this are ignored, so repeated equal requests neither resize the
// window nor relayout the views.
constexpr double kScaleEpsilon = 0.001;

unsigned scaled(double design, double scale) {
    // Rounds half up: 640 design units at scale 1.25 give 800 pixels, and 641 at 1.5 give 962.
    return static_cast<unsigned>(std::floor(design * scale + 0.5));
}

double fitScale(double width, double height, double designW, double designH) {
    // The smaller ratio makes both sides fit: 1200 by 700 for a 960 by 640 design gives min(1.25,
    // 1.09375) = 1.09375. A NaN ratio falls back to the smallest scale before clamping.
    const double s = std::min(width / designW, height / designH);
    return std::clamp(std::isnan(s) ? PluginWindow::kMinScale : s, PluginWindow::kMinScale,
                      PluginWindow::kMaxScale);
}

const char* orEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

PluginWindow::PluginWindow(GuiDelegate& delegate, const WindowSpec& spec)
    : delegate_(delegate), spec_(spec) {
    // Null texts become empty so these fields can be drawn without null checks.
    spec_.titleFirst = orEmpty(spec_.titleFirst);
    spec_.titleSecond = orEmpty(spec_.titleSecond);
    spec_.subtitle = orEmpty(spec_.subtitle);
    spec_.version = orEmpty(spec_.version);
    // A spec that offers the advanced view must carry a host: it is asked here and in
    // followHostView without a null check.
    advancedOpen_ = advancedOffered(spec_) && spec_.host->windowAdvancedOpen();
    // No parameter holds this value, so the first needsPaint finds every parameter changed.
    paramSnapshot_.assign(spec_.paramCount, -1e9);
    layout_ = buildLayout(spec_, advancedOpen_);
    if (spec_.makeViews != nullptr) views_ = spec_.makeViews(*this);
}

PluginWindow::~PluginWindow() {
    {
        const std::lock_guard lock(mutex_);
        // The drag and overlays end while the views still exist. Views go before the surfaces, and
        // the surfaces, made on the X11 display and window, go before that connection closes.
        endDrag();
        dismissAll(Dismiss::Hidden);
        views_.clear();
        surfaces_.destroy();
        x11_.close();
    }
    // The ornament is deleted after the lock is released.
    if (spec_.ownsOrnament) delete spec_.ornament;
}

void PluginWindow::disownOrnament() {
    const std::lock_guard lock(mutex_);
    // createWindow calls this when it gives up, so the failed window's destructor leaves the
    // ornament to the caller.
    spec_.ornament = nullptr;
    spec_.ownsOrnament = false;
}

// Sizes

double PluginWindow::designHeight() const {
    return plugincore::designHeight(spec_, advancedOpen_);
}

std::pair<unsigned, unsigned> PluginWindow::pixelSize() const {
    return {scaled(designWidth(spec_), scale_), scaled(designHeight(), scale_)};
}

void PluginWindow::designSize(unsigned* width, unsigned* height) const {
    const std::lock_guard lock(mutex_);
    // Truncated, not rounded.
    if (width) *width = static_cast<unsigned>(designWidth(spec_));
    if (height) *height = static_cast<unsigned>(designHeight());
}

void PluginWindow::size(unsigned* width, unsigned* height) const {
    const std::lock_guard lock(mutex_);
    const auto [w, h] = pixelSize();
    if (width) *width = w;
    if (height) *height = h;
}

void PluginWindow::fitSize(unsigned* width, unsigned* height) const {
    // Both values are read and overwritten; with either pointer null, nothing changes.
    if (width == nullptr || height == nullptr) return;
    const std::lock_guard lock(mutex_);
    const double dw = designWidth(spec_);
    const double dh = designHeight();
    const double s = fitScale(*width, *height, dw, dh);
    *width = scaled(dw, s);
    *height = scaled(dh, s);
}

bool PluginWindow::resize(unsigned width, unsigned height) {
    const std::lock_guard lock(mutex_);
    const double s = fitScale(width, height, designWidth(spec_), designHeight());
    if (std::fabs(s - scale_) >= kScaleEpsilon) {
        scale_ = s;
        applySize();
    }
    // A size taken from fitSize may come back a pixel off through the rounding; that counts.
    const auto [w, h] = pixelSize();
    // Allows one pixel either way, computed without unsigned wrap-around.
    const auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= 1; };
    return near(w, width) && near(h, height);
}

bool PluginWindow::setScale(double scale) {
    const std::lock_guard lock(mutex_);
    // The negated test also rejects NaN.
    if (!(scale >= kMinScale && scale <= kMaxScale)) return false;
    if (std::fabs(scale - scale_) >= kScaleEpsilon) {
        scale_ = scale;
        applySize();
    }
    return true;
}

// The window, its surfaces and the cached drawings follow the scale and the design height.
void PluginWindow::applySize() {
    const auto [w, h] = pixelSize();
    // Before open, the size lives only in scale_; openLocked later creates the window at
    // pixelSize.
    if (x11_.alive()) {
        x11_.resize(w, h);
        surfaces_.resize(w, h);
    }
    for (auto& v : views_)
        v->layoutChanged();
    dirty_ = true;
}

// Lifecycle

bool PluginWindow::open() {
    const std::lock_guard lock(mutex_);
    return openLocked();
}

bool PluginWindow::openLocked() {
    // Any leftover surfaces are dropped, and the window is made at the current scale.
    if (x11_.alive() && surfaces_.valid()) return true;
    surfaces_.destroy();
    const auto [w, h] = pixelSize();
    if (!x11_.open(w, h)) return false;
    if (!surfaces_.create(x11_.display(), x11_.window(), x11_.visual(), w, h)) {
        // The X window is closed again, so a live window and valid surfaces exist together or not
        // at all.
        x11_.close();
        return false;
    }
    x11_.flush();
    // The window counts as mapped only after show or a Map event.
    mapped_ = false;
    dirty_ = true;
    return true;
}

bool PluginWindow::embed(unsigned long parent) {
    const std::lock_guard lock(mutex_);
    return x11_.embed(parent);
}

bool PluginWindow::setTransientFor(unsigned long window) {
    const std::lock_guard lock(mutex_);
    return x11_.setTransientFor(window);
}

void PluginWindow::setTitle(const char* title) {
    const std::lock_guard lock(mutex_);
    x11_.setTitle(title);
}

void PluginWindow::show() {
    const std::lock_guard lock(mutex_);
    x11_.map();
    // Without a window, mapping does nothing and mapped_ stays false.
    mapped_ = x11_.alive();
    dirty_ = true;
}

void PluginWindow::hide() {
    const std::lock_guard lock(mutex_);
    // A drag and any overlay end before the window disappears, so none is left waiting for a
    // release.
    endDrag();
    dismissAll(Dismiss::Hidden);
    x11_.unmap();
    mapped_ = false;
}

// The clock step

void PluginWindow::tick() {
    std::optional<std::pair<unsigned, unsigned>> request;
    std::vector<Deferred> deferred;
    {
        const std::lock_guard lock(mutex_);
        // The host's view is caught up first, so events are hit-tested against the current layout.
        // The pump is bounded, and its last pending motion is handed on afterwards.
        followHostView();
        if (x11_.alive()) {
            x11_.pump(kMaxEventsPerTick, *this);
            flushMotion();
        }
        if (x11_.alive()) {
            for (auto& v : views_)
                v->idle();
            if (needsPaint()) {
                paint();
            } else if (exposed_ && mapped_ && surfaces_.valid()) {
                surfaces_.present();
                x11_.flush();
            }
            exposed_ = false;
        }
        // Both are taken out under the lock and acted on after it, so the host's reaction to the
        // resize and the deferred work can call the window's locked operations.
        request = std::exchange(hostResize_, std::nullopt);
        deferred = std::exchange(deferred_, {});
    }
    if (request && spec_.host) spec_.host->windowRequestResize(request->first, request->second);
    if (deferred.empty()) return;
    for (const Deferred& d : deferred)
        if (d.work) d.work();
    // Each done runs under the lock, after all the work, and the next tick repaints.
    const std::lock_guard lock(mutex_);
    for (const Deferred& d : deferred)
        if (d.done) d.done();
    dirty_ = true;
}

void PluginWindow::runUnlocked(std::function<void()> work, std::function<void()> done) {
    // The caller already holds the lock; the pair runs at the end of the next tick.
    deferred_.push_back({std::move(work), std::move(done)});
}

void PluginWindow::addFrontView(const std::function<std::unique_ptr<View>(WindowContext&)>& make) {
    const std::lock_guard lock(mutex_);
    if (std::unique_ptr<View> view = make(*this)) {
        view->layoutChanged();
        // Inserted first, the view gets input before all others and paints above them. The cached
        // static layer is redrawn to include it.
        views_.insert(views_.begin(), std::move(view));
        surfaces_.setStaticValid(false);
        dirty_ = true;
    }
}

// The host may switch the view itself (a state load); the window follows at the next tick.
void PluginWindow::followHostView() {
    if (!advancedOffered(spec_)) return;
    // toggleAdvanced has already told the host, so the window's own toggles return here.
    const bool open = spec_.host->windowAdvancedOpen();
    if (open == advancedOpen_) return;
    advancedOpen_ = open;
    applyView();
}

void PluginWindow::toggleAdvanced() {
    if (!advancedOffered(spec_)) return;
    advancedOpen_ = !advancedOpen_;
    spec_.host->windowSetAdvancedOpen(advancedOpen_);
    applyView();
}

void PluginWindow::applyView() {
    endDrag();
    dismissAll(Dismiss::LayoutChanged);
    // Hover marks refer to the old layout's cells and buttons, so they are cleared.
    shared_.hoverParam = -1;
    shared_.hoverButton = kNoBarButton;
    shared_.hoverSliderParam = -1;
    layout_ = buildLayout(spec_, advancedOpen_);
    applySize();
    // The host is asked to take the new size at the end of the tick, outside the lock.
    hostResize_ = pixelSize();
}

bool PluginWindow::needsPaint() {
    if (!mapped_ || !surfaces_.valid()) return false;
    if (dirty_) return true;
    // Each parameter is compared with its value at the last paint, so changes made elsewhere
    // repaint without any notice.
    for (std::uint32_t id = 0; id < spec_.paramCount; ++id)
        if (std::fabs(delegate_.guiParamValue(id) - paramSnapshot_[id]) > 1e-9) return true;
    bool changed = false;
    for (auto& v : views_)
        changed = v->needsPaint() || changed; // ask all: asking may be their clock
    return changed;
}

// Painting

void PluginWindow::renderStatic() {
    cairo_t* cr = surfaces_.staticContext();
    const double w = designWidth(spec_);
    const double h = designHeight();
    cairo_save(cr);
    cairo_scale(cr, scale_, scale_);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The gradient spans the current design height, so it grows with the advanced rows. The views
    // then add their static layers, back to front, on the cached surface.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, 0.0, 0.0, h);
    const Colour& top = spec_.palette.backgroundTop;
    const Colour& bottom = spec_.palette.backgroundBottom;
    cairo_pattern_add_color_stop_rgb(gradient, 0.0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1.0, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr, 0.0, 0.0, w, h);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        (*it)->paintStatic(cr);
    cairo_restore(cr);
    cairo_surface_flush(cairo_get_target(cr));
    surfaces_.setStaticValid(true);
}

void PluginWindow::paint() {
    if (!surfaces_.valid()) return;
    // dirty_ is cleared before the views paint, so a mark set while painting survives to the next
    // tick.
    dirty_ = false;
    // This snapshot is what needsPaint compares against.
    for (std::uint32_t id = 0; id < spec_.paramCount; ++id)
        paramSnapshot_[id] = delegate_.guiParamValue(id);
    if (!surfaces_.staticValid()) renderStatic();
    cairo_t* cr = surfaces_.beginFrame();
    cairo_save(cr);
    cairo_scale(cr, scale_, scale_);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        (*it)->paint(cr);
    cairo_restore(cr);
    surfaces_.present();
    x11_.flush();
    ++frames_;
}

void PluginWindow::repaint() {
    const std::lock_guard lock(mutex_);
    dirty_ = true;
    // When unmapped, the mark waits for a tick that finds the window mapped.
    if (mapped_) paint();
}

std::uint64_t PluginWindow::frames() const {
    const std::lock_guard lock(mutex_);
    return frames_;
}

bool PluginWindow::writePng(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    return surfaces_.writePng(path);
}

// Input

bool PluginWindow::rawEvent(const XEvent& event) {
    for (auto& v : views_)
        if (v->rawEvent(event)) return true;
    return false;
}

void PluginWindow::event(const WindowEvent& e) {
    using Type = WindowEvent::Type;
    if (e.type == Type::Motion) {
        // Motions are coalesced: each one overwrites the last, in design units, so only the newest
        // reaches a view.
        motion_ = {true, e.x / scale_, e.y / scale_, e.shift};
        return;
    }
    // Anything else sees the pointer where the motion before it left it.
    if (!drag_.owner) flushMotion();
    switch (e.type) {
    case Type::Exposed:
        exposed_ = true;
        break;
    case Type::Press:
        onPress(e);
        break;
    case Type::Release:
        onRelease(e);
        break;
    case Type::Leave:
        // Leaving the window during a drag keeps the hover state, because the dragging view keeps
        // the pointer.
        if (drag_.owner) break;
        for (auto& v : views_)
            v->leave();
        dirty_ = true;
        break;
    case Type::Key: {
        const Key key{e.keysym, e.text, e.shift, e.control};
        // The first view that takes the key ends the search.
        for (auto& v : views_) {
            if (v->key(key)) {
                dirty_ = true;
                break;
            }
        }
        break;
    }
    case Type::Close:
        // The window is only unmapped, so show can bring it back.
        endDrag();
        dismissAll(Dismiss::Hidden);
        x11_.unmap();
        mapped_ = false;
        break;
    case Type::Map:
        mapped_ = true;
        dirty_ = true;
        break;
    case Type::Unmap:
        mapped_ = false;
        endDrag();
        dismissAll(Dismiss::Hidden);
        break;
    case Type::FocusLost:
        x11_.releaseKeyboard(false);
        dismissAll(Dismiss::KeyboardLost);
        break;
    case Type::Motion:
        break;
    }
}

void PluginWindow::onPress(const WindowEvent& e) {
    // Buttons 1 and 3 press controls and 4 and 5 are the wheel; the middle button and the
    // horizontal wheel (6, 7) do nothing here.
    if (e.button != 1 && e.button != 3 && e.button != 4 && e.button != 5) return;
    if (drag_.owner) {
        // The same button again means its release never came: that drag is over. Any other
        // button during a drag does nothing.
        if (e.button != drag_.button) return;
        endDrag();
    }
    const Press p{e.x / scale_, e.y / scale_, e.button, e.time, e.shift};
    // Every view sees the press, including views behind the one that takes it, before any view may
    // act on it.
    for (auto& v : views_)
        v->pressSeen(p);
    for (auto& v : views_) {
        const PressResult r = v->press(p);
        if (r == PressResult::Ignored) continue;
        dirty_ = true;
        // The button is recorded so that only its release ends the drag.
        if (r == PressResult::Drag) drag_ = {v.get(), e.button};
        break;
    }
}

void PluginWindow::onRelease(const WindowEvent& e) {
    if (!drag_.owner || e.button != drag_.button) return;
    // The drag sees the pointer where the button came up.
    flushMotion();
    endDrag();
}

// Hands the coalesced motion on: to the drag if one runs, else to the regions' hover marks.
void PluginWindow::flushMotion() {
    if (!motion_.pending) return;
    motion_.pending = false;
    if (drag_.owner) {
        drag_.owner->dragTo(motion_.x, motion_.y, motion_.shift);
        return;
    }
    for (auto& v : views_)
        if (v->hover(motion_.x, motion_.y)) break;
}

void PluginWindow::endDrag() {
    if (!drag_.owner) return;
    View* owner = drag_.owner;
    // drag_ is cleared before dragEnd, so a call back into endDrag returns at once. Motion still
    // pending belonged to the ended drag and is dropped.
    drag_ = {};
    motion_.pending = false;
    owner->dragEnd();
    dirty_ = true;
}

void PluginWindow::dismissAll(Dismiss why) {
    for (auto& v : views_)
        v->dismiss(why);
}

void PluginWindow::dismissOthers(View* opener) {
    // The opening view keeps its own overlay.
    for (auto& v : views_)
        if (v.get() != opener) v->dismiss(Dismiss::OtherOverlay);
}

// Keyboard

bool PluginWindow::grabKeyboard() {
    if (!x11_.alive()) return false;
    if (x11_.keyboardGrabbed()) return true;
    // The delegate is told before the grab is tried, even if the grab then fails.
    delegate_.guiKeyboardTaken();
    return x11_.grabKeyboard();
}

void PluginWindow::releaseKeyboard() {
    x11_.releaseKeyboard(true);
}

// Accessors for tests

Display* PluginWindow::xDisplay() const {
    const std::lock_guard lock(mutex_);
    return x11_.display();
}

unsigned long PluginWindow::xWindow() const {
    const std::lock_guard lock(mutex_);
    return x11_.window();
}

bool PluginWindow::holdsKeyboard() const {
    const std::lock_guard lock(mutex_);
    return x11_.keyboardGrabbed();
}

bool PluginWindow::isAdvancedOpen() const {
    const std::lock_guard lock(mutex_);
    return advancedOpen_;
}

// Creation

namespace {

// A spec whose counts promise tables it does not give would be read out of bounds.
bool specUsable(const WindowSpec& spec) {
    return spec.baseWidth > 0 && spec.baseHeight > 0 &&
           (spec.paramCount == 0 || spec.params != nullptr) &&
           (spec.panelCount <= 0 || spec.panels != nullptr) &&
           (spec.rowTotal <= 0 || (spec.rowStart != nullptr && spec.rowCount != nullptr)) &&
           (spec.resetKeepCount <= 0 || spec.resetKeep != nullptr);
}

} // namespace

Gui* createWindow(GuiDelegate& delegate, const WindowSpec& spec) {
    if (!specUsable(spec)) return nullptr;
    auto window = std::make_unique<PluginWindow>(delegate, spec);
    // Returning here destroys the window; the ornament stays with the caller.
    if (!window->open()) {
        window->disownOrnament();
        return nullptr;
    }
    // The caller owns the returned window.
    return window.release();
}

} // namespace plugincore
