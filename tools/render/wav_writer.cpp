/*
 * Streams stereo float blocks into a WAV file through libsndfile while it tallies peak, RMS and
 * non-finite samples for a summary. The caller calls open, then write once per block, then close;
 * stats may be read at any time and covers only blocks that were written successfully.
 */
#include "wav_writer.h"

#include <cmath>

namespace mirzobaltek::render {

// Closes a file that is still open but drops any error, so callers that need to know whether the
// file was finished must call close() themselves.
WavWriter::~WavWriter() {
    if (file_) sf_close(file_);
}

// path_ is kept even when opening fails so that later messages can name the file. With no handle
// yet, sf_strerror(nullptr) reports why the last open failed.
bool WavWriter::open(const std::string& path, int sampleRate, std::string& error) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    path_ = path;
    if (!file_) {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

// Non-finite samples are still written to the file but are only counted, kept out of the peak and
// the sum of squares, so one NaN cannot poison the level figures.
bool WavWriter::write(const float* left, const float* right, uint32_t frames, std::string& error) {
    interleaved_.resize(2 * static_cast<size_t>(frames));
    for (uint32_t i = 0; i < frames; ++i) {
        const float l = left[i];
        const float r = right[i];
        interleaved_[2 * i] = l;
        interleaved_[2 * i + 1] = r;
        for (const float s : {l, r}) {
            if (!std::isfinite(s)) {
                ++nonFinite_;
                continue;
            }
            peak_ = std::fmax(peak_, std::fabs(static_cast<double>(s)));
            sumSquares_ += static_cast<double>(s) * s;
        }
    }
    // libsndfile counts frames here, one left and right pair each; frames_ grows only after a full
    // write.
    const sf_count_t written = sf_writef_float(file_, interleaved_.data(), frames);
    if (written != static_cast<sf_count_t>(frames)) {
        error = "cannot write '" + path_ + "': " + sf_strerror(file_);
        return false;
    }
    frames_ += frames;
    return true;
}

// Safe to call twice or after a failed open: a null handle returns true. Clearing file_ stops the
// destructor from closing the handle again.
bool WavWriter::close(std::string& error) {
    if (!file_) return true;
    const int rc = sf_close(file_);
    file_ = nullptr;
    if (rc != 0) {
        error = "cannot write '" + path_ + "': " + sf_error_number(rc);
        return false;
    }
    return true;
}

LevelStats WavWriter::stats() const {
    LevelStats s;
    s.frames = frames_;
    s.peak = peak_;
    // The sum covers both channels, hence the division by 2·frames. For example, one frame with
    // left 0.5 and right NaN gives 0.25 / 2, an RMS of about 0.354; the non-finite sample still
    // counts in the divisor.
    s.rms = frames_ > 0 ? std::sqrt(sumSquares_ / (2.0 * static_cast<double>(frames_))) : 0.0;
    s.nonFinite = nonFinite_;
    return s;
}

} // namespace mirzobaltek::render
