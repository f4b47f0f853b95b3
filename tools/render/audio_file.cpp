/*
 * Streams the render's stereo output into a ReplacingFile through libsndfile, and tallies levels
 * as it goes. open creates the replacing target and hands its descriptor to libsndfile. write
 * interleaves each block, updates peak, sum of squares and non-finite count, then appends the
 * block. commit closes the sound file before asking the target to take the destination's place.
 * The destructor closes a file that was never committed.
 */
#include "audio_file.h"

#include <cmath>

namespace mirzobaltek::render {

AudioFile::~AudioFile() {
    closeQuietly();
}

void AudioFile::closeQuietly() {
    // sf_close's result is ignored here; nulling file_ afterwards stops a second close from commit
    // or the destructor.
    if (file_) sf_close(file_);
    file_ = nullptr;
}

bool AudioFile::open(const std::string& path, const OutputFormat& format, int sampleRate,
                     std::string& error) {
    if (!target_.create(path, error)) return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format.sfFormat;
    // libsndfile closes the descriptor with the file from here on.
    file_ = sf_open_fd(target_.descriptor(), SFM_WRITE, &info, SF_TRUE);
    // Released whether or not sf_open_fd succeeded, so the target never closes this descriptor
    // itself.
    target_.releaseDescriptor();
    if (!file_) {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        // Discarding leaves whatever was at path untouched.
        target_.discard();
        return false;
    }
    // Integer samples above full scale would otherwise wrap round to the opposite sign.
    if (format.integerPcm) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool AudioFile::write(const float* left, const float* right, uint32_t frames, std::string& error) {
    // The buffer is reused across calls and holds two floats per frame; the size_t cast keeps 2 *
    // frames from overflowing uint32_t.
    interleaved_.resize(2 * static_cast<size_t>(frames));
    for (uint32_t i = 0; i < frames; ++i) {
        const float l = left[i];
        const float r = right[i];
        interleaved_[2 * i] = l;
        interleaved_[2 * i + 1] = r;
        // Non-finite samples are still written, but they are only counted. Keeping them out of
        // peak and sum of squares stops one NaN or infinity from turning the RMS into NaN or
        // infinity.
        for (const float s : {l, r}) {
            if (!std::isfinite(s)) {
                ++nonFinite_;
                continue;
            }
            peak_ = std::fmax(peak_, std::fabs(static_cast<double>(s)));
            sumSquares_ += static_cast<double>(s) * s;
        }
    }
    const sf_count_t written = sf_writef_float(file_, interleaved_.data(), frames);
    // A short count means libsndfile stopped partway; frames_ is then left unchanged.
    if (written != static_cast<sf_count_t>(frames)) {
        error = "cannot write '" + target_.destination() + "': " + sf_strerror(file_);
        return false;
    }
    frames_ += frames;
    return true;
}

bool AudioFile::commit(std::string& error) {
    if (!file_) {
        error = "cannot write '" + target_.destination() + "': the file is not open";
        return false;
    }
    // sf_close must report success before the target is committed. A close that fails discards the
    // half-written file instead.
    sf_write_sync(file_);
    const int rc = sf_close(file_);
    file_ = nullptr;
    if (rc != 0) {
        error = "cannot write '" + target_.destination() + "': " + sf_error_number(rc);
        target_.discard();
        return false;
    }
    return target_.commit(error);
}

LevelStats AudioFile::stats() const {
    LevelStats s;
    s.frames = frames_;
    s.peak = peak_;
    // The mean is over both channels, so the divisor is 2 * frames. Non-finite samples count in
    // the divisor but not in the sum. Example: 2 frames with samples 1, -1, 0, 0 give sumSquares
    // 2, and sqrt(2 / 4) ≈ 0.707.
    s.rms = frames_ > 0 ? std::sqrt(sumSquares_ / (2.0 * static_cast<double>(frames_))) : 0.0;
    s.nonFinite = nonFinite_;
    return s;
}

} // namespace mirzobaltek::render
