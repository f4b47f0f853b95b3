#pragma once

// One entry of a plug-in's preset list, as the editor's browser shows it. The preset library
// builds the list; the editor reads it through GuiDelegate.

#include <string>

namespace plugincore {

struct GuiPreset {
    std::string name;
    std::string description;
    std::string builtinKey; // key of a built-in preset; empty for a user preset
    std::string path;       // file of a user preset; empty for a built-in
    bool isUser = false;
    std::string folder; // browser folder; empty for user presets at the top level
};

} // namespace plugincore
