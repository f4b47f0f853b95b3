#pragma once

// Runs the built mirzobaltek-render as a user would, each test in a temporary folder of its
// own that also serves as the user's configuration folder, and reads back what it wrote.

#ifdef MB_RENDER_PATH

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rendertest {

namespace fs = std::filesystem;

struct RunResult {
    bool exited = false; // false when the tool died on a signal
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How the tool is started beyond its arguments.
struct RunSetting {
    uint64_t fileSizeLimit = 0; // bytes a file may grow to; 0 for no limit
    bool errToTerminal = false; // standard error on a pseudo-terminal, as in a shell
};

struct AudioRead {
    bool opened = false;
    SF_INFO info{};
    std::vector<float> samples; // interleaved
};

AudioRead readAudio(const fs::path& p);
float peakOf(const std::vector<float>& samples);
std::string slurp(const fs::path& p);
void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes);
void writeText(const fs::path& p, const std::string& text);
std::string firstLine(const std::string& text);

// A Standard MIDI File of the given tracks' event bytes (each track gets its chunk header).
std::vector<uint8_t> midiFile(int format, int division,
                              const std::vector<std::vector<uint8_t>>& tracks);

class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces {dir}, {module} and {nolib} in s.
    std::string expand(std::string s) const;
    RunResult run(const std::vector<std::string>& args, const RunSetting& setting = {}) const;
    // The names in the test folder, sorted.
    std::vector<std::string> filesInDir() const;

    fs::path dir_;
};

} // namespace rendertest

#endif // MB_RENDER_PATH
