#pragma once

// Which audio file the render writes, chosen by the output file's extension and --bits.

#include <string>

namespace mirzobaltek::render {

struct OutputFormat {
    int sfFormat = 0;        // libsndfile's major format | subtype
    bool integerPcm = false; // samples above full scale are clipped in the file
    std::string description; // "32-bit float WAV", for the summary line
};

// .wav (16, 24 or 32f bits; 32f by default), .flac (16 or 24; 24 by default) or .ogg (Vorbis,
// no --bits), the extension in any case. bits is "" when --bits was not given. False with one
// line in error for an unknown extension or a bit depth the format cannot hold.
bool outputFormatFor(const std::string& path, const std::string& bits, OutputFormat& format,
                     std::string& error);

} // namespace mirzobaltek::render
