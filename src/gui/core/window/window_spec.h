#pragma once

// WindowSpec: everything product-specific the editor window needs, in one record, so the window
// code itself is generic over the product. The product fills a constant and adds the run-time
// parts (the parameter table, its bank access, its host, an ornament) when it opens the editor.

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/core/window/draw.h"
#include "params/core/param_desc.h"

namespace plugincore {

class HeaderOrnament;
class PatternAccess;
class View;
class WindowContext;
class WindowHost;
struct PresetContext;

// An id that names no parameter, for the optional ids below.
inline constexpr std::uint32_t kNoParam = 0xFFFFFFFFu;

// A parameter id with this bit set in a panel's list is a half-height cell: two such ids in a
// row share one grid slot, the first in its upper half and the second in its lower half.
inline constexpr std::uint32_t kHalfCell = 0x80000000u;

struct PanelSpec {
    const char* title;
    int columns;
    int gridRows;
    const std::uint32_t* params;
    int paramCount;
};

// Builds a window's regions, front to back: the product chooses which regions its window has
// and in which order input reaches them.
using MakeViews = std::vector<std::unique_ptr<View>> (*)(WindowContext& ctx);

struct WindowSpec {
    const char* titleFirst = "";
    const char* titleSecond = "";
    const char* subtitle = "";
    const char* version = "";
    Palette palette{};
    const PanelSpec* panels = nullptr;
    int panelCount = 0;
    const int* rowStart = nullptr; // first panel of each panel row
    const int* rowCount = nullptr; // panels in each panel row
    int rowTotal = 0;
    int baseWidth = 0;  // design width of the content; the window adds 16 either side
    int baseHeight = 0; // design height of the basic view
    const ParamDesc* params = nullptr;
    std::uint32_t paramCount = 0;
    HeaderOrnament* ornament = nullptr; // may be null
    bool ownsOrnament = false;          // the window deletes the ornament
    PatternAccess* patterns = nullptr;  // may be null: no sequencer and bank regions
    int maxSteps = 0;
    int patternCount = 0;
    std::uint32_t patternParam = 0;
    std::uint32_t chainModeParam = 0;
    std::uint32_t chainLengthParam = 0;
    std::uint32_t chainRepeatParam = 0;
    std::uint32_t triggerParam = 0;
    // The generator's seed, typed in the sequencer's toolbar, and the pattern octave its octave
    // buttons set; kNoParam where the product has none.
    std::uint32_t seedParam = kNoParam;
    std::uint32_t patternOctaveParam = kNoParam;
    int advancedRow = 0;                      // first panel row shown only in the advanced view
    const char* advancedLabel = nullptr;      // null: "ADVANCED"
    int advancedHeight = 0;                   // design height of the advanced view
    const std::uint32_t* resetKeep = nullptr; // ids RESET leaves alone
    int resetKeepCount = 0;
    WindowHost* host = nullptr; // may be null: no advanced view, no resize requests
    // The product's preset files, for the pack extension the file chooser filters by; may be
    // null (the extension is then taken from the delegate's pack path).
    const PresetContext* presets = nullptr;
    MakeViews makeViews = nullptr; // the window's regions; null: none
};

// The record of id in the WindowSpec's parameter table, or null when there is none.
inline const ParamDesc* specParam(const WindowSpec& spec, std::uint32_t id) {
    return paramByIdIn(spec.params, spec.paramCount, id);
}

// The advanced view exists only with a host to remember it and a row to split at.
inline bool advancedOffered(const WindowSpec& spec) {
    return spec.host != nullptr && spec.advancedRow > 0 && spec.advancedRow < spec.rowTotal;
}

// The sequencer and bank regions exist only with bank access and a pattern length.
inline bool hasPatternView(const WindowSpec& spec) {
    return spec.patterns != nullptr && spec.maxSteps >= 1;
}

inline int designWidth(const WindowSpec& spec) {
    return spec.baseWidth + 32;
}

inline int designHeight(const WindowSpec& spec, bool advancedOpen) {
    return advancedOpen && spec.advancedHeight > 0 ? spec.advancedHeight : spec.baseHeight;
}

} // namespace plugincore
