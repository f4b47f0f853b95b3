#include "lv2/lv2_ui.h"

#include <cstring>
#include <memory>

#include <lv2/instance-access/instance-access.h>

#include "plugin/entry.h"

namespace mirzobaltek {

Lv2Ui::Lv2Ui(Lv2Plugin& dsp, LV2UI_Write_Function write, LV2UI_Controller controller,
             const LV2_Feature* const* features)
    : dsp_(dsp), guest_(dsp.guest()), plugin_(dsp.guest().plugin()), write_(write),
      controller_(controller) {
    hostResize_ = static_cast<const LV2UI_Resize*>(lv2Feature(features, LV2_UI__resize));
    if (hostResize_ != nullptr && hostResize_->ui_resize == nullptr) hostResize_ = nullptr;
    hostTouch_ = static_cast<const LV2UI_Touch*>(lv2Feature(features, LV2_UI__touch));
    if (hostTouch_ != nullptr && hostTouch_->touch == nullptr) hostTouch_ = nullptr;
    hostIdles_ = lv2HasFeature(features, LV2_UI__idleInterface);
}

Lv2Ui* Lv2Ui::create(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                     const LV2_Feature* const* features) {
    auto* dsp =
        static_cast<Lv2Plugin*>(const_cast<void*>(lv2Feature(features, LV2_INSTANCE_ACCESS_URI)));
    if (dsp == nullptr || write == nullptr) {
        Lv2Log(features).write(Lv2Log::Level::Error,
                               "the editor needs instance-access and a write function");
        return nullptr;
    }
    std::unique_ptr<Lv2Ui> ui(new Lv2Ui(*dsp, write, controller, features));
    const auto parent = static_cast<unsigned long>(
        reinterpret_cast<std::uintptr_t>(lv2Feature(features, LV2_UI__parent)));
    if (!ui->open(parent)) return nullptr;
    if (widget != nullptr)
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->window_));
    return ui.release();
}

bool Lv2Ui::open(unsigned long parent) {
    const clap_plugin_gui_t* gui = guest_.gui();
    if (gui == nullptr) return false;
    guest_.offerTimers(hostIdles_);
    const std::vector<unsigned long> topBefore = probe_.children(probe_.root());
    if (!gui->create(plugin_, CLAP_WINDOW_API_X11, false)) {
        dsp_.log().write(Lv2Log::Level::Error, "the editor could not open its window");
        guest_.offerTimers(false);
        return false;
    }
    guiCreated_ = true;
    std::uint32_t width = 0, height = 0;
    gui->get_size(plugin_, &width, &height);
    if (parent != 0) {
        const std::vector<unsigned long> before = probe_.children(parent);
        clap_window_t w{};
        w.api = CLAP_WINDOW_API_X11;
        w.x11 = parent;
        if (!gui->set_parent(plugin_, &w)) {
            dsp_.log().write(Lv2Log::Level::Error, "the editor could not be embedded");
            return false;
        }
        window_ = probe_.newWindow(before, probe_.children(parent), width, height);
        embedded_ = true;
    } else {
        // A host without embedding shows the window by itself (ui:showInterface).
        window_ = probe_.newWindow(topBefore, probe_.children(probe_.root()), width, height);
        gui->suggest_title(plugin_, kPluginName);
    }
    if (hostResize_ != nullptr)
        hostResize_->ui_resize(hostResize_->handle, static_cast<int>(width),
                               static_cast<int>(height));
    followedWidth_ = width;
    followedHeight_ = height;
    if (embedded_) {
        gui->show(plugin_);
        shown_ = true;
    }
    dsp_.uiLink().attach();
    return true;
}

Lv2Ui::~Lv2Ui() {
    dsp_.uiLink().detach();
    releaseTouches();
    if (guiCreated_) guest_.gui()->destroy(plugin_);
    guest_.offerTimers(false);
}

// ---- the host's calls ----

void Lv2Ui::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                      const void* buffer) {
    // The editor shows the instance, which run keeps up with the host's ports, and the UI judges
    // what the host holds by what run saw on them: a value told here is known already.
    (void)port;
    (void)size;
    (void)format;
    (void)buffer;
    // Without idle calls this is the UI's only regular turn.
    if (!hostIdles_) pump();
}

int Lv2Ui::idle() {
    pump();
    // A window the UI shows by itself was closed by the user.
    if (!embedded_ && shown_ && window_ != 0 && !probe_.mapped(window_)) {
        shown_ = false;
        return 1;
    }
    return 0;
}

int Lv2Ui::show() {
    if (!guest_.gui()->show(plugin_)) return 1;
    shown_ = true;
    return 0;
}

int Lv2Ui::hide() {
    shown_ = false;
    return guest_.gui()->hide(plugin_) ? 0 : 1;
}

int Lv2Ui::resize(int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    const clap_plugin_gui_t* gui = guest_.gui();
    gui->adjust_size(plugin_, &w, &h);
    return gui->set_size(plugin_, w, h) ? 0 : 1;
}

// ---- the UI's work ----

void Lv2Ui::pump() {
    takeReports();
    writeChangedValues();
    guest_.fireDueTimers();
    guest_.answerCallbackRequest();
    takeResizeRequest();
    followWindowSize();
}

