#pragma once

// Preset text: a short, hand-editable file of `key = value` lines. The framework knows nothing
// about the product; the product hands its name, file extension and parameter table over in a
// PresetContext.
//
// Every function here is stateless and may run on any thread. Failures return false and leave
// one line of text in `error`; nothing throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "params/core/param_desc.h"

namespace plugincore {

struct PresetContext {
    const char* productName; // written into headers and used in directory names
    const char* extension;   // preset file extension without the dot; stem of the pack extension
    const ParamDesc* params;
    uint32_t paramCount;
};

struct PresetValue {
    uint32_t id;  // always an id of the context's table
    double value; // plain value, already clamped to the parameter's range
};

struct PresetData {
    std::string name;
    std::string author;
    std::string description;
    std::vector<std::string> features; // in file order
    std::vector<PresetValue> values;   // in line order; a parameter may appear more than once
};

// Files read by the preset code are capped: a real preset with a full pattern bank is about
// 200 KB, a pack holds a folder of them. Anything larger is refused rather than slurped.
inline constexpr std::size_t kMaxPresetFileBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxPresetPackFileBytes = std::size_t{64} << 20;

// Shortest readable text of a value, with '.' as the decimal point in every locale.
std::string formatNumber(double v);

// Strips blanks, tabs, line feeds and carriage returns from both ends in place.
void trim(std::string& s);

// Tabs and line breaks become blanks, then the ends are trimmed: the result fits on one line.
std::string oneLine(std::string_view s);

std::string formatPreset(const PresetContext& ctx, const PresetData& data);

// Parses length bytes at text. data is reset first unless text is null.
bool parsePreset(const PresetContext& ctx, const char* text, std::size_t length, PresetData& data,
                 std::string& error);

// Reads and parses a file; an empty name falls back to the file's base name.
bool parsePresetFile(const PresetContext& ctx, const std::string& path, PresetData& data,
                     std::string& error);

// Writes text to path, creating missing directories. The text goes to a temporary file in the
// same directory, is synced, then renamed over path: an existing file is either replaced whole
// or left untouched, never truncated. An existing read-only file is refused, not replaced.
bool writePresetFile(const std::string& path, const std::string& text, std::string& error);

enum class FileReadStatus {
    Ok,
    CannotOpen, // systemError holds errno
    ReadError,  // a failed read, or the file is larger than maxBytes
};

// Reads a whole file as raw bytes, refusing anything above maxBytes. Opening never blocks on a
// FIFO. out is cleared first.
FileReadStatus readFileBytes(const std::string& path, std::size_t maxBytes, std::string& out,
                             int& systemError);

// readFileBytes with the messages of the preset and pack readers: "cannot open '<path>'", with
// ": <system reason>" appended when withReason is set, or "read error on '<path>'" for a failed
// read or a file above maxBytes.
bool readPresetFileText(const std::string& path, std::size_t maxBytes, bool withReason,
                        std::string& out, std::string& error);

// The system's text for an errno value, thread-safe.
std::string systemErrorText(int err);

} // namespace plugincore
