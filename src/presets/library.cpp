/*
 * Builds the browser's preset list and does the file work behind it. Built-ins come first, then
 * user files from the user folder and its immediate sub-folders. Each GuiPreset carries either a
 * builtinKey or a path, and the lookups, the host-load reader and the pack export choose their
 * source by which one is set. Saves and pack imports build their target paths through
 * userPresetPathIn under the user preset folder. Directory scans use the error-code overloads, so
 * an unreadable folder gives an empty result instead of an exception.
 */
#include "presets/library.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "presets/builtin_presets.h"
#include "presets/core/locations.h"
#include "presets/instrument_presets.h"

namespace mirzobaltek {

namespace fs = std::filesystem;

namespace {

// The numbered names chooseImportFolder tries when the plain folder name is taken.
constexpr int kFirstNumberedFolder = 2;
constexpr int kLastCheckedFolder = 98;
constexpr int kFallbackFolder = 99;
// Room kept at the end of a shortened stem so any numbered candidate still fits.
constexpr std::size_t kNumberSuffixLength = 3; // "_99"

std::string presetFileSuffix() {
    return std::string(".") + kPresetExtension;
}

bool hasSuffixAndMore(std::string_view name, std::string_view suffix) {
    // Strictly longer, so a file named only by the suffix is not taken as a preset.
    return name.size() > suffix.size() && name.ends_with(suffix);
}

// Regular files (symbolic links followed) whose name is longer than suffix and ends with it.
std::vector<std::pair<std::string, std::string>> filesEndingIn(const std::string& dir,
                                                               std::string_view suffix) {
    std::vector<std::pair<std::string, std::string>> files; // {file name, full path}
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A directory that cannot be opened, or an entry that cannot be read, ends the loop quietly.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!hasSuffixAndMore(name, suffix)) continue;
        std::error_code typeError;
        // is_regular_file follows links; an entry whose type cannot be read counts as not regular.
        if (!it->is_regular_file(typeError)) continue;
        files.emplace_back(std::move(name), it->path().string());
    }
    return files;
}

void scanUserFolder(const std::string& dir, const std::string& folder,
                    std::vector<plugincore::GuiPreset>& out) {
    const std::string suffix = presetFileSuffix();
    for (auto& [name, path] : filesEndingIn(dir, suffix)) {
        plugincore::PresetData data;
        std::string error;
        // Files that fail to read or parse are left out of the list.
        if (!parsePresetFile(path, data, error)) continue;
        plugincore::GuiPreset entry;
        // A preset without a name line takes its file name minus the suffix, e.g.
        // "Bass.mirzobaltek" gives "Bass".
        entry.name = data.name.empty() ? name.substr(0, name.size() - suffix.size()) : data.name;
        entry.description = std::move(data.description);
        entry.path = std::move(path);
        entry.isUser = true;
        // The top level uses "", which sorts before every sub-folder name.
        entry.folder = folder;
        out.push_back(std::move(entry));
    }
}

