/*
 * Builds the UI instance's feature list, instantiates it through the binary's UI descriptor, and
 * records what the UI asks of the host. The constructor puts the features chosen in Offer first,
 * then every feature of the shared Features list, then a null terminator, and passes this object
 * as the controller. The static callbacks write, resize and touch cast their handle back to the
 * UiHost and append one line to actions; write also fills writes. idle, show and hide look their
 * interface up through extension_data and return 1 when the UI has none.
 */
#include "lv2/host/lv2_ui_host.h"

#include <cstdint>
#include <cstring>

#include <lv2/instance-access/instance-access.h>

#include "lv2/lv2_ids.h"

namespace lv2test {

UiHost::UiHost(const Binary& binary, Features& features, Plugin& plugin, unsigned long parent,
               Offer offer)
    : desc_(binary.ui) {
    // Both carry this as their handle, which is how the static resize and touch callbacks find the
    // host whose actions they append to.
    resize_ = {this, resize};
    touch_ = {this, touch};
    owned_.reserve(8);
    if (offer.parent)
        owned_.push_back(
            {LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))});
    if (offer.instanceAccess) owned_.push_back({LV2_INSTANCE_ACCESS_URI, plugin.handle()});
    if (offer.resize) owned_.push_back({LV2_UI__resize, &resize_});
    if (offer.touch) owned_.push_back({LV2_UI__touch, &touch_});
    // The idle feature has no data; offering its URI is all it does.
    if (offer.idle) owned_.push_back({LV2_UI__idleInterface, nullptr});
    // list_ keeps addresses of owned_'s elements, so owned_ must not grow or be reassigned once
    // this loop has run.
    for (const LV2_Feature& f : owned_)
        list_.push_back(&f);
    for (const LV2_Feature* const* f = features.list(); *f != nullptr; ++f)
        list_.push_back(*f);
    // LV2 feature arrays end at a null entry; the UI walks list_ until it finds it.
    list_.push_back(nullptr);
    // With no UI descriptor handle_ stays null, ok() is false and the destructor calls nothing.
    if (desc_ == nullptr) return;
    LV2UI_Widget widget = nullptr;
    handle_ = desc_->instantiate(desc_, mirzobaltek::kLv2PluginUri, bundlePath().c_str(), write,
                                 this, &widget, list_.data());
    // The widget pointer is kept as an integer, the same form in which the parent id went in.
    widget_ = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(widget));
}

UiHost::~UiHost() {
    if (handle_ != nullptr) desc_->cleanup(handle_);
}

int UiHost::idle() {
    const auto* iface = static_cast<const LV2UI_Idle_Interface*>(extension(LV2_UI__idleInterface));
    return iface ? iface->idle(handle_) : 1;
}

int UiHost::show() {
    const auto* iface = static_cast<const LV2UI_Show_Interface*>(extension(LV2_UI__showInterface));
    return iface ? iface->show(handle_) : 1;
}

int UiHost::hide() {
    const auto* iface = static_cast<const LV2UI_Show_Interface*>(extension(LV2_UI__showInterface));
    return iface ? iface->hide(handle_) : 1;
}

void UiHost::portEvent(std::uint32_t port, float value) {
    // Format 0 tells the UI the buffer holds one float control value.
    desc_->port_event(handle_, port, sizeof(float), 0, &value);
}

const void* UiHost::extension(const char* uri) const {
    return desc_ && desc_->extension_data ? desc_->extension_data(uri) : nullptr;
}

void UiHost::write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                   std::uint32_t format, const void* buffer) {
    auto* self = static_cast<UiHost*>(controller);
    // Only a 4-byte float in format 0 counts as a control write; anything else leaves a marker in
    // actions and nothing in writes.
    if (format != 0 || size != sizeof(float)) {
        self->actions.push_back("write in another format");
        return;
    }
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof(value));
    // std::to_string prints six decimals, so port 3 set to 0.5 records "write 3 0.500000".
    self->actions.push_back("write " + std::to_string(port) + " " + std::to_string(value));
    self->writes.emplace_back(port, value);
}

int UiHost::resize(LV2UI_Feature_Handle handle, int width, int height) {
    static_cast<UiHost*>(handle)->actions.push_back("resize " + std::to_string(width) + " " +
                                                    std::to_string(height));
    return 0;
}

void UiHost::touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
    static_cast<UiHost*>(handle)->actions.push_back("touch " + std::to_string(port) + " " +
                                                    (grabbed ? "1" : "0"));
}

} // namespace lv2test
