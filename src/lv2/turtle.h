#pragma once

// The bundle's Turtle files, written from the parameter table, the port layout and the built-in
// presets, so that what the bundle says cannot drift from what the binary does:
// - manifest.ttl: the plug-in, its UI and the presets, with the files that describe them;
// - MirzoBaltek.ttl: the plug-in (features, state, the 69 ports with their ranges, units, menus
//   and groups) and its X11 UI;
// - presets.ttl: the 30 built-in presets, each with every control port's value and the state
//   property (the sound, and the patterns where the preset has them).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "params/param_ids.h"

namespace mirzobaltek {

// A built-in preset as the bundle carries it (lv2_presets.h makes them).
struct Lv2Preset {
    std::string key;
    std::string name;
    std::string description;
    std::array<float, kParamCount> portValues{};
    std::vector<std::uint8_t> state; // the state property's bytes
};

std::string manifestTurtle(const std::vector<Lv2Preset>& presets);
std::string pluginTurtle();
std::string presetsTurtle(const std::vector<Lv2Preset>& presets);

// Helpers the files are written with, exposed for their tests.
// A Turtle string literal, quoted and escaped.
std::string turtleString(const std::string& text);
// The shortest decimal that reads back as exactly v, always with a '.' or an exponent.
std::string turtleNumber(double v);
std::string base64(const std::vector<std::uint8_t>& bytes);

} // namespace mirzobaltek
