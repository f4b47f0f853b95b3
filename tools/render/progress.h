#pragma once

// A progress line on standard error while a long render runs, kept on one line with carriage
// returns and wiped when the render ends. Only for a terminal: a log file or a pipe gets none.

#include <cstdint>

namespace mirzobaltek::render {

class Progress {
public:
    // knownFrames is the whole render's length, or the playing part's when the tail's length
    // is found while rendering (tailOpen).
    Progress(double sampleRate, int64_t knownFrames, bool tailOpen);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    void update(int64_t framesDone);
    void finish();

private:
    bool enabled_ = false;
    bool shown_ = false;
    double sampleRate_ = 48000.0;
    int64_t knownFrames_ = 0;
    bool tailOpen_ = false;
    int64_t nextReport_ = 0;
};

} // namespace mirzobaltek::render
