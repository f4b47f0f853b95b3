// Import speed: a 1 MB MIDI file built in memory (target under 50 ms) and a folder of 500
// pattern files written into a user preset folder (target under 2 s).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interchange/folderimport.h"
#include "interchange/midifile_import.h"

namespace {

namespace fs = std::filesystem;

// Writes v as four bytes, most significant first, the byte order of MIDI chunk lengths; 6 becomes
// 00 00 00 06.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A format-1 file at 96 ppq: a conductor track, then one long bass line of sixteenths in
// running status, with a mod-wheel move every bar, filled to about targetBytes.
std::vector<std::uint8_t> bigMidiFile(std::size_t targetBytes) {
    static const std::uint8_t kLine[16] = {36, 36, 48, 39, 36, 43, 46, 36,
                                           41, 36, 48, 51, 36, 38, 39, 43};
    // The track opens with delta 0 and the note-on status; the first step relies on that status,
    // and every later step sends it again after its delta.
    std::vector<std::uint8_t> track = {0x00, 0x90};
    std::uint32_t step = 0;
    // Each step adds seven bytes, and every sixteenth step four more for the controller, so 16
    // steps take 116 bytes; the loop stops at the first step that reaches targetBytes,
    // overshooting it by at most eleven bytes.
    while (track.size() < targetBytes) {
        const std::uint8_t key = kLine[step % 16];
        const std::uint8_t velocity = (step % 4 == 0) ? 110 : 80;
        // A delta of 12 ticks fits in one variable-length byte; at 96 ppq two of them make the 24
        // ticks of a sixteenth.
        if (step > 0) track.insert(track.end(), {0x0C, 0x90}); // rest of the previous step
        track.insert(track.end(), {key, velocity});
        // This is running status: the off is a note-on with velocity 0, which MIDI treats as a
        // note-off.
        track.insert(track.end(), {0x0C, key, 0x00}); // off after half a step
        // After this controller event the running status is 0xB0, so the explicit 0x90 at the next
        // step is needed for its note.
        if (step % 16 == 15) track.insert(track.end(), {0x00, 0xB0, 0x01, 0x40});
        ++step;
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    // Header chunk: length 6, format 1, two tracks, 96 ticks per quarter; the track count matches
    // the two MTrk chunks appended below.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    const std::vector<std::uint8_t> conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1,
                                                 0x20, 0x00, 0xFF, 0x2F, 0x00};
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put32(file, static_cast<std::uint32_t>(conductor.size()));
    file.insert(file.end(), conductor.begin(), conductor.end());
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put32(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void BM_ImportMidiFile1MB(benchmark::State& state) {
    // The file is built once, outside the timed loop, so only parsing is measured.
    const std::vector<std::uint8_t> file = bigMidiFile(std::size_t{1} << 20);
    for (auto _ : state) {
        mirzobaltek::AblImport out;
        std::string error;
        const bool ok = mirzobaltek::parseMidiPattern(file.data(), file.size(), "Big", out, error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ImportMidiFile1MB)->Unit(benchmark::kMillisecond);

fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "mb-bench-import-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer; on failure
    // the empty path tells the caller to skip.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// 500 ABL files of 16 steps with a knob comment, in ten folders, each with a companion file.
void writePatternFolder(const fs::path& dir) {
    static const char* kNotes[] = {"C-2", "C-3", "D#2", "G-2", "A#2", "F-2", "C-1", "G#2"};
    for (int i = 0; i < 500; ++i) {
        const fs::path folder = dir / ("Bank " + std::to_string(i % 10));
        fs::create_directories(folder);
        std::string text = "; Meta tag\n; Cutoff: 0.4 Resonance: 0.7 Decay: 0.3\n";
        for (int s = 0; s < 16; ++s) {
            text += std::string(kNotes[(i + s * 3) % 8]) + " " + ((s % 5 == 4) ? "0" : "1") + " " +
                    ((s % 3 == 1) ? "1" : "0") + " " + ((s % 4 == 0) ? "1" : "0") + "\n";
        }
        std::ofstream(folder / ("Line " + std::to_string(i) + ".pat")) << text;
        if (i % 2 == 0)
            std::ofstream(folder / ("Line " + std::to_string(i) + ".par")) << "\"Volume\" = 0.7\n";
    }
}

void BM_ImportFolderOf500Patterns(benchmark::State& state) {
    const fs::path root = makeTempDir();
    if (root.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    writePatternFolder(root / "src");
    int round = 0;
    for (auto _ : state) {
        // Each round imports into a new user folder, so no earlier round's files are there; the
        // deletion below is kept out of the timing.
        const std::string userDir = (root / ("user" + std::to_string(round++))).string();
        std::string folder, error;
        const std::int32_t written =
            mirzobaltek::importPatternFiles((root / "src").string(), userDir, folder, error);
        if (written != 500) state.SkipWithError(("import failed: " + error).c_str());
        state.PauseTiming();
        fs::remove_all(userDir);
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_ImportFolderOf500Patterns)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
