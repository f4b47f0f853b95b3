#include "gui/gui_fakes.h"

#include "params/param_table.h"

namespace gui_test {

FakeDelegate::FakeDelegate() {
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
        values_.push_back(mirzobaltek::kParams[id].defaultValue);
}

double FakeDelegate::guiParamValue(std::uint32_t id) {
    // A redirected value is read before the lock is taken and without it.
    if (redirect)
        if (const double* v = redirect(id)) return *v;
    const std::lock_guard lock(mutex_);
    // Ids past the table read as 0.0.
    return id < values_.size() ? values_[id] : 0.0;
}

void FakeDelegate::guiBeginEdit(std::uint32_t id) {
    const std::lock_guard lock(mutex_);
    gestures_.push_back({Gesture::Begin, id, 0.0});
}

void FakeDelegate::guiSetParam(std::uint32_t id, double value) {
    // The redirect is resolved before locking so the callback runs without the delegate's lock
    // held. The write and the gesture then happen under it, and a gesture is logged even for an id
    // with nowhere to store its value.
    double* elsewhere = redirect ? redirect(id) : nullptr;
    const std::lock_guard lock(mutex_);
    if (elsewhere != nullptr)
        *elsewhere = value;
    else if (id < values_.size())
        values_[id] = value;
    gestures_.push_back({Gesture::Value, id, value});
}

void FakeDelegate::guiEndEdit(std::uint32_t id) {
    const std::lock_guard lock(mutex_);
    gestures_.push_back({Gesture::End, id, 0.0});
}

void FakeDelegate::guiOutputPeaks(float& left, float& right) {
    left = 0.0f;
    right = 0.0f;
}

bool FakeDelegate::guiSavePreset(const std::string& name, std::string& error) {
    (void)name;
    error = "not here";
    return false;
}

// Stores the value exactly as guiSetParam does but logs no gesture.
void FakeDelegate::set(std::uint32_t id, double value) {
    double* elsewhere = redirect ? redirect(id) : nullptr;
    const std::lock_guard lock(mutex_);
    if (elsewhere != nullptr)
        *elsewhere = value;
    else if (id < values_.size())
        values_[id] = value;
}

// Going through guiParamValue lets redirected ids read from where they live.
double FakeDelegate::value(std::uint32_t id) {
    return guiParamValue(id);
}

// Returns a copy, so the caller can walk it without holding the lock.
std::vector<Gesture> FakeDelegate::gestures() {
    const std::lock_guard lock(mutex_);
    return gestures_;
}

void FakeDelegate::clearGestures() {
    const std::lock_guard lock(mutex_);
    gestures_.clear();
}

void FakeHost::windowRequestResize(unsigned width, unsigned height) {
    {
        const std::lock_guard lock(mutex_);
        requests_.emplace_back(width, height);
    }
    if (onRequest) onRequest(width, height);
}

std::vector<std::pair<unsigned, unsigned>> FakeHost::requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace gui_test
