#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "plugin/state_blob.h"

namespace mirzobaltek {

// A blob comes from outside and is not trusted: everything is read into a staging copy,
// repaired into range, and applied only once the load has succeeded, so a refused blob changes
// nothing.

namespace {

constexpr char kMagic[4] = {'M', 'Z', 'B', 'K'};
constexpr uint32_t kFormatVersion = 4;
constexpr uint32_t kMaxEntries = 4096;
constexpr uint32_t kFirstVersionWithLongPatterns = 2;
constexpr int kLegacyStepsPerPattern = 16;

// ---- little-endian fields ----

// Writes fields one after another into a blob sized beforehand.
struct FieldWriter {
    uint8_t* at;

    void u8(uint8_t v) { *at++ = v; }
    void u16(uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        bytes(b, sizeof(b));
    }
    void u32(uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        bytes(b, sizeof(b));
    }
    void f64(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof(bits));
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<uint8_t>(bits >> (8 * i));
        bytes(b, sizeof(b));
    }
    void bytes(const void* p, size_t n) {
        std::memcpy(at, p, n);
        at += n;
    }
};

uint16_t getU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

double getF64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// Reads until size bytes have arrived or the stream stops giving any; hosts may hand over a
// blob in pieces of any size. Returns whether the whole field arrived.
bool readField(const clap_istream_t* stream, uint8_t* buffer, uint64_t size) {
    uint64_t got = 0;
    while (got < size) {
        const int64_t n = stream->read(stream, buffer + got, size - got);
        if (n <= 0 || static_cast<uint64_t>(n) > size - got) return false;
        got += static_cast<uint64_t>(n);
    }
    return true;
}

// Packing again keeps every value the editor can write and turns stray bits (a note nibble
// above B, an octave beyond two, the unused top bits) into a step inside the playable range.
uint16_t repairedStep(uint16_t packed) {
    return Step::unpack(packed).pack();
}

// Everything a blob may carry, before it is applied.
struct StagedState {
    std::array<double, kParamCount> params{};
    std::array<bool, kParamCount> haveParam{};
    PatternBank bank{};
    int patternsRead = 0;
    bool advancedOpen = false;
    bool haveAdvanced = false;
    std::array<uint8_t, kStateMapBytes> noteMap{};
    bool haveMap = false;
    std::array<int32_t, kPatternCount> chainMode{};
    std::array<int32_t, kPatternCount> chainRepeat{};
    bool haveChains = false;
};

} // namespace

bool saveState(const ParamStore& params, const SequenceData& data, bool advancedOpen,
               const clap_ostream_t* stream) {
    if (!stream || !stream->write) return false;
    std::vector<uint8_t> blob;
    try {
        blob.resize(kStateBytes);
    } catch (const std::bad_alloc&) {
        return false; // nothing may throw back into the host
    }
    FieldWriter w{blob.data()};
    w.bytes(kMagic, sizeof(kMagic));
    w.u32(kFormatVersion);
    w.u32(kParamCount);
    for (uint32_t id = 0; id < kParamCount; ++id) {
        w.u32(id);
        w.f64(params.shownPlain(id));
    }
    for (int i = 0; i < kBankSize; ++i)
        w.u16(data.stepAt(i));
    w.u8(advancedOpen ? 1 : 0);
    for (int key = 0; key < kMidiKeyCount; ++key)
        w.u8(data.mapByte(key));
    for (int p = 0; p < kPatternCount; ++p) {
        w.u8(static_cast<uint8_t>(data.chainMode(p)));
        w.u16(static_cast<uint16_t>(data.chainRepeat(p)));
    }

    size_t written = 0;
    while (written < blob.size()) {
        const int64_t n = stream->write(stream, blob.data() + written, blob.size() - written);
        if (n <= 0 || static_cast<uint64_t>(n) > blob.size() - written) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool loadState(ParamStore& params, SequenceData& data, plugincore::WindowHost& window,
               const clap_istream_t* stream) {
    if (!stream || !stream->read) return false;
    uint8_t header[kStateHeaderBytes];
    if (!readField(stream, header, sizeof(header))) return false;
    if (std::memcmp(header, kMagic, 4) != 0) return false;
    const uint32_t version = getU32(header + 4);
    const uint32_t count = getU32(header + 8);
    if (version > kFormatVersion || count > kMaxEntries) return false;

    // On the heap: the staged bank alone is 16 KiB, more than a host's main thread may like on
    // its stack.
    std::unique_ptr<StagedState> staged(new (std::nothrow) StagedState);
    if (!staged) return false;

    for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[kStateEntryBytes];
        if (!readField(stream, entry, sizeof(entry))) return false;
        const uint32_t id = getU32(entry);
        if (const plugincore::ParamDesc* desc = paramById(id)) {
            staged->params[id] = plugincore::paramClamp(*desc, getF64(entry + 4));
            staged->haveParam[id] = true;
        }
    }

    const int stepsPerPattern =
        version < kFirstVersionWithLongPatterns ? kLegacyStepsPerPattern : kStepCount;
    for (int p = 0; p < kPatternCount; ++p) {
        std::array<uint8_t, kStateStepBytes * kStepCount> raw{};
        if (!readField(stream, raw.data(),
                       kStateStepBytes * static_cast<uint64_t>(stepsPerPattern)))
            break;
        for (int s = 0; s < kStepCount; ++s)
            staged->bank[p * kStepCount + s] =
                s < stepsPerPattern ? repairedStep(getU16(&raw[kStateStepBytes * s])) : kEmptyStep;
        staged->patternsRead = p + 1;
    }

    uint8_t flag = 0;
    if (readField(stream, &flag, kStateAdvancedBytes)) {
        staged->advancedOpen = flag != 0;
        staged->haveAdvanced = true;
    }

    if (readField(stream, staged->noteMap.data(), staged->noteMap.size())) {
        staged->haveMap = true;
        for (uint8_t& byte : staged->noteMap)
            if (!mapByteValid(byte)) byte = kMapUnmapped;
    }

    std::array<uint8_t, kPatternCount * kStateChainRecordBytes> chains{};
    if (readField(stream, chains.data(), chains.size())) {
        staged->haveChains = true;
        for (int p = 0; p < kPatternCount; ++p) {
            const uint8_t* record = &chains[p * kStateChainRecordBytes];
            staged->chainMode[p] = record[0];
            staged->chainRepeat[p] = getU16(record + 1);
        }
    }

    // The load has succeeded: apply what the blob carried, each datum as one whole word.
    for (uint32_t id = 0; id < kParamCount; ++id)
        if (staged->haveParam[id]) params.submit(ControlThread::Main, id, staged->params[id]);
    for (int i = 0; i < staged->patternsRead * kStepCount; ++i)
        data.setStepAt(i, staged->bank[i]);
    if (staged->haveAdvanced) window.windowSetAdvancedOpen(staged->advancedOpen);
    if (staged->haveMap) {
        for (int key = 0; key < kMidiKeyCount; ++key)
            data.setMapByte(key, staged->noteMap[key]);
    }
    if (staged->haveChains) {
        // Repaired on the way in: an unknown mode is Stay, a count of 0 is 1, above 256 is 256.
        for (int p = 0; p < kPatternCount; ++p) {
            data.setChainMode(p, staged->chainMode[p]);
            data.setChainRepeat(p, staged->chainRepeat[p]);
        }
    } else {
        data.setChainsFromLegacy(params.shownReal(kParamChainMode),
                                 params.shownReal(kParamChainRepeat));
    }
    params.requestSync();
    return true;
}

} // namespace mirzobaltek
