#pragma once

// The editor's copy of the plug-in's preset list, shared by the preset bar, the browser, the save
// dialog and the help line: the entries, the browser's folders with their counts, and which entry
// is current and whether it was edited since.
//
// The current entry is held by what it is (its built-in key or its file path), not by its index.
// A save or an import rebuilds the plug-in's list and moves entries; an index kept across that
// would name another preset, and the name box and SAVE would then point at it. After an import
// the entry held so far stays current wherever it moved; after a load or a save the plug-in's
// own answer is taken, since those set the current preset.
//
// The copy is taken again only when something may have changed it: on opening the browser, after
// the editor's own loads, saves and imports, and when the plug-in reports another current index
// (a load by the host). Reading it costs nothing per frame.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "presets/core/gui_preset.h"

namespace plugincore {

class GuiDelegate;
class WindowContext;

class PresetList {
public:
    // How a fresh copy finds its current entry: the plug-in's current index, or the entry the
    // editor held so far, looked up again by what it is.
    enum class Current { FromDelegate, Keep };

    // Takes a fresh copy of the list.
    void refresh(GuiDelegate& delegate, Current how);
    // Asks the plug-in for its current index and edited flag (two cheap calls, at every tick);
    // takes a fresh copy when the index changed. True when anything shown changed.
    bool poll(GuiDelegate& delegate);

    const std::vector<GuiPreset>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // Index of the current entry, -1 for none.
    int current() const { return current_; }
    const GuiPreset* currentEntry() const;
    bool edited() const { return edited_; }
    // Counts every fresh copy, so that what is derived from the list knows when to redo it.
    unsigned generation() const { return generation_; }

    // The browser's folders: the distinct non-empty folder names in order of first appearance,
    // then "" for the presets without a folder when there are any.
    const std::vector<std::string>& folders() const { return folders_; }
    // Presets in folders()[i]; the whole list for -1.
    int countIn(int folder) const;
    // Position of name in folders(), -1 when absent.
    int folderIndex(std::string_view name) const;
    // Indices of the entries in folders()[folder], in list order; all of them for -1.
    std::vector<int> itemsIn(int folder) const;

    // What SAVE offers: "Folder/Name" for a user preset in a folder, so that saving it again
    // replaces its own file rather than making a copy at the top level; the name for other
    // presets; the plug-in's suggestion when there is no current one.
    std::string suggestedName(GuiDelegate& delegate) const;

    // Loads entry index of this copy: the blocking load runs outside the window's lock, on the
    // plug-in's live list where the same preset is looked up again by what it is. The copy then
    // follows the plug-in's current preset; done runs afterwards with the window held.
    void load(WindowContext& ctx, int index, std::function<void()> done = {});

private:
    struct Identity {
        std::string key;  // built-in key
        std::string path; // user preset file
        std::string name; // with folder, for presets that have neither
        std::string folder;
        bool empty() const { return key.empty() && path.empty() && name.empty(); }
        bool matches(const GuiPreset& preset) const;
    };
    static Identity identityOf(const GuiPreset& preset);
    static int find(const std::vector<GuiPreset>& list, const Identity& id);
    void rebuildFolders();

    std::vector<GuiPreset> entries_;
    std::vector<std::string> folders_;
    std::vector<int> folderCounts_;
    Identity currentId_;
    int current_ = -1;
    int delegateIndex_ = -1; // the plug-in's current index when last asked
    bool edited_ = false;
    bool fetched_ = false;
    unsigned generation_ = 0;
};

} // namespace plugincore
