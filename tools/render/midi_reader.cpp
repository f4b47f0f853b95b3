/*
 * Reads a Standard MIDI File under a size cap and turns its notes into note specs timed in beats.
 * parseMidiNotes checks the header, then feeds each MTrk chunk in turn to one Reader. The Reader's
 * open-note map, highest tick and earliest tempo persist across tracks. A note-off closes the
 * oldest matching open note, and notes still open at the end run to the last tick seen. The
 * collected notes are sorted, then converted from ticks to beats by the header's division, with
 * velocity scaled to 0..1.
 */
#include "midi_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirzobaltek::render {
namespace {

// A larger file is not a melody; reading it whole would only cost memory.
constexpr size_t kMaxFileBytes = 64u << 20;
// Far above any bass line, and a bound on what a hostile file can make the render hold.
constexpr size_t kMaxNotes = size_t{1} << 20;

// Most significant byte first. For example, bytes 01 E0 give 480.
uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

struct OpenNote {
    int64_t start;
    int velocity;
};

struct RawNote {
    int64_t start;
    int64_t end;
    int key;
    int velocity;
};

// The state shared by all tracks: notes still sounding carry over from one track to the next,
// as they would if the tracks were merged.
struct Reader {
    // Keyed by (channel, key). The deque is first in, first out, so repeated note-ons of one key
    // are closed oldest first.
    std::map<std::pair<int, int>, std::deque<OpenNote>> open; // by (channel, key)
    std::vector<RawNote> notes;
    // The highest tick reached on any track; notes never ended stretch to it.
    int64_t lastTick = 0;
    // -1 means no tempo seen yet.
    int64_t tempoTick = -1;
    uint32_t microsPerBeat = 0;
    // Counts every note-on, including those refused once the cap is passed.
    size_t started = 0;

    // True only past the cap, so exactly kMaxNotes note-ons are accepted.
    bool full() const { return started > kMaxNotes; }

    void noteOn(int64_t tick, int channel, int key, int velocity) {
        // Incremented even when the note is refused, so full() turns true and readTrack stops.
        if (++started > kMaxNotes) return;
        open[{channel, key}].push_back({tick, velocity});
    }

    // The oldest note of that key on that channel ends.
    void noteOff(int64_t tick, int channel, int key) {
        auto it = open.find({channel, key});
        if (it == open.end() || it->second.empty()) return;
        const OpenNote n = it->second.front();
        it->second.pop_front();
        notes.push_back({n.start, tick, key, n.velocity});
    }

    void tempo(int64_t tick, uint32_t micros) {
        // A zero tempo is ignored. A later or equal tick loses, so of two tempos at tick 0 in
        // different tracks, the first one read is kept.
        if (micros == 0 || (tempoTick >= 0 && tick >= tempoTick)) return;
        tempoTick = tick;
        microsPerBeat = micros;
    }

    void readTrack(const uint8_t* p, const uint8_t* end);
};

// A variable-length quantity of at most four bytes; false when it runs past end or is longer.
bool readVarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    // Seven bits per byte, with the high bit meaning more follows. For example, 0x81 0x00 gives
    // 128. A fourth byte that still has its high bit set fails.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        value = (value << 7) | (b & 0x7f);
        if (!(b & 0x80)) return true;
    }
    return false;
}

void Reader::readTrack(const uint8_t* p, const uint8_t* end) {
    // Each track starts at tick 0 with no running status.
    int64_t tick = 0;
    uint8_t running = 0;
    while (p < end && !full()) {
        uint32_t delta = 0;
        // A delta with no event byte after it ends the track.
        if (!readVarLen(p, end, delta) || p >= end) return;
        tick += delta;
        lastTick = std::max(lastTick, tick);
        uint8_t status = *p;
        // A set high bit is a status byte. Otherwise, the last channel status repeats and this
        // byte is left in place as data.
        if (status & 0x80) {
            ++p;
        } else if (running) {
            status = running; // running status: this byte is already data
        } else {
            // A data byte with no earlier status cannot be read, so the track ends.
            return;
        }
        // Meta events (0xff) and SysEx (0xf0, 0xf7) carry a length and are skipped, apart from
        // tempo and end of track. They do not change running status.
        if (status == 0xff || status == 0xf0 || status == 0xf7) {
            uint8_t type = 0;
            if (status == 0xff) {
                if (p >= end) return;
                type = *p++;
            }
            uint32_t length = 0;
            // A length reaching past the chunk ends the track, so the pointer never leaves the
            // buffer.
            if (!readVarLen(p, end, length) || length > static_cast<uint32_t>(end - p)) return;
            // A tempo meta event holds microseconds per quarter note in three bytes.
            if (status == 0xff && type == 0x51 && length == 3) tempo(tick, bigEndian(p, 3));
            // End of track stops reading even if bytes follow in the chunk.
            if (status == 0xff && type == 0x2f) return;
            p += length;
            continue;
        }
        if (status >= 0xf0) return; // no other system message belongs in a file
        running = status;
        const int kind = status & 0xf0;
        // Program change and channel pressure carry one data byte; every other channel message
        // carries two.
        const int dataBytes = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
        if (end - p < dataBytes) return;
        const int channel = status & 0x0f;
        const int key = p[0] & 0x7f;
        const int velocity = dataBytes == 2 ? p[1] & 0x7f : 0;
        p += dataBytes;
        // A note-on with velocity 0 counts as a note-off. Any other channel message is consumed
        // and ignored.
        if (kind == 0x90 && velocity > 0)
            noteOn(tick, channel, key, velocity);
        else if (kind == 0x80 || kind == 0x90)
            noteOff(tick, channel, key);
    }
}

} // namespace

