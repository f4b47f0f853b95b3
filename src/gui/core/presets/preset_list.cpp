/*
 * Holds the editor's copy of the plug-in's presets and tracks the current entry by Identity rather
 * than by index. refresh pulls the entries, current index and edited flag from the GuiDelegate,
 * resolves the current entry either from the plug-in's index or from the identity held so far,
 * bumps the generation and rebuilds the folders. poll is the per-tick check, which calls refresh
 * only when the plug-in's index moves. load finds the entry again by identity in the live list
 * outside the window's lock, then refreshes with the plug-in's answer.
 */
#include "gui/core/presets/preset_list.h"

#include <unordered_map>
#include <utility>

#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/view.h"

namespace plugincore {

PresetList::Identity PresetList::identityOf(const GuiPreset& preset) {
    return {preset.builtinKey, preset.path, preset.name, preset.folder};
}

bool PresetList::Identity::matches(const GuiPreset& preset) const {
    // A plug-in whose presets are neither built-in keys nor files can only be told apart by
    // folder and name.
    if (!key.empty() || !path.empty()) return preset.builtinKey == key && preset.path == path;
    // Reached only when both key and path are empty.
    return preset.name == name && preset.folder == folder;
}

int PresetList::find(const std::vector<GuiPreset>& list, const Identity& id) {
    // An empty identity stands for no current preset and matches nothing.
    if (id.empty()) return -1;
    // The first match wins when identities repeat.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (id.matches(list[i])) return static_cast<int>(i);
    return -1;
}

void PresetList::refresh(GuiDelegate& delegate, Current how) {
    auto fresh = delegate.guiPresets();
    entries_ = std::move(fresh);
    delegateIndex_ = delegate.guiCurrentPreset();
    edited_ = delegate.guiPresetEdited();
    // The first refresh has nothing held yet, so even Keep takes the plug-in's index.
    if (how == Current::FromDelegate || !fetched_) {
        const bool valid =
            delegateIndex_ >= 0 && static_cast<std::size_t>(delegateIndex_) < entries_.size();
        currentId_ =
            valid ? identityOf(entries_[static_cast<std::size_t>(delegateIndex_)]) : Identity{};
    }
    // The index is found again by identity, so with repeated identities the first entry wins.
    current_ = find(entries_, currentId_);
    // A lost entry drops its identity, so a later Keep does not revive it.
    if (current_ < 0) currentId_ = {};
    fetched_ = true;
    // Lets the browser's item cache see that the entries were replaced.
    ++generation_;
    rebuildFolders();
}

bool PresetList::poll(GuiDelegate& delegate) {
    // Only the index is compared; a list that changes under the same index is not noticed here.
    if (!fetched_ || delegate.guiCurrentPreset() != delegateIndex_) {
        refresh(delegate, Current::FromDelegate);
        return true;
    }
    const bool edited = delegate.guiPresetEdited();
    if (edited == edited_) return false;
    edited_ = edited;
    return true;
}

const GuiPreset* PresetList::currentEntry() const {
    return current_ >= 0 ? &entries_[static_cast<std::size_t>(current_)] : nullptr;
}

void PresetList::rebuildFolders() {
    folders_.clear();
    folderCounts_.clear();
    // The string_view keys point into entries_, which is not touched during the loop.
    std::unordered_map<std::string_view, std::size_t> seen;
    int unfiled = 0;
    for (const GuiPreset& p : entries_) {
        if (p.folder.empty()) {
            ++unfiled;
            continue;
        }
        const auto [it, added] = seen.try_emplace(p.folder, folders_.size());
        if (added) {
            folders_.push_back(p.folder);
            folderCounts_.push_back(0);
        }
        ++folderCounts_[it->second];
    }
    // The Unfiled bucket goes last, as an empty name.
    if (unfiled > 0) {
        folders_.emplace_back();
        folderCounts_.push_back(unfiled);
    }
}

int PresetList::countIn(int folder) const {
    if (folder < 0) return static_cast<int>(entries_.size());
    // An index past the folders counts 0.
    return static_cast<std::size_t>(folder) < folderCounts_.size()
               ? folderCounts_[static_cast<std::size_t>(folder)]
               : 0;
}

int PresetList::folderIndex(std::string_view name) const {
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i] == name) return static_cast<int>(i);
    return -1;
}

std::vector<int> PresetList::itemsIn(int folder) const {
    std::vector<int> items;
    // An out-of-range folder is read as All, as -1 is.
    const bool all = folder < 0 || static_cast<std::size_t>(folder) >= folders_.size();
    const std::string* name = all ? nullptr : &folders_[static_cast<std::size_t>(folder)];
    items.reserve(all ? entries_.size() : static_cast<std::size_t>(countIn(folder)));
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (all || entries_[i].folder == *name) items.push_back(static_cast<int>(i));
    return items;
}

std::string PresetList::suggestedName(GuiDelegate& delegate) const {
    const GuiPreset* entry = currentEntry();
    if (entry == nullptr) return delegate.guiSuggestedPresetName();
    // A user preset "Warm" in "Pads" gives "Pads/Warm".
    if (entry->isUser && !entry->folder.empty()) return entry->folder + "/" + entry->name;
    return entry->name;
}

void PresetList::load(WindowContext& ctx, int index, std::function<void()> done) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
    GuiDelegate& delegate = ctx.delegate();
    ctx.runUnlocked(
        [&delegate, id = identityOf(entries_[static_cast<std::size_t>(index)])] {
            const auto& live = delegate.guiPresets();
            const int at = find(live, id);
            // A preset no longer in the live list is not loaded, but the refresh below still runs.
            if (at >= 0) delegate.guiLoadPreset(at);
        },
        [this, &delegate, done = std::move(done)] {
            // FromDelegate, so the copy follows whatever the plug-in made current.
            refresh(delegate, Current::FromDelegate);
            if (done) done();
        });
}

} // namespace plugincore