std::vector<std::string> sortedSubfolders(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // Only immediate sub-folders; their contents are not searched deeper.
        if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The file's name without its folder and without its last extension.
std::string fileStem(std::string_view path) {
    const std::string_view base = path.substr(path.rfind('/') + 1); // npos + 1 is 0
    // With no dot the whole name is kept, e.g. "/p/My Pack.pack" gives "My Pack" and "/p/kit"
    // gives "kit"; a name starting with its only dot gives "".
    return std::string(base.substr(0, base.rfind('.')));
}

// An entry of any kind, a dangling symbolic link included, counts as taken: writing through a
// link could land outside the user folder.
bool nameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A host's key goes into a one-line message as it is, except that line breaks cannot split it.
std::string flattened(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

std::vector<plugincore::PresetPackEntry>
exportEntries(const std::vector<plugincore::GuiPreset>& list, std::string_view folder) {
    std::vector<plugincore::PresetPackEntry> entries;
    for (const plugincore::GuiPreset& preset : list) {
        // Exact match: "" picks the top-level user files, kFactoryFolder the built-ins.
        if (preset.folder != folder) continue;
        std::string text;
        // A built-in is exported by its table text; an unknown key leaves text empty and the entry
        // is dropped below.
        if (!preset.builtinKey.empty()) {
            if (const plugincore::BuiltinPreset* builtin = findBuiltinPreset(preset.builtinKey))
                text = builtin->text;
        } else {
            int systemError = 0;
            // Any read status other than Ok drops the entry rather than failing the export.
            if (plugincore::readFileBytes(preset.path, plugincore::kMaxPresetFileBytes, text,
                                          systemError) != plugincore::FileReadStatus::Ok)
                continue;
        }
        if (text.empty()) continue;
        // The pack stores the display name, not the file name.
        entries.push_back({preset.name, std::move(text)});
    }
    return entries;
}

} // namespace

std::vector<plugincore::GuiPreset> buildPresetList(const std::string& userDir) {
    std::vector<plugincore::GuiPreset> list;
    list.reserve(kBuiltinPresetCount);
    for (const plugincore::BuiltinPreset& builtin : kBuiltinPresets) {
        plugincore::PresetData data;
        std::string error;
        // A built-in that fails to parse is dropped, so list indices need not match table indices.
        if (!parsePreset(builtin.text, std::char_traits<char>::length(builtin.text), data, error))
            continue;
        plugincore::GuiPreset entry;
        // A built-in without a name line is shown by its key.
        entry.name = data.name.empty() ? builtin.key : data.name;
        entry.description = std::move(data.description);
        entry.builtinKey = builtin.key;
        entry.folder = kFactoryFolder;
        list.push_back(std::move(entry));
    }
    if (!isDirectory(userDir)) return list;

    std::vector<plugincore::GuiPreset> user;
    // Top-level files are gathered first, then each sub-folder in name order; the sort below fixes
    // the final order.
    scanUserFolder(userDir, "", user);
    for (const std::string& sub : sortedSubfolders(userDir))
        scanUserFolder(userDir + "/" + sub, sub, user);
    // Byte-wise folder then name, so "" (top level) comes first; built-ins stay ahead, unsorted,
    // in table order.
    std::sort(user.begin(), user.end(),
              [](const plugincore::GuiPreset& a, const plugincore::GuiPreset& b) {
                  if (a.folder != b.folder) return a.folder < b.folder;
                  return a.name < b.name;
              });
    list.insert(list.end(), std::make_move_iterator(user.begin()),
                std::make_move_iterator(user.end()));
    return list;
}

int findPresetByPath(const std::vector<plugincore::GuiPreset>& list, std::string_view path) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i].path.empty() && list[i].path == path) return static_cast<int>(i);
    return -1;
}

int findPresetByKey(const std::vector<plugincore::GuiPreset>& list, std::string_view key) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i].builtinKey.empty() && list[i].builtinKey == key) return static_cast<int>(i);
    return -1;
}

bool readPresetLocation(uint32_t kind, const char* location, const char* loadKey,
                        plugincore::PresetData& preset, PatternData& pattern, std::string& error) {
    // The kind decides which argument is read; the other is ignored.
    if (kind == kPresetLocationFile) {
        if (location == nullptr || location[0] == '\0') {
            error = "missing preset path";
            return false;
        }
        return parsePresetFile(location, preset, &pattern, error);
    }
    if (kind == kPresetLocationPlugin) {
        if (loadKey == nullptr || loadKey[0] == '\0') {
            error = "missing preset load key";
            return false;
        }
        const plugincore::BuiltinPreset* builtin = findBuiltinPreset(loadKey);
        if (builtin == nullptr) {
            // The key is flattened so the message stays on one line.
            error = "unknown built-in preset '" + flattened(loadKey) + "'";
            return false;
        }
        return parsePreset(builtin->text, std::char_traits<char>::length(builtin->text), preset,
                           &pattern, error);
    }
    error = "unsupported location kind";
    return false;
}

