#include "interchange/midifile.h"

#include "pattern/steps.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirzobaltek {

namespace {

// One pending channel message.
struct Ev {
    std::int64_t tick;
    std::int32_t order; // at one tick: 0 note-off, 1 controller, 2 note-on
    std::uint8_t bytes[3];
};

void addNote(std::vector<Ev>& events, std::int64_t tick, std::int32_t order, std::uint8_t status,
             int data1, int data2) {
    events.push_back(
        Ev{std::max<std::int64_t>(tick, 0),
           order,
           {status, static_cast<std::uint8_t>(data1 & 0x7F), static_cast<std::uint8_t>(data2)}});
}

// The largest delta a MIDI reader accepts (four bytes of variable-length quantity). No real
// pattern comes near it; it only keeps absurd rates and swings from overflowing the conversion.
constexpr double kMaxTick = 0x0FFFFFFF;

// Nearest tick, halves away from zero; NaN and negative times fall on tick 0.
std::int64_t toTick(double t) {
    if (!(t > 0.0)) return 0;
    return std::llround(std::min(t, kMaxTick));
}

double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Microseconds per quarter note, within the three bytes the tempo meta event has.
std::uint32_t tempoMicroseconds(double bpm) {
    if (!(bpm > 1.0)) return 500000;
    const double us = std::floor(60000000.0 / bpm + 0.5);
    return static_cast<std::uint32_t>(std::clamp(us, 1.0, double(0xFFFFFF)));
}

void pushBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void pushText(std::vector<std::uint8_t>& out, const char* text) {
    for (const char* c = text; *c; ++c)
        out.push_back(static_cast<std::uint8_t>(*c));
}

std::vector<Ev> patternEvents(const MidiExport& e) {
    const int count = std::clamp(e.stepCount, 1, kStepCount);
    const double spb = finiteOr(e.stepsPerBeat, 0.0);
    const double ticksPerStep = kMidiTicksPerQuarter / (spb > 0.0 ? spb : 4.0);
    const double swingShift = (finiteOr(e.swing, 50.0) * 0.01 - 0.5) * 2.0;
    const double gate = std::clamp(finiteOr(e.gate, 0.5), 0.05, 1.0);
    const double threshold = std::clamp(finiteOr(e.accentThreshold, 100.0), -1000.0, 1000.0);
    const int plainVelocity = std::clamp(static_cast<int>(threshold) - 10, 1, 80);

    std::vector<Ev> events;
    events.reserve(static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        const Step s = Step::unpack(e.steps[i]);
        if (s.note < 0) continue;
        const int key = std::clamp(s.note + 12 * s.octave + 36, 0, 127);
        const bool odd = i % 2 == 1;
        // Swing delays the odd steps, so an even step's successor starts late too.
        const double start = (i + (odd ? swingShift : 0.0)) * ticksPerStep;
        const double next = (i + 1 + (odd ? 0.0 : swingShift)) * ticksPerStep;
        // A slide overlaps the next note slightly so a receiving synth legatos into it.
        const double end = s.slide ? next + 0.02 * ticksPerStep : start + (next - start) * gate;
        const std::int64_t on = toTick(start);
        const std::int64_t off = toTick(end);
        const int velocity = s.accent ? 127 : plainVelocity;
        addNote(events, on, 2, 0x90, key, velocity);
        addNote(events, off, 0, 0x80, key, 0);
        if (s.vibrato) {
            addNote(events, on, 1, 0xB0, 1, 127);
            addNote(events, off, 1, 0xB0, 1, 0);
        }
    }
    // Note-offs first at a shared tick, so a note ending where the next one starts never cuts it.
    std::stable_sort(events.begin(), events.end(), [](const Ev& a, const Ev& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    return events;
}

// Creates dir private, or accepts it only if it already is: a real directory owned by us that
// nobody else can enter. Anything else may be another user's trap.
bool privateDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

} // namespace

void pushVar(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

std::vector<std::uint8_t> patternToMidiFile(const MidiExport& exportData) {
    if (exportData.steps == nullptr) return {};
    const std::vector<Ev> events = patternEvents(exportData);
    if (events.empty()) return {};

    std::vector<std::uint8_t> track;
    const std::uint32_t tempo = tempoMicroseconds(exportData.tempo);
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
    track.insert(track.end(),
                 {static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                  static_cast<std::uint8_t>(tempo)});
    track.insert(track.end(), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});

    char name[48];
    const int nameLength =
        std::snprintf(name, sizeof name, "MirzoBaltek Pattern %d", exportData.patternNumber);
    track.insert(track.end(), {0x00, 0xFF, 0x03});
    pushVar(track, static_cast<std::uint64_t>(nameLength));
    pushText(track, name);

    std::int64_t previous = 0;
    for (const Ev& ev : events) {
        pushVar(track, static_cast<std::uint64_t>(ev.tick - previous));
        track.insert(track.end(), ev.bytes, ev.bytes + 3);
        previous = ev.tick;
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file;
    file.reserve(track.size() + 22);
    pushText(file, "MThd");
    pushBig32(file, 6);
    file.insert(file.end(), {0x00, 0x00, 0x00, 0x01, 0x03, 0xC0});
    pushText(file, "MTrk");
    pushBig32(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::string midiExportBase(const char* xdgRuntimeDir, const char* tmpDir) {
    if (xdgRuntimeDir != nullptr && *xdgRuntimeDir != '\0') return xdgRuntimeDir;
    if (tmpDir != nullptr && *tmpDir != '\0') return tmpDir;
    return "/tmp";
}

std::string midiExportPath(std::int32_t patternNumber) {
    const std::string dir =
        midiExportBase(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR")) + "/mirzobaltek";
    if (!privateDirectory(dir)) return {};
    char name[48];
    std::snprintf(name, sizeof name, "MirzoBaltek-Pattern-%02d.mid", patternNumber);
    return dir + "/" + name;
}

bool writeMidiFile(const std::string& path, const std::vector<std::uint8_t>& data,
                   std::string& error) {
    if (path.empty()) {
        error = "no writable temporary directory";
        return false;
    }
    if (data.empty()) {
        error = "the pattern is empty";
        return false;
    }
    // A fresh, exclusively created file beside the target: nothing that was planted at the
    // target (a link, a hard link to someone's file) is opened or truncated, and a reader never
    // sees half a file.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + path;
        return false;
    }
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (written < data.size() || !closed) {
        ::unlink(temp.c_str());
        error = "short write to " + path;
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace mirzobaltek
