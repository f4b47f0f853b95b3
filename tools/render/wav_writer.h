#pragma once

// Writes the rendered stereo output to a WAV file through libsndfile, as 32-bit float: the
// plug-in renders float, so the file holds exactly what it produced, level above full scale
// included. Keeps the peak and RMS for the summary line.

#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

namespace mirzobaltek::render {

struct LevelStats {
    int64_t frames = 0;
    double peak = 0.0; // largest absolute sample of either channel
    double rms = 0.0;  // over both channels
    int64_t nonFinite = 0;
};

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Creates (or truncates) path. False with "cannot write '<path>': <reason>" in error.
    bool open(const std::string& path, int sampleRate, std::string& error);

    // Appends frames of left and right. False with the same kind of message on a failed write.
    bool write(const float* left, const float* right, uint32_t frames, std::string& error);

    // Finishes the header. False when the file could not be completed.
    bool close(std::string& error);

    LevelStats stats() const;

private:
    SNDFILE* file_ = nullptr;
    std::string path_;
    std::vector<float> interleaved_;
    int64_t frames_ = 0;
    double peak_ = 0.0;
    double sumSquares_ = 0.0;
    int64_t nonFinite_ = 0;
};

} // namespace mirzobaltek::render
