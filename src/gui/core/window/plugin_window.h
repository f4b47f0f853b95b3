#pragma once

// PluginWindow: the editor window, generic over the product's WindowSpec. It owns its X
// connection and window (x11_window.h), its cairo surfaces (cairo_surfaces.h), the layout and
// the regions (view.h) that draw and answer input, which the WindowSpec's makeViews builds.
//
// Threads: the plug-in calls the Gui operations on the host's main thread and tick on whichever
// thread runs the editor's clock, the main thread or a clock thread of its own. One lock guards
// the window's state around every operation and tick. It is never held across a call into the
// host's window requests: a resize request made during a tick is sent after the tick lets go,
// since the host may answer it by setting the size at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/core/window/cairo_surfaces.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/view.h"
#include "gui/core/window/window_spec.h"
#include "gui/core/window/x11_window.h"

namespace plugincore {

class PluginWindow final : public Gui, private WindowContext, private X11EventSink {
public:
    // Events handled per tick at most; the rest wait for the next tick.
    static constexpr int kMaxEventsPerTick = 256;
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 4.0;

    PluginWindow(GuiDelegate& delegate, const WindowSpec& spec);
    ~PluginWindow() override;

    bool open() override;
    bool embed(unsigned long parent) override;
    bool setTransientFor(unsigned long window) override;
    void setTitle(const char* title) override;
    bool setScale(double scale) override;
    void size(unsigned* width, unsigned* height) const override;
    void designSize(unsigned* width, unsigned* height) const override;
    void fitSize(unsigned* width, unsigned* height) const override;
    bool resize(unsigned width, unsigned height) override;
    void show() override;
    void hide() override;
    void tick() override;

    // For tests and benchmarks.
    Display* xDisplay() const;
    unsigned long xWindow() const;
    bool holdsKeyboard() const;
    bool isAdvancedOpen() const;
    // Draws a full frame now and copies it to the window.
    void repaint();
    // Writes the back buffer (the last frame) as a PNG file.
    bool writePng(const std::string& path) const;
    // Frames painted so far.
    std::uint64_t frames() const;
    // Keeps the ornament when a half-built window is thrown away; its creator deletes it then.
    void disownOrnament();
    // Puts a region of the product's own (or a test's) in front of the window's regions.
    void addFrontView(const std::function<std::unique_ptr<View>(WindowContext&)>& make);
    // The first region of type V, or null: for tests to read a region's state between ticks.
    template <class V> V* findView() {
        const std::lock_guard lock(mutex_);
        for (auto& v : views_)
            if (auto* found = dynamic_cast<V*>(v.get())) return found;
        return nullptr;
    }

private:
    // WindowContext
    GuiDelegate& delegate() override { return delegate_; }
    const WindowSpec& spec() const override { return spec_; }
    const Layout& layout() const override { return layout_; }
    SharedState& shared() override { return shared_; }
    double scale() const override { return scale_; }
    double designHeight() const override;
    bool advancedOpen() const override { return advancedOpen_; }
    void markDirty() override { dirty_ = true; }
    bool grabKeyboard() override;
    void releaseKeyboard() override;
    bool keyboardGrabbed() const override { return x11_.keyboardGrabbed(); }
    void dismissOthers(View* opener) override;
    void toggleAdvanced() override;
    void runUnlocked(std::function<void()> work, std::function<void()> done) override;
    Display* display() const override { return x11_.display(); }
    unsigned long windowId() const override { return x11_.window(); }

    // X11EventSink
    bool rawEvent(const XEvent& event) override;
    void event(const WindowEvent& e) override;

    bool openLocked();
    std::pair<unsigned, unsigned> pixelSize() const;
    void applySize();
    void applyView();
    void followHostView();
    void dismissAll(Dismiss why);

    void onPress(const WindowEvent& e);
    void onRelease(const WindowEvent& e);
    void flushMotion();
    void endDrag();

    bool needsPaint();
    void paint();
    void renderStatic();

    mutable std::mutex mutex_;
    GuiDelegate& delegate_;
    WindowSpec spec_;
    X11Window x11_;
    CairoSurfaces surfaces_;
    Layout layout_;
    SharedState shared_;
    std::vector<std::unique_ptr<View>> views_; // front to back

    double scale_ = 1.0;
    bool advancedOpen_ = false;
    bool dirty_ = true;
    bool exposed_ = false;
    bool mapped_ = false;
    std::vector<double> paramSnapshot_;
    std::uint64_t frames_ = 0;

    // The drag in progress: the region that took the press and the button that started it.
    struct Drag {
        View* owner = nullptr;
        int button = 0;
    } drag_;
    // The latest pointer position not yet handed on (motion is coalesced per tick).
    struct Motion {
        bool pending = false;
        double x = 0.0;
        double y = 0.0;
        bool shift = false;
    } motion_;

    // A size to ask the host for once the lock is released.
    std::optional<std::pair<unsigned, unsigned>> hostResize_;
    // Blocking work the regions queued during a tick, to run once the lock is released.
    struct Deferred {
        std::function<void()> work;
        std::function<void()> done;
    };
    std::vector<Deferred> deferred_;
};

// Makes a window for delegate described by spec and opens it; null when that fails, in which
// case the WindowSpec's ornament is left to the caller. Its pointers must stay valid for the
// window's life.
Gui* createWindow(GuiDelegate& delegate, const WindowSpec& spec);

} // namespace plugincore
