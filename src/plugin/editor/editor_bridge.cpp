/*
 * Connects editor calls to the instance's parameter store, pattern bridge, sequencer player,
 * preset controller, feedback feed and host services. An ordinary parameter change is clamped,
 * submitted to the store, marks the preset edited and is queued as a host edit. Chain Mode and
 * Chain Repeat go to the pattern bridge instead, as settings of the pattern on screen, and are
 * neither queued nor marked as edits. Most other calls forward unchanged.
 */
#include "plugin/editor/editor_bridge.h"

namespace mirzobaltek {

EditorBridge::EditorBridge(ParamStore& params, PatternBridge& patterns, SequencerPlayer& player,
                           PresetController& presets, EditorFeed& feed, const HostServices& host)
    : params_(params), patterns_(patterns), player_(player), presets_(presets), feed_(feed),
      host_(host), edits_(params, host) {}

// ---- parameters ----

// Chain Mode and Chain Repeat show and set the pattern on screen's own settings.
double EditorBridge::guiParamValue(std::uint32_t id) {
    // Other ids read the store's shown value, including ids with no descriptor.
    if (isPerPatternParam(id)) return patterns_.shownPatternSetting(id);
    return params_.shownPlain(id);
}

void EditorBridge::guiBeginEdit(std::uint32_t id) {
    // Uses the same filter as guiSetParam, so per-pattern settings and unknown ids send no gesture
    // either.
    if (!isPerPatternParam(id) && paramById(id)) edits_.queue(id, 0.0, EditKind::BeginGesture);
}

void EditorBridge::guiEndEdit(std::uint32_t id) {
    if (!isPerPatternParam(id) && paramById(id)) edits_.queue(id, 0.0, EditKind::EndGesture);
}

void EditorBridge::guiSetParam(std::uint32_t id, double value) {
    const plugincore::ParamDesc* desc = paramById(id);
    if (!desc) return;
    // The value is clamped to the parameter's range before either path sees it.
    const double v = plugincore::paramClamp(*desc, value);
    if (isPerPatternParam(id)) {
        patterns_.setShownPatternSetting(id, v);
        return;
    }
    params_.submit(ControlThread::Editor, id, v);
    presets_.markEdited();
    edits_.queue(id, v, EditKind::SetValue);
}

// ---- feedback ----

void EditorBridge::guiOutputPeaks(float& left, float& right) {
    feed_.peaks(left, right);
}

std::uint32_t EditorBridge::guiVoiceCount() {
    return feed_.voiceCount();
}

std::uint32_t EditorBridge::guiVoiceLimit() {
    // Always reports a limit of one voice, whatever the feed's count.
    return 1;
}

std::uint32_t EditorBridge::guiEventCounter() {
    return feed_.noteStarts();
}

// The next process call plays the audition shot; a sleeping plug-in is woken for it.
void EditorBridge::guiVersionClicked() {
    feed_.askShot();
    host_.requestProcess();
}

// Key releases will no longer reach the host, so the held keys would stick.
void EditorBridge::guiKeyboardTaken() {
    player_.requestClearHeld();
}

// ---- presets ----

std::vector<plugincore::GuiPreset> EditorBridge::guiPresets() {
    return presets_.presets();
}

int EditorBridge::guiCurrentPreset() {
    return presets_.current();
}

bool EditorBridge::guiPresetEdited() {
    return presets_.edited();
}

void EditorBridge::guiLoadPreset(int index) {
    presets_.load(index);
}

std::string EditorBridge::guiSuggestedPresetName() {
    return presets_.suggestedName();
}

bool EditorBridge::guiSavePreset(const std::string& name, std::string& error) {
    return presets_.save(name, error);
}

bool EditorBridge::guiPresetFoldersSupported() {
    return true;
}

std::vector<std::string> EditorBridge::guiPresetPacks() {
    return presets_.packs();
}

std::string EditorBridge::guiPackPathFor(const std::string& folder) {
    return presets_.packPathFor(folder);
}

bool EditorBridge::guiExportPack(const std::string& folder, const std::string& destination,
                                 std::string& error) {
    return presets_.exportPack(folder, destination, error);
}

bool EditorBridge::guiImportPack(const std::string& path, std::string& folder, std::string& error) {
    return presets_.importPack(path, folder, error);
}

// ---- the window ----

void EditorBridge::windowRequestResize(unsigned width, unsigned height) {
    host_.requestResize(width, height);
}

bool EditorBridge::windowAdvancedOpen() {
    // Relaxed ordering is used because the flag is read and written on its own, with no other data
    // ordered against it.
    return advancedOpen_.load(std::memory_order_relaxed);
}

void EditorBridge::windowSetAdvancedOpen(bool open) {
    advancedOpen_.store(open, std::memory_order_relaxed);
}

} // namespace mirzobaltek
