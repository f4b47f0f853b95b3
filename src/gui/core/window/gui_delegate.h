#pragma once

// The framework's two editor-side interfaces.
//
// GuiDelegate is how an editor reads and changes its plug-in: parameter values and edit gestures,
// meters, the note display, the preset list and packs. A plug-in implements it; the editor never
// sees the plug-in class or its sound engine. Every operation is callable from the thread that
// runs the editor's clock (the host's main thread or a clock thread of the plug-in): they store
// whole words, use atomics or queue edits, and none of them waits for the audio thread. The
// preset operations read and write files, so they may take a while.
//
// Gui is the window as the plug-in sees it; the plug-in drives it from its CLAP gui extension.

#include <cstdint>
#include <string>
#include <vector>

#include "presets/core/gui_preset.h"

namespace plugincore {

// Operations are listed in the order of their virtual slots; keep it when adding to the class.
class GuiDelegate {
public:
    virtual ~GuiDelegate() = default;

    // Parameters. An edit is a gesture: begin, one or more values, end.
    virtual double guiParamValue(std::uint32_t id) = 0;
    virtual void guiBeginEdit(std::uint32_t id) = 0;
    virtual void guiSetParam(std::uint32_t id, double value) = 0;
    virtual void guiEndEdit(std::uint32_t id) = 0;

    // Feedback from the audio thread, read without synchronisation beyond whole-word stores.
    virtual void guiOutputPeaks(float& left, float& right) = 0;
    virtual std::uint32_t guiVoiceCount() = 0;
    virtual std::uint32_t guiVoiceLimit() = 0;
    virtual std::uint32_t guiEventCounter() { return 0; }

    // Presets. The list is a copy: the plug-in may rebuild its own at any time.
    virtual std::vector<GuiPreset> guiPresets() = 0;
    virtual int guiCurrentPreset() = 0;
    virtual bool guiPresetEdited() = 0;
    virtual void guiLoadPreset(int index) = 0;
    virtual std::string guiSuggestedPresetName() = 0;
    virtual bool guiSavePreset(const std::string& name, std::string& error) = 0;
    virtual bool guiPresetFoldersSupported() { return false; }

    // Preset packs.
    virtual std::vector<std::string> guiPresetPacks() { return {}; }
    virtual std::string guiPackPathFor(const std::string& folder) {
        (void)folder;
        return {};
    }
    virtual bool guiExportPack(const std::string& folder, const std::string& destination,
                               std::string& error) {
        (void)folder;
        (void)destination;
        error = "this plugin has no preset packs";
        return false;
    }
    virtual bool guiImportPack(const std::string& path, std::string& folder, std::string& error) {
        (void)path;
        (void)folder;
        error = "this plugin has no preset packs";
        return false;
    }

    // The header's version text was clicked: play the audition shot.
    virtual void guiVersionClicked() = 0;
    // The editor takes the keyboard, so key releases will not reach the host any more.
    virtual void guiKeyboardTaken() {}
};

// The editor window. Window ids are X11 window ids. The operations may come from the host's
// main thread while tick runs on a clock thread; the window serialises them itself. Its owner
// stops calling tick before it deletes the window.
class Gui {
public:
    virtual ~Gui() = default;

    virtual bool open() = 0;
    virtual bool embed(unsigned long parent) = 0;
    virtual bool setTransientFor(unsigned long window) = 0;
    virtual void setTitle(const char* title) = 0;
    // False when the scale is out of range and was not applied.
    virtual bool setScale(double scale) = 0;
    virtual void size(unsigned* width, unsigned* height) const = 0;
    virtual void designSize(unsigned* width, unsigned* height) const = 0;
    virtual void fitSize(unsigned* width, unsigned* height) const = 0;
    // Applies the nearest size the window accepts; false when that is not the size asked for.
    virtual bool resize(unsigned width, unsigned height) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // One round of the editor's periodic work: events, animation, redraw.
    virtual void tick() = 0;
};

} // namespace plugincore
