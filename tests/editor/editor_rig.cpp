#include "editor/editor_rig.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

#include "gui/core/controls/panels_view.h"
#include "gui/core/window/layout.h"
#include "gui/gui_fakes.h"
#include "gui/instrument_window.h"
#include "plugin/editor/editor_host.h"

namespace editor_test {

namespace {

// Each settle gives the editor this many ticks, so that events the server delivers to the
// editor's connection while a tick runs are still handled before the test looks.
constexpr int kSettleTicks = 3;

} // namespace

int clockThreads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == mirzobaltek::kEditorClockName) ++n;
    }
    return n;
}

std::vector<Gesture> gesturesIn(const mbtest::OutputEvents& out) {
    std::vector<Gesture> g;
    for (std::size_t i = 0; i < out.events.size(); ++i) {
        const clap_event_header_t* h = out.header(i);
        if (h->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) {
            const auto& e = out.as<clap_event_param_gesture_t>(i);
            g.push_back({h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? Gesture::Begin : Gesture::End,
                         e.param_id, 0.0});
        } else if (h->type == CLAP_EVENT_PARAM_VALUE) {
            const auto& e = out.as<clap_event_param_value_t>(i);
            g.push_back({Gesture::Value, e.param_id, e.value});
        }
    }
    return g;
}

EditorRig::EditorRig(RigOptions o) : options(o) {
    host.offerTimerSupport = options.timerSupport;
    inst = std::make_unique<mbtest::Instance>(module, host);
    if (options.open && !open()) throw std::runtime_error("the editor could not be opened");
}

EditorRig::~EditorRig() {
    // The instance closes its editor on destroy; the parent window outlives it.
    inst.reset();
}

bool EditorRig::open() {
    if (!parent.ok() || !inst->guiCreate()) return false;
    if (!inst->guiSetScale(options.scale)) return false;
    uint32_t w = 0, h = 0;
    if (!inst->guiGetSize(&w, &h)) return false;
    parent.resize(w, h);
    if (!inst->guiSetParent(parent.id()) || !inst->guiShow()) return false;
    // Park the pointer outside the editor so that no hover mark depends on where it was.
    input.park();
    settle();
    return true;
}

void EditorRig::fireTimers() {
    // Timers are registered on this thread only; the copy leaves on_timer free to change them.
    const std::set<clap_id> timers = host.timers;
    for (const clap_id id : timers)
        inst->onTimer(id);
}

void EditorRig::settle() {
    parent.sync();
    for (int i = 0; i < kSettleTicks; ++i) {
        if (options.timerSupport) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            fireTimers();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(mirzobaltek::kEditorTickMs + 5));
        }
    }
    parent.sync();
}

bool EditorRig::waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (options.timerSupport) fireTimers();
    }
    return done();
}

void EditorRig::click(double x, double y, int button) {
    input.moveTo(x, y);
    input.press(button);
    input.release(button);
    settle();
}

void EditorRig::type(const std::string& text) {
    input.typeKeys(text);
    settle();
}

bool EditorRig::advancedView() const {
    return editorGeometry().height > static_cast<int>(std::floor(765.0 * options.scale + 0.5));
}

namespace {

// The editor's layout as the module's window builds it: the instrument's spec with a bank and
// a host present (stand-ins here; only their presence shapes the layout).
plugincore::Layout layoutFor(bool advanced) {
    static gui_test::FakePatterns patterns;
    static gui_test::FakeHost host;
    return plugincore::buildLayout(mirzobaltek::windowSpecFor(&patterns, &host), advanced);
}

plugincore::Rect cellRect(bool advanced, clap_id param) {
    const plugincore::Layout layout = layoutFor(advanced);
    const int i = layout.cellIndexOf(param);
    EXPECT_GE(i, 0) << "no cell for parameter " << param;
    return i < 0 ? plugincore::Rect{} : layout.cellRects[static_cast<std::size_t>(i)];
}

EditorRig::Point centre(const plugincore::Rect& r) {
    return {r.x + r.w / 2.0, r.y + r.h / 2.0};
}

} // namespace

EditorRig::Point EditorRig::knobOf(clap_id param) const {
    const plugincore::Rect c = cellRect(advancedView(), param);
    return {c.x + c.w / 2.0, c.y + 46.0};
}

EditorRig::Point EditorRig::valueBoxOf(clap_id param) const {
    return centre(plugincore::valueBox(cellRect(advancedView(), param)));
}

EditorRig::Point EditorRig::menuBoxOf(clap_id param) const {
    const plugincore::Rect c = cellRect(advancedView(), param);
    return {c.x + c.w / 2.0, c.y + (c.h >= 95.0 ? 34.0 : 17.0) + 11.0};
}

EditorRig::Point EditorRig::advancedButton() const {
    return centre(layoutFor(advancedView()).advancedButton);
}

EditorRig::Point EditorRig::resetButton() const {
    return centre(layoutFor(advancedView()).resetButton);
}

EditorRig::Point EditorRig::versionText() {
    return {1396.0, 40.0}; // the middle of the version text, right in the header
}

std::vector<Gesture> EditorRig::flushGestures() {
    mbtest::EventList in;
    mbtest::OutputEvents out;
    inst->params()->flush(inst->clapPlugin(), in.clap(), out.clap());
    return gesturesIn(out);
}

void EditorRig::hostSets(clap_id id, double v) {
    mbtest::EventList in;
    in.paramValue(0, id, v);
    mbtest::OutputEvents out;
    inst->params()->flush(inst->clapPlugin(), in.clap(), out.clap());
}

} // namespace editor_test