void Lv2Ui::takeReports() {
    UiLink& link = dsp_.uiLink();
    ParamReport r;
    while (link.nextReport(r)) {
        if (r.id >= kLv2ControlPortCount) continue;
        switch (r.kind) {
        case ParamReport::Kind::Begin:
            touch(r.id, true);
            break;
        case ParamReport::Kind::Value:
            offer(r.id, portBits(portValue(kParams[r.id], r.plain)));
            break;
        case ParamReport::Kind::End:
            offer(r.id, instanceBits(r.id));
            touch(r.id, false);
            break;
        }
    }
    // Reports were lost: the values are caught up below, and no gesture may stay open.
    if (link.takeOverflow()) {
        for (std::uint32_t id = 0; id < kLv2ControlPortCount; ++id)
            offer(id, instanceBits(id));
        releaseTouches();
    }
}

// A change no report told of (a preset, a state or an undo in the editor) is written once it has
// held for a round, so that a gesture's reports, which come with the next run, write it first.
void Lv2Ui::writeChangedValues() {
    for (std::uint32_t id = 0; id < kLv2ControlPortCount; ++id) {
        const std::uint32_t bits = instanceBits(id);
        if (!differsFromHost(id, bits)) {
            waiting_[id] = false;
            continue;
        }
        if (waiting_[id] && waitingBits_[id] == bits) {
            offer(id, bits);
            waiting_[id] = false;
        } else {
            waiting_[id] = true;
            waitingBits_[id] = bits;
        }
    }
}

std::uint32_t Lv2Ui::instanceBits(std::uint32_t id) const {
    double plain = kParams[id].defaultValue;
    guest_.params()->get_value(plugin_, id, &plain);
    return portBits(portValue(kParams[id], plain));
}

// What the port holds is what run last saw on it, or what the UI wrote since, as long as run has
// seen nothing newer.
bool Lv2Ui::differsFromHost(std::uint32_t id, std::uint32_t bits) const {
    const std::uint32_t seen = portBits(dsp_.uiLink().seenPort(id));
    if (bits == seen) return false;
    return !(inFlight_[id] && bits == writtenBits_[id] && seen == seenAtWrite_[id]);
}

void Lv2Ui::offer(std::uint32_t id, std::uint32_t bits) {
    if (!differsFromHost(id, bits)) return;
    const float value = portFromBits(bits);
    UiLink& link = dsp_.uiLink();
    // Told to run before the host can hand it back.
    link.wrote(id, value);
    writtenBits_[id] = bits;
    seenAtWrite_[id] = portBits(link.seenPort(id));
    inFlight_[id] = true;
    write_(controller_, id, sizeof(float), 0, &value);
}

void Lv2Ui::touch(std::uint32_t id, bool grabbed) {
    if (touched_[id] == grabbed) return;
    touched_[id] = grabbed;
    if (hostTouch_ != nullptr) hostTouch_->touch(hostTouch_->handle, id, grabbed);
}

void Lv2Ui::releaseTouches() {
    for (std::uint32_t id = 0; id < kLv2ControlPortCount; ++id)
        touch(id, false);
}

void Lv2Ui::takeResizeRequest() {
    std::uint32_t width = 0, height = 0;
    if (!guest_.takeResizeRequest(width, height)) return;
    // A CLAP host answers the request by resizing its container and setting the size.
    if (hostResize_ != nullptr)
        hostResize_->ui_resize(hostResize_->handle, static_cast<int>(width),
                               static_cast<int>(height));
    guest_.gui()->set_size(plugin_, width, height);
    followedWidth_ = width;
    followedHeight_ = height;
}

// suil sizes the editor's window to its container directly; the editor scales to fit.
void Lv2Ui::followWindowSize() {
    if (!embedded_ || window_ == 0) return;
    std::uint32_t width = 0, height = 0;
    if (!probe_.size(window_, width, height)) return;
    if (width == followedWidth_ && height == followedHeight_) return;
    followedWidth_ = width;
    followedHeight_ = height;
    std::uint32_t current = 0, currentHeight = 0;
    const clap_plugin_gui_t* gui = guest_.gui();
    if (gui->get_size(plugin_, &current, &currentHeight) && current == width &&
        currentHeight == height)
        return;
    gui->adjust_size(plugin_, &width, &height);
    gui->set_size(plugin_, width, height);
}

// ---- the descriptor's callbacks ----

namespace lv2uicallbacks {

namespace {

Lv2Ui* self(LV2UI_Handle ui) {
    return static_cast<Lv2Ui*>(ui);
}

int idleCb(LV2UI_Handle ui) {
    if (ui == nullptr) return 1;
    try {
        return self(ui)->idle();
    } catch (...) {
        // A round that could not finish (out of memory) is tried again at the next one.
        return 0;
    }
}

int showCb(LV2UI_Handle ui) {
    return ui ? self(ui)->show() : 1;
}

int hideCb(LV2UI_Handle ui) {
    return ui ? self(ui)->hide() : 1;
}

int resizeCb(LV2UI_Feature_Handle ui, int width, int height) {
    return ui ? self(ui)->resize(width, height) : 1;
}

const LV2UI_Idle_Interface kIdle = {idleCb};
const LV2UI_Show_Interface kShow = {showCb, hideCb};
const LV2UI_Resize kResize = {nullptr, resizeCb};

} // namespace

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    try {
        return Lv2Ui::create(write, controller, widget, features);
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle ui) {
    delete self(ui);
}

void portEvent(LV2UI_Handle ui, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer) {
    if (ui == nullptr) return;
    try {
        self(ui)->portEvent(port, size, format, buffer);
    } catch (...) {
        // A round that could not finish (out of memory) is tried again at the next one.
    }
}

const void* extensionData(const char* uri) {
    if (uri == nullptr) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &kShow;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &kResize;
    return nullptr;
}

} // namespace lv2uicallbacks

} // namespace mirzobaltek
