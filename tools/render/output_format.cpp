/*
 * Chooses the libsndfile format for the output file by matching its lower-cased extension and the
 * --bits text against one table of choices, and words an error from the same table when nothing
 * matches.
 */
#include "output_format.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <sndfile.h>

#include "nearest.h"

namespace mirzobaltek::render {
namespace {

struct FormatChoice {
    const char* extension;
    const char* bits; // "" for a format without a bit depth to choose
    bool isDefault;
    int sfFormat;
    bool integerPcm;
    const char* description;
};

// Rows of one extension are searched in order; with no --bits the row marked isDefault wins,
// otherwise the one whose bits text matches exactly, so "32" does not pick "32f".
constexpr FormatChoice kChoices[] = {
    {"wav", "16", false, SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, "16-bit WAV"},
    {"wav", "24", false, SF_FORMAT_WAV | SF_FORMAT_PCM_24, true, "24-bit WAV"},
    {"wav", "32f", true, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, "32-bit float WAV"},
    {"flac", "16", false, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true, "16-bit FLAC"},
    {"flac", "24", true, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true, "24-bit FLAC"},
    {"ogg", "", true, SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, "Ogg Vorbis"},
};

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "out.d/take" has no extension;
    // "take." gives an empty one, which no row matches.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

bool outputFormatFor(const std::string& path, const std::string& bits, OutputFormat& format,
                     std::string& error) {
    const std::string ext = lowerExtension(path);
    std::vector<std::string> depths;
    bool knownExtension = false;
    for (const FormatChoice& c : kChoices) {
        if (ext != c.extension) continue;
        knownExtension = true;
        if (bits.empty() ? c.isDefault : bits == c.bits) {
            format = {c.sfFormat, c.integerPcm, c.description};
            return true;
        }
        // Collected only from rows that did not match, which on failure is every row of the
        // extension: a .wav with --bits 8 lists "16, 24 or 32f".
        if (*c.bits) depths.push_back(c.bits);
    }
    if (!knownExtension)
        error = "cannot tell the format of '" + path + "' from its extension: use .wav, .flac " +
                "or .ogg";
    else if (depths.empty())
        error = "--bits does not apply to ." + ext + " files";
    else
        error = "bad value '" + bits + "' for --bits: ." + ext + " files hold " +
                listedAsChoice(depths) + " bits";
    return false;
}

} // namespace mirzobaltek::render