bool parseMidiNotes(const std::vector<uint8_t>& bytes, MidiFileNotes& out, std::string& error) {
    // Cleared first, so a failed parse leaves no partial result.
    out = MidiFileNotes{};
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    // 14 bytes is the smallest file that holds the ID, the length and the three header fields read
    // below.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        error = "not a MIDI file";
        return false;
    }
    const uint32_t headerLength = bigEndian(data + 4, 4);
    const uint32_t format = bigEndian(data + 8, 2);
    const uint32_t trackCount = bigEndian(data + 10, 2);
    const uint32_t division = bigEndian(data + 12, 2);
    if (headerLength < 6) {
        error = "not a MIDI file";
        return false;
    }
    if (format > 1) {
        error = "a format " + std::to_string(format) + " MIDI file; only format 0 and 1 are played";
        return false;
    }
    if (division & 0x8000) {
        error = "the file is timed in SMPTE frames rather than in beats";
        return false;
    }
    if (division == 0) {
        error = "the file gives no resolution (0 ticks per beat)";
        return false;
    }

    Reader reader;
    // Tracks start after the header length the file states, so a header longer than 6 bytes is
    // stepped over.
    size_t pos = 8 + static_cast<size_t>(headerLength);
    // Stops when fewer than 8 bytes remain for a chunk header, or once trackCount MTrk chunks have
    // been read.
    for (uint32_t track = 0; track < trackCount && pos <= size && size - pos >= 8;) {
        const uint32_t length = bigEndian(data + pos + 4, 4);
        // A chunk claiming more than the file holds is clamped to what remains.
        const size_t available = std::min<size_t>(length, size - pos - 8);
        // Chunks of other kinds may sit between the tracks; they are skipped, not counted.
        if (std::memcmp(data + pos, "MTrk", 4) == 0) {
            reader.readTrack(data + pos + 8, data + pos + 8 + available);
            ++track;
        }
        pos += 8 + available;
    }

    if (reader.full()) {
        error = "the file holds more than " + std::to_string(kMaxNotes) + " notes";
        return false;
    }
    // Notes never ended sound to the end of the file.
    for (auto& [channelKey, pending] : reader.open)
        for (const OpenNote& n : pending)
            reader.notes.push_back(
                {n.start, std::max(n.start + 1, reader.lastTick), channelKey.second, n.velocity});
    if (reader.notes.empty()) {
        error = "the file has no notes in it";
        return false;
    }
    // Stable, so notes with the same start and key keep the order they were read in.
    std::stable_sort(reader.notes.begin(), reader.notes.end(),
                     [](const RawNote& a, const RawNote& b) {
                         return a.start != b.start ? a.start < b.start : a.key < b.key;
                     });
    // For example, with a division of 480, a start tick of 960 is 2.0 beats and a length of 240
    // ticks is 0.5 beats.
    const double ticksPerBeat = division;
    for (const RawNote& n : reader.notes) {
        // A note that ends on its own start tick still sounds for one tick.
        const int64_t length = std::max<int64_t>(1, n.end - n.start);
        out.notes.push_back({n.key, static_cast<double>(n.start) / ticksPerBeat,
                             static_cast<double>(length) / ticksPerBeat, n.velocity / 127.0});
    }
    // For example, 500000 microseconds per beat gives 120 BPM.
    if (reader.microsPerBeat > 0) out.tempo = 60000000.0 / reader.microsPerBeat;
    return true;
}

bool readMidiNotes(const std::string& path, MidiFileNotes& out, std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = "cannot read '" + path + "': " + why;
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    std::vector<uint8_t> bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    int err = ok ? 0 : errno;
    // A directory is refused up front with EISDIR, and a file whose stat size is over the cap with
    // EFBIG.
    if (ok && S_ISDIR(st.st_mode)) {
        ok = false;
        err = EISDIR;
    } else if (ok && static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        ok = false;
        err = EFBIG;
    }
    // The cap is checked again while reading, because stat's size need not match what read
    // delivers. The 64 KiB buffer lives on the stack.
    for (uint8_t chunk[65536]; ok;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // An interrupted read is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() + static_cast<size_t>(n) > kMaxFileBytes) {
            ok = false;
            err = n < 0 ? errno : EFBIG;
        } else if (n == 0) {
            break;
        } else {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    if (!ok) return fail(std::strerror(err));
    if (!parseMidiNotes(bytes, out, error)) {
        // Parse errors name the file with "cannot play", which sets them apart from I/O errors.
        error = "cannot play '" + path + "': " + error;
        return false;
    }
    return true;
}

} // namespace mirzobaltek::render