SaveTarget splitSaveInput(std::string_view input) {
    // The last separator of either kind splits: "Drums/Sub/Kick " gives folder "Drums_Sub" and
    // name "Kick".
    const std::size_t sep = input.find_last_of("/\\");
    // Without a separator the whole input is the name, untrimmed.
    if (sep == std::string_view::npos) return {"", std::string(input)};
    std::string folder(trimBlanks(input.substr(0, sep)));
    std::replace_if(
        folder.begin(), folder.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    return {std::move(folder), std::string(trimBlanks(input.substr(sep + 1)))};
}

bool saveUserPreset(std::string_view input, const std::vector<plugincore::PresetValue>& values,
                    const PatternData& pattern, std::string& path, std::string& error) {
    SaveTarget target = splitSaveInput(input);
    // Input such as "Drums/" leaves the name empty.
    if (target.name.empty()) {
        error = "Give the preset a name after the folder.";
        return false;
    }
    const std::string file =
        plugincore::userPresetPathIn(presetContext(), target.folder, target.name);
    // An empty path is taken to mean no user folder could be found.
    if (file.empty()) {
        error = kNoUserDirMessage;
        return false;
    }
    plugincore::PresetData preset;
    // Only the name and values are set; the description stays empty.
    preset.name = std::move(target.name);
    preset.values = values;
    if (!plugincore::writePresetFile(file, formatPreset(preset, &pattern), error)) return false;
    // path is written only once the file has been written.
    path = file;
    return true;
}

std::string chooseImportFolder(const std::string& userDir, std::string_view name,
                               std::string_view fallback) {
    // The entries are written through userPresetPathIn, which stems the folder again: every
    // candidate, numbered or not, must already be its own stem or the files land elsewhere.
    std::string base = plugincore::presetFileStem(name);
    // Cut so that base plus "_NN" still fits kMaxPresetFileStem.
    base.resize(std::min(base.size(), plugincore::kMaxPresetFileStem - kNumberSuffixLength));
    // Trailing underscores go, e.g. "Kit__" becomes "Kit"; a stem of only underscores becomes
    // empty and takes fallback.
    while (!base.empty() && base.back() == '_')
        base.pop_back();
    if (base.empty()) base = fallback;
    // The plain name is tried before any numbered one.
    if (!nameTaken(userDir + "/" + base)) return base;
    for (int n = kFirstNumberedFolder; n <= kLastCheckedFolder; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (!nameTaken(userDir + "/" + candidate)) return candidate;
    }
    // The last candidate is returned without a check.
    return base + "_" + std::to_string(kFallbackFolder);
}

bool importPresetPack(const std::string& path, std::string& folder, std::string& error) {
    std::string packName;
    std::vector<plugincore::PresetPackEntry> entries;
    if (!plugincore::parsePresetPackFile(presetContext(), path, packName, entries, error))
        return false;
    // A pack without a name takes its file's stem.
    if (packName.empty()) packName = fileStem(path);
    const std::string dir = userPresetDir();
    if (dir.empty()) {
        error = kNoUserDirMessage;
        return false;
    }
    const std::string target = chooseImportFolder(dir, packName);
    // Cleared so that afterwards error holds only the last failed write, if any.
    error.clear();
    int written = 0;
    for (const plugincore::PresetPackEntry& entry : entries) {
        const std::string file = plugincore::userPresetPathIn(presetContext(), target, entry.name);
        // Entries whose name yields no path are skipped without an error.
        if (file.empty()) continue;
        std::string writeError;
        if (plugincore::writePresetFile(file, entry.text, writeError))
            ++written;
        else
            error = std::move(writeError);
    }
    // Success as soon as one entry was written, even if others failed.
    if (written > 0) {
        folder = target;
        return true;
    }
    // Reached when every entry was skipped without a write error, or the pack had none.
    if (error.empty()) error = "Nothing in the pack could be written.";
    return false;
}

bool exportPresetPack(const std::vector<plugincore::GuiPreset>& list, const std::string& folder,
                      const std::string& destination, std::string& error) {
    const std::vector<plugincore::PresetPackEntry> entries = exportEntries(list, folder);
    if (entries.empty()) {
        error = "That folder has no presets in it.";
        return false;
    }
    // formatPresetPack flattens the names, so no list entry can forge a separator line.
    const std::string packName = folder.empty() ? "Presets" : folder;
    return plugincore::writePresetFile(
        destination, plugincore::formatPresetPack(presetContext(), packName, entries), error);
}

std::vector<std::string> presetPackFiles() {
    const std::string dir = plugincore::presetPackDir(presetContext());
    std::vector<std::string> paths;
    // An empty or missing pack folder gives an empty list.
    if (!isDirectory(dir)) return paths;
    const std::string suffix = "." + plugincore::presetPackExtension(presetContext());
    for (auto& file : filesEndingIn(dir, suffix))
        paths.push_back(std::move(file.second));
    // Sorted by full path, which within one folder is by file name.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string packPathFor(std::string_view folder) {
    const std::string dir = plugincore::presetPackDir(presetContext());
    if (dir.empty()) return {};
    // The top level exports as "presets", and so does a folder whose stem comes out empty.
    std::string stem = plugincore::presetFileStem(folder.empty() ? "presets" : folder);
    if (stem.empty()) stem = "presets";
    return dir + "/" + stem + "." + plugincore::presetPackExtension(presetContext());
}

} // namespace mirzobaltek
