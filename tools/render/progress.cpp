/*
 * Shows render progress on standard error when it is a terminal. Reports are timed by seconds of
 * rendered sound, not wall-clock time: the first after five seconds of sound, then one per second.
 * finish wipes the line, and the destructor calls it, so the line is also wiped when a render
 * returns early.
 */
#include "progress.h"

#include <cstdio>

#include <unistd.h>

namespace mirzobaltek::render {
namespace {

// Shorter renders finish before a progress line could tell anyone anything.
constexpr double kShowAfterSeconds = 5.0;

} // namespace

// Whether standard error is a terminal is checked once, at construction.
Progress::Progress(double sampleRate, int64_t knownFrames, bool tailOpen)
    : enabled_(isatty(STDERR_FILENO) == 1), sampleRate_(sampleRate), knownFrames_(knownFrames),
      tailOpen_(tailOpen) {
    // At 48000 Hz the first report comes at frame 240000.
    nextReport_ = static_cast<int64_t>(kShowAfterSeconds * sampleRate_);
}

Progress::~Progress() {
    finish();
}

void Progress::update(int64_t framesDone) {
    // A disabled progress never shows anything, so finish has nothing to wipe.
    if (!enabled_ || framesDone < nextReport_) return;
    // Once per second of sound: often enough to watch, rare enough to cost nothing.
    nextReport_ = framesDone + static_cast<int64_t>(sampleRate_);
    const double done = static_cast<double>(framesDone) / sampleRate_;
    const double known = static_cast<double>(knownFrames_) / sampleRate_;
    // In the open tail at 48000 Hz with 10 s playing, frame 720000 shows "rendered 10 s and 5 s of
    // the tail".
    if (tailOpen_ && done > known)
        std::fprintf(stderr, "\rmirzobaltek-render: rendered %.0f s and %.0f s of the tail", known,
                     done - known);
    else if (tailOpen_)
        std::fprintf(stderr, "\rmirzobaltek-render: rendered %.0f s of %.0f s and the tail", done,
                     known);
    else
        std::fprintf(stderr, "\rmirzobaltek-render: rendered %.0f s of %.0f s (%.0f %%)", done,
                     known, known > 0.0 ? 100.0 * done / known : 100.0);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::finish() {
    if (!shown_) return;
    // A carriage return and an erase-to-end-of-line sequence leave the cursor at the start of an
    // empty line.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    // Clearing shown_ makes the destructor's second call do nothing.
    shown_ = false;
}

} // namespace mirzobaltek::render
