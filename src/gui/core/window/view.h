#pragma once

// The regions of the editor window and what they may ask of it.
//
// A region (a View) knows only its own rectangles, taken from the layout, and answers input
// with "handled or not". The window keeps its regions in one list, front to back:
//   - presses, keys and pointer motion walk the list from the front and stop at the first
//     region that takes them, so overlays (the value entry, the menu, later the preset browser
//     and the save dialog) sit at the front and see input before the regions under them;
//   - painting walks it from the back, so the front regions are drawn last, on top.
// Regions of the window itself do not overlap, so their order among themselves only decides
// who sees a press first when one is added that does.
//
// A press that starts a drag returns PressResult::Drag: until the release of that same button
// the region alone gets the pointer motion (coalesced to one dragTo per tick) and then dragEnd,
// which is also called when the drag is cut short (hiding, closing, a lost release, a layout
// change). Other buttons do nothing meanwhile.

#include <cstdint>
#include <functional>

#include "gui/core/window/draw.h"

typedef union _XEvent XEvent;
typedef struct _XDisplay Display;

namespace plugincore {

class GuiDelegate;
struct Layout;
struct WindowSpec;
class View;

// A press in design units. Buttons are X's: 1 left, 3 right, 4 wheel up, 5 wheel down; the
// window passes on no others.
struct Press {
    double x = 0.0;
    double y = 0.0;
    int button = 0;
    unsigned long time = 0; // X server milliseconds
    bool shift = false;
    // A press of a mouse button proper, not a wheel notch: what buttons and controls act on.
    bool clicks() const { return button == 1 || button == 3; }
};

struct Key {
    unsigned long keysym = 0;
    const char* text = ""; // what the key types, NUL-terminated, maybe empty
    bool shift = false;
    bool control = false;
};

enum class PressResult { Ignored, Handled, Drag };

// Why regions are asked to close what they hold open.
enum class Dismiss {
    OtherOverlay,  // another overlay opens
    LayoutChanged, // the view switched between basic and advanced
    Hidden,        // the window is hidden or closed
    KeyboardLost,  // the keyboard focus went elsewhere while a text field held it
};

// Bottom-bar buttons as the help line and the hover marks know them.
enum BarButton : int {
    kNoBarButton = 0,
    kPrevPresetButton = 1,
    kNextPresetButton = 2,
    kPresetNameButton = 3,
    kSavePresetButton = 4,
    kAdvancedBarButton = 7,
    kResetBarButton = 8,
};

// What several regions read: the hover marks, the drag, the last click, the open entry.
struct SharedState {
    int hoverParam = -1; // cell under the pointer
    int hoverButton = kNoBarButton;
    int hoverSliderParam = -1; // the bank's chain row under the pointer
    int dragParam = -1;        // parameter being dragged
    bool resetArmed = false;
    int entryParam = -1;     // parameter whose value is being typed
    int lastClickParam = -1; // the last left press on a parameter, for double-clicks
    unsigned long lastClickTime = 0;
};

// Moves the shared hover mark for a region whose bar buttons are under the pointer (button, or
// kNoBarButton for none of them): onto the button, or off when the mark was on one of the
// region's own buttons and the pointer left them. True when the mark moved.
inline bool trackBarHover(SharedState& shared, int button, bool markIsMine) {
    if (button != kNoBarButton ? shared.hoverButton == button : !markIsMine) return false;
    shared.hoverButton = button;
    return true;
}

// The window's services to its regions.
class WindowContext {
public:
    virtual GuiDelegate& delegate() = 0;
    virtual const WindowSpec& spec() const = 0;
    virtual const Layout& layout() const = 0;
    virtual SharedState& shared() = 0;
    virtual double scale() const = 0;
    virtual double designHeight() const = 0;
    virtual bool advancedOpen() const = 0;
    virtual void markDirty() = 0;

    // Tells the delegate and takes the keyboard focus and grab for a text field; true when the
    // keyboard is grabbed. releaseKeyboard hands the focus back.
    virtual bool grabKeyboard() = 0;
    virtual void releaseKeyboard() = 0;
    virtual bool keyboardGrabbed() const = 0;

    // Closes the other regions' overlays before opener shows its own.
    virtual void dismissOthers(View* opener) = 0;
    // Switches between the basic and the advanced view.
    virtual void toggleAdvanced() = 0;
    // For work that blocks (a file chooser, writing a file): work runs once this tick has let
    // go of the window, so the host's calls are not held up meanwhile; it must not touch the
    // window. done then runs with the window held again, in the same tick, to show the outcome.
    virtual void runUnlocked(std::function<void()> work, std::function<void()> done) = 0;

    // The window's X connection and window, for a drag-and-drop source.
    virtual Display* display() const = 0;
    virtual unsigned long windowId() const = 0;

protected:
    ~WindowContext() = default;
};

class View {
public:
    explicit View(WindowContext& ctx) : ctx_(ctx) {}
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Draws what changes only with the layout or the scale into the window's static layer.
    virtual void paintStatic(cairo_t* cr) { (void)cr; }
    // Draws the rest over it at every paint.
    virtual void paint(cairo_t* cr) { (void)cr; }
    // Asked at every tick while the window is shown: whether something this region draws
    // changed by itself.
    virtual bool needsPaint() { return false; }
    // Called at every tick before the paint test, for work that runs on the window's clock.
    virtual void idle() {}
    // The layout or the scale changed; positions and cached drawings are stale.
    virtual void layoutChanged() {}

    // Every press, before any region handles it.
    virtual void pressSeen(const Press& p) { (void)p; }
    virtual PressResult press(const Press& p) {
        (void)p;
        return PressResult::Ignored;
    }
    // Pointer motion without a drag; true when this region takes the pointer, so that the
    // regions behind it do not track it.
    virtual bool hover(double x, double y) {
        (void)x;
        (void)y;
        return false;
    }
    // The pointer left the window (not called during a drag).
    virtual void leave() {}
    virtual void dragTo(double x, double y, bool shift) {
        (void)x;
        (void)y;
        (void)shift;
    }
    virtual void dragEnd() {}
    virtual bool key(const Key& k) {
        (void)k;
        return false;
    }
    virtual void dismiss(Dismiss why) { (void)why; }
    // Sees every X event first; true when it used it (a drag-and-drop in flight).
    virtual bool rawEvent(const XEvent& event) {
        (void)event;
        return false;
    }

protected:
    WindowContext& ctx_;
};

} // namespace plugincore
