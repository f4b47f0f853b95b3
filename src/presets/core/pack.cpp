/*
 * Writes and reads preset packs: a header of a '#' line and key = value lines, then for each entry
 * a separator line "--- preset: <name> ---" followed by the entry's text. The writer flattens
 * names and puts a blank before any text line that would read back as a separator. The reader
 * walks the text line by line, reads header keys until the first separator, and from then on adds
 * every other line to the current entry. closeEntry removes the blank line the writer puts before
 * each separator, so a text ending in one line feed comes back with the same ending.
 */
#include "presets/core/pack.h"

namespace plugincore {

namespace {

constexpr std::string_view kSeparatorStart = "--- preset: ";
constexpr std::string_view kSeparatorEnd = " ---";

bool separatorName(std::string_view line, std::string_view& name) {
    // Without this check "--- preset: ---" would match both ends by sharing its blank and the name
    // length would wrap; "--- preset:  ---" is the shortest match and gives an empty name.
    if (line.size() < kSeparatorStart.size() + kSeparatorEnd.size()) return false;
    if (!line.starts_with(kSeparatorStart) || !line.ends_with(kSeparatorEnd)) return false;
    name = line.substr(kSeparatorStart.size(),
                       line.size() - kSeparatorStart.size() - kSeparatorEnd.size());
    return true;
}

std::string_view withoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string_view withoutBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return withoutTrailingBlanks(s);
}

// Drops the blank line written before the next separator: the text keeps at most one final
// line feed.
void closeEntry(PresetPackEntry& entry, std::vector<PresetPackEntry>& entries) {
    // "x\n\n\n" becomes "x\n"; an empty text stays empty.
    while (entry.text.size() >= 2 && entry.text.ends_with("\n\n"))
        entry.text.pop_back();
    entries.push_back(std::move(entry));
    // Resets the moved-from entry so the next one starts with an empty name and text.
    entry = PresetPackEntry{};
}

// Appends an entry's text. A line that would read back as a separator (the reader takes one CR
// off each line first) gets a leading blank: the preset reader trims it away, the pack reader no
// longer sees a separator, so no text can split its entry in two.
void appendEntryText(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        // The line keeps its line feed, so the output gets the text's own line endings; a last
        // line without one runs to the end.
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        std::string_view bare = line;
        if (bare.ends_with('\n')) bare.remove_suffix(1);
        if (bare.ends_with('\r')) bare.remove_suffix(1);
        std::string_view name;
        // "--- preset: Bass ---\r\n" is written as " --- preset: Bass ---\r\n".
        if (separatorName(bare, name)) out += ' ';
        out += line;
    }
}

} // namespace

std::string formatPresetPack(const PresetContext& ctx, std::string_view packName,
                             const std::vector<PresetPackEntry>& entries) {
    std::string out = "# ";
    out += ctx.productName != nullptr ? ctx.productName : "";
    // The reader needs only the pack_format key; it never checks its value.
    out += " preset pack\npack_format = 1\npack_name = " + oneLine(packName) + "\n";
    for (const PresetPackEntry& entry : entries) {
        out += "\n";
        out += kSeparatorStart;
        out += oneLine(entry.name);
        out += kSeparatorEnd;
        out += "\n";
        appendEntryText(out, entry.text);
        // Makes the next blank line and separator start on a line of their own.
        if (!entry.text.empty() && entry.text.back() != '\n') out += "\n";
    }
    return out;
}

bool parsePresetPack(const PresetContext& /*ctx*/, std::string_view text, std::string& packName,
                     std::vector<PresetPackEntry>& entries, std::string& error) {
    packName.clear();
    entries.clear();
    bool isPack = false;
    bool inEntry = false;
    PresetPackEntry current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        // Past a final line feed pos reaches text.size(), so no empty last line is read.
        pos = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);

        std::string_view name;
        // Once an entry has begun, no later line counts as a header key, even one that looks like
        // pack_name.
        if (separatorName(line, name)) {
            if (inEntry) closeEntry(current, entries);
            current.name.assign(name);
            inEntry = true;
        } else if (inEntry) {
            current.text.append(line);
            current.text += '\n';
        } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
            const std::string_view key = withoutTrailingBlanks(line.substr(0, eq));
            if (key == "pack_format")
                isPack = true;
            else if (key == "pack_name")
                packName.assign(withoutBlanks(line.substr(eq + 1)));
        }
    }
    if (inEntry) closeEntry(current, entries);
    // On false, packName and entries still hold what was read.
    if (!isPack) {
        error = "not a preset pack: no pack_format line";
        return false;
    }
    if (entries.empty()) {
        error = "the pack holds no presets";
        return false;
    }
    return true;
}

bool parsePresetPackFile(const PresetContext& ctx, const std::string& path, std::string& packName,
                         std::vector<PresetPackEntry>& entries, std::string& error) {
    std::string bytes;
    // Read failures keep the error the file reader gave; parse failures below are prefixed with
    // the path.
    if (!readPresetFileText(path, kMaxPresetPackFileBytes, false, bytes, error)) return false;
    std::string parseError;
    if (!parsePresetPack(ctx, bytes, packName, entries, parseError)) {
        error = path + ": " + parseError;
        return false;
    }
    return true;
}

} // namespace plugincore
