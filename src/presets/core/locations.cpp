/*
 * Works out where presets live from a preset context, the loader and the environment, giving an
 * empty string for any location that cannot be found. The factory search asks the dynamic loader
 * for the file holding dsoAnchor, drops the file name and tries a fixed list of folders. User
 * preset paths, and the pack folder beside them, all build on userPresetDir, with file and folder
 * names passed through presetFileStem.
 */
#include "presets/core/locations.h"

#include <cstdlib>

#include <dlfcn.h>
#include <sys/stat.h>

namespace plugincore {

namespace {

const char* orEmpty(const char* s) {
    return s != nullptr ? s : "";
}

// "/a/b/x.so" gives "/a/b"; a path with no '/', or one whose only '/' is the first byte, gives "",
// which callers treat as no location.
std::string withoutLastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash));
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unset, empty or relative value is refused, so no path ever depends on the working directory.
bool absoluteEnv(const char* name, std::string& out) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return false;
    out = value;
    return true;
}

bool allowedInStem(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

// noinline and a side effect the optimiser must keep, so the function has an address of its own.
__attribute__((noinline)) void dsoAnchor() {
    asm volatile("");
}

std::string factoryPresetDir(const PresetContext& ctx) {
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object; then there is no factory folder.
    if (::dladdr(reinterpret_cast<const void*>(&dsoAnchor), &info) == 0) return {};
    if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
    return factoryPresetDirNear(ctx, info.dli_fname);
}

std::string factoryPresetDirNear(const PresetContext& ctx, std::string_view moduleFile) {
    const std::string dir = withoutLastComponent(moduleFile);
    if (dir.empty()) return {};
    const std::string candidates[] = {
        dir + "/presets",
        dir + "/../Resources/presets",
        dir + "/../presets",
        dir + "/" + orEmpty(ctx.productName) + ".clap/presets",
    };
    // Tried in the order listed; the first that exists as a directory wins, so "presets" right
    // beside the module takes priority.
    for (const std::string& candidate : candidates)
        if (isDirectory(candidate)) return candidate;
    return {};
}

std::string userPresetDir(const PresetContext& ctx) {
    const std::string tail = std::string(orEmpty(ctx.productName)) + "/presets";
    std::string base;
    if (absoluteEnv("XDG_CONFIG_HOME", base)) return base + "/" + tail;
    if (absoluteEnv("HOME", base)) return base + "/.config/" + tail;
    return {};
}

std::string presetFileStem(std::string_view text) {
    std::string stem;
    bool previousAllowed = false;
    for (const char ch : text) {
        // Checked before each byte, so the stem stops at the limit; a '_' that lands last is then
        // removed by the trim below.
        if (stem.size() >= kMaxPresetFileStem) break;
        const bool allowed = allowedInStem(static_cast<unsigned char>(ch));
        // "  My  Lead!" becomes "My_Lead": leading blanks add nothing while stem is empty, a run
        // of blanks adds one '_', and the '_' from '!' is trimmed.
        if (allowed)
            stem += ch;
        else if (!stem.empty() && previousAllowed)
            stem += '_';
        previousAllowed = allowed;
    }
    while (!stem.empty() && stem.back() == '_')
        stem.pop_back();
    return stem;
}

std::string userPresetPathIn(const PresetContext& ctx, std::string_view folder,
                             std::string_view name) {
    const std::string dir = userPresetDir(ctx);
    if (dir.empty()) return {};
    std::string file = presetFileStem(name);
    if (file.empty()) file = "preset";
    file += ".";
    file += orEmpty(ctx.extension);
    // A folder such as "../x" becomes "x", so it always names a subfolder; an empty stem puts the
    // file at the top level.
    const std::string sub = presetFileStem(folder);
    if (sub.empty()) return dir + "/" + file;
    return dir + "/" + sub + "/" + file;
}

std::string userPresetPath(const PresetContext& ctx, std::string_view name) {
    return userPresetPathIn(ctx, "", name);
}

std::string presetPackExtension(const PresetContext& ctx) {
    return std::string(orEmpty(ctx.extension)) + "pack";
}

std::string presetPackDir(const PresetContext& ctx) {
    const std::string presets = userPresetDir(ctx);
    if (presets.empty()) return {};
    // The user folder ends in "/presets", so "<base>/<product>/presets" gives
    // "<base>/<product>/packs".
    const std::string parent = withoutLastComponent(presets);
    if (parent.empty()) return {};
    return parent + "/packs";
}

} // namespace plugincore
