// Preset packs: any bytes read as a pack file, and any entries written into one.
//
// Invariants: a refused pack says why in one line. Any list of entries, written, reads back as
// that many entries with the same names (flattened to one line) and texts that read as the same
// presets. What a pack holds, written again, always reads as a pack with the same presets; after
// that one normalisation the pack name and entry names come back exactly, and each entry's text
// reads as the same preset and bank and differs at most in what the preset reader ignores: CRs at
// line ends, the blank before a separator-shaped line and trailing blank lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "presets/core/pack.h"
#include "presets/instrument_presets.h"
#include "support/checks.h"

namespace {

struct Pack {
    std::string name;
    std::vector<plugincore::PresetPackEntry> entries;
};

bool readPack(std::string_view text, Pack& out) {
    std::string error;
    const bool ok = plugincore::parsePresetPack(mirzobaltek::presetContext(), text, out.name,
                                                out.entries, error);
    mbfuzz::require(ok || !error.empty(), "a refused pack has no message");
    mbfuzz::require(error.find('\n') == std::string::npos, "an error message spans lines");
    mbfuzz::require(!ok || !out.entries.empty(), "an accepted pack holds no presets");
    return ok;
}

// An entry text as the preset reader sees it, line by line: without the CRs at line ends (the
// pack reader takes one off each line, as a CR LF file needs, so a line ending in several loses
// one per pass), without the blank a separator-shaped line is written with, and without
// trailing blank lines (the pack reader drops them).
std::string meaningfulText(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        out.append(line);
        out += '\n';
    }
    while (out.ends_with("\n\n"))
        out.pop_back();
    return out;
}

// Names exactly, entry texts as the preset reader sees them, and with sameText also the texts
// line by line as meaningfulText reads them.
void requireSameEntries(const Pack& a, const Pack& b, bool sameText) {
    mbfuzz::require(a.name == b.name, "a written pack changed its name");
    mbfuzz::require(a.entries.size() == b.entries.size(), "a written pack lost presets");
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const plugincore::PresetPackEntry& x = a.entries[i];
        const plugincore::PresetPackEntry& y = b.entries[i];
        mbfuzz::require(x.name == y.name, "a written pack changed an entry name");
        mbfuzz::require(!sameText || meaningfulText(x.text) == meaningfulText(y.text),
                        "a written pack changed an entry's text");
        plugincore::PresetData px, py;
        mirzobaltek::PatternData bx, by;
        std::string ex, ey;
        const bool okX = mirzobaltek::parsePreset(x.text.data(), x.text.size(), px, &bx, ex);
        const bool okY = mirzobaltek::parsePreset(y.text.data(), y.text.size(), py, &by, ey);
        mbfuzz::require(okX == okY && ex == ey, "an entry reads differently after writing");
        mbfuzz::require(mbfuzz::samePreset(px, py) && mbfuzz::samePattern(bx, by),
                        "an entry reads as another preset after writing");
    }
}

std::string writePack(const Pack& pack) {
    return plugincore::formatPresetPack(mirzobaltek::presetContext(), pack.name, pack.entries);
}

} // namespace

// The input cut at 0xFF bytes into names and texts: any entries written must read back as
// that many entries with their names flattened and their texts meaning the same presets.
void requireEntriesSurviveWriting(std::string_view input) {
    Pack pack;
    std::vector<std::string_view> pieces;
    for (std::size_t cut; (cut = input.find('\xFF')) != std::string_view::npos;) {
        pieces.push_back(input.substr(0, cut));
        input.remove_prefix(cut + 1);
    }
    pieces.push_back(input);
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
        pack.entries.push_back({std::string(pieces[i]), std::string(pieces[i + 1])});
    if (pack.entries.empty()) return;
    Pack back;
    mbfuzz::require(readPack(writePack(pack), back), "written entries do not read as a pack");
    for (plugincore::PresetPackEntry& entry : pack.entries)
        entry.name = plugincore::oneLine(entry.name);
    requireSameEntries(pack, back, false);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    requireEntriesSurviveWriting(input);
    Pack first;
    if (!readPack(input, first)) return 0;
    for (const plugincore::PresetPackEntry& entry : first.entries)
        mbfuzz::require(entry.name.find('\n') == std::string::npos, "an entry name spans lines");

    Pack second;
    mbfuzz::require(readPack(writePack(first), second), "a written pack does not read");
    mbfuzz::require(second.entries.size() == first.entries.size(),
                    "writing a pack changed its number of presets");
    const std::string text = writePack(second);
    Pack third;
    mbfuzz::require(readPack(text, third), "a pack written twice does not read");
    requireSameEntries(second, third, true);
    return 0;
}
