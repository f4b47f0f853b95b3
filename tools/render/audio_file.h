#pragma once

// Writes the rendered stereo output through libsndfile in the chosen format. The file is
// written beside --out and takes its place only when complete. Keeps the peak and RMS of what
// the plug-in produced for the summary line.

#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

#include "output_format.h"
#include "replacing_file.h"

namespace mirzobaltek::render {

struct LevelStats {
    int64_t frames = 0;
    double peak = 0.0; // largest absolute sample of either channel
    double rms = 0.0;  // over both channels
    int64_t nonFinite = 0;
};

class AudioFile {
public:
    AudioFile() = default;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
    ~AudioFile();

    // Starts the file for path. False with "cannot write '<path>': <reason>" in error.
    bool open(const std::string& path, const OutputFormat& format, int sampleRate,
              std::string& error);

    // Appends frames of left and right. False with the same kind of message on a failed write.
    bool write(const float* left, const float* right, uint32_t frames, std::string& error);

    // Finishes the file and puts it in place of path. False when it could not be completed;
    // whatever was at path before is then left as it was.
    bool commit(std::string& error);

    LevelStats stats() const;

private:
    void closeQuietly();

    ReplacingFile target_;
    SNDFILE* file_ = nullptr;
    std::vector<float> interleaved_;
    int64_t frames_ = 0;
    double peak_ = 0.0;
    double sumSquares_ = 0.0;
    int64_t nonFinite_ = 0;
};

} // namespace mirzobaltek::render
