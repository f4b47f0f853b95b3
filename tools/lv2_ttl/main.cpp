// mirzobaltek-lv2-ttl <bundle folder>: writes the LV2 bundle's Turtle files (manifest.ttl,
// MirzoBaltek.ttl, presets.ttl) into the folder, from the parameter table and from the
// built-in presets as the module's own entry loads them. The build runs it for every bundle.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <clap/clap.h>

#include "lv2/lv2_ids.h"
#include "lv2/lv2_presets.h"
#include "lv2/turtle.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return true;
    std::fprintf(stderr, "mirzobaltek-lv2-ttl: cannot write '%s'\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirzobaltek-lv2-ttl <bundle folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<mirzobaltek::Lv2Preset> presets;
    std::string error;
    if (!mirzobaltek::lv2BuiltinPresets(clap_entry, presets, error)) {
        std::fprintf(stderr, "mirzobaltek-lv2-ttl: %s\n", error.c_str());
        return 1;
    }
    const bool ok =
        writeFile(dir + "/" + mirzobaltek::kLv2ManifestFile,
                  mirzobaltek::manifestTurtle(presets)) &&
        writeFile(dir + "/" + mirzobaltek::kLv2PluginFile, mirzobaltek::pluginTurtle()) &&
        writeFile(dir + "/" + mirzobaltek::kLv2PresetsFile, mirzobaltek::presetsTurtle(presets));
    return ok ? 0 : 1;
}
