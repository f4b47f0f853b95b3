/*
 * Turns the notes the plug-in sent into a format-0, single-track Standard MIDI File and writes it
 * through a ReplacingFile. sentNotesToMidi converts each note's frame to ticks at the render's
 * tempo and closes notes still sounding at the render's end. It sorts by tick, then writes tempo,
 * a 4/4 time signature and the track name before the notes and end of track. writeMidiFile commits
 * the file only after every byte was written.
 */
#include "midi_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "interchange/midi_resolution.h"

namespace mirzobaltek::render {
namespace {

constexpr char kTrackName[] = "MirzoBaltek Note Out";

struct TimedMessage {
    int64_t tick;
    std::array<uint8_t, 3> bytes;
};

void pushBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Emits seven-bit groups most significant first, with the high bit on all but the last. For
// example, 200 becomes 0x81 0x48. Ten groups cover any 64-bit value.
void pushVarLen(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value > 0);
    while (n > 0) {
        --n;
        out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
}

// Scales a 0..1 value to 0..127 and clamps it, with lowest as the floor. For example, 0.5 becomes
// lround(63.5) = 64. Note-ons pass 1, so they never turn into velocity 0, which would read as a
// note-off.
uint8_t dataByte(double unit, int lowest) {
    return static_cast<uint8_t>(
        std::clamp(static_cast<int>(std::lround(unit * 127.0)), lowest, 127));
}

} // namespace

std::vector<uint8_t> sentNotesToMidi(const std::vector<SentNote>& notes, int64_t endFrame,
                                     double tempo, double sampleRate) {
    // Clamped to fit the three-byte tempo field. For example, 120 BPM gives 500000.
    const auto microsPerBeat =
        static_cast<uint32_t>(std::clamp(std::lround(60000000.0 / tempo), 1L, 0xffffffL));
    // Ticks from the tempo the file states, so that its notes play back where they were sent.
    const auto tickAt = [&](int64_t frame) {
        // Seconds times 1e6 over microseconds per beat gives beats. For example, frame 24000 at
        // 48000 Hz and 120 BPM is one quarter's worth of ticks.
        return std::llround(static_cast<double>(frame) / sampleRate * 1e6 / microsPerBeat *
                            kMidiTicksPerQuarter);
    };

    std::vector<TimedMessage> messages;
    // Counts note-ons not yet matched per channel and key. A note-off with no open count is still
    // written, but does not go below 0.
    int open[16][128] = {};
    for (const SentNote& n : notes) {
        const auto channel = static_cast<uint8_t>(n.channel);
        const auto key = static_cast<uint8_t>(n.key);
        if (n.on) {
            ++open[channel][key];
            messages.push_back(
                {tickAt(n.frame), {uint8_t(0x90 | channel), key, dataByte(n.velocity, 1)}});
        } else {
            if (open[channel][key] > 0) --open[channel][key];
            messages.push_back(
                {tickAt(n.frame), {uint8_t(0x80 | channel), key, dataByte(n.velocity, 0)}});
        }
    }
    const int64_t endTick = tickAt(endFrame);
    // Each note still sounding gets a velocity-0 note-off at the render's end.
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            for (int i = 0; i < open[channel][key]; ++i)
                messages.push_back(
                    {endTick, {uint8_t(0x80 | channel), static_cast<uint8_t>(key), 0}});
    // Stable, so events at the same tick keep the order the plug-in sent them in.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.tick < b.tick; });

    std::vector<uint8_t> track;
    track.insert(track.end(), {0x00, 0xff, 0x51, 0x03});
    pushBigEndian(track, microsPerBeat, 3);
    track.insert(track.end(), {0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    track.insert(track.end(), {0x00, 0xff, 0x03});
    pushVarLen(track, sizeof kTrackName - 1);
    track.insert(track.end(), kTrackName, kTrackName + sizeof kTrackName - 1);
    int64_t previous = 0;
    for (const TimedMessage& m : messages) {
        // Deltas never go negative. previous only moves forward.
        pushVarLen(track, static_cast<uint64_t>(std::max<int64_t>(0, m.tick - previous)));
        previous = std::max(previous, m.tick);
        track.insert(track.end(), m.bytes.begin(), m.bytes.end());
    }
    // The end-of-track delta is clamped at 0 when a note was sent at or after the end frame.
    pushVarLen(track, static_cast<uint64_t>(std::max<int64_t>(0, endTick - previous)));
    track.insert(track.end(), {0xff, 0x2f, 0x00});

    // Header length 6, format 0, one track; the division follows.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    pushBigEndian(file, kMidiTicksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    pushBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

bool writeMidiFile(ReplacingFile& file, const std::vector<uint8_t>& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Partial writes continue from where they stopped, and EINTR retries. A zero-byte write is
        // reported as EIO.
        const ssize_t n = ::write(file.descriptor(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error =
                "cannot write '" + file.destination() + "': " + std::strerror(n < 0 ? errno : EIO);
            // Discarding leaves whatever was at the destination as it was.
            file.discard();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return file.commit(error);
}

} // namespace mirzobaltek::render
