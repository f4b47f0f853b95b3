#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "plugin/plugin.h"

namespace mirzobaltek {

// The host's binary state blob, format 4:
//   "MZBK", u32 version, u32 entry count, entries (u32 id, f64 plain value), the bank as u16
//   steps pattern by pattern, one advanced-view byte, 128 map bytes, and per pattern a u8 chain
//   mode with a u16 repeat count. Little-endian, unaligned.
// Versions 0 and 1 held 16 steps per pattern. Any block after the entries may be missing.
//
// A blob comes from outside and is not trusted: everything is read into a staging copy,
// repaired into range, and applied only once the load has succeeded, so a refused blob changes
// nothing.

namespace {

constexpr char kMagic[4] = {'M', 'Z', 'B', 'K'};
constexpr uint32_t kFormatVersion = 4;
constexpr size_t kStateBytes = 17497;
constexpr uint32_t kMaxEntries = 4096;
constexpr uint32_t kFirstVersionWithLongPatterns = 2;
constexpr int kLegacyStepsPerPattern = 16;
constexpr size_t kEntryBytes = 12;
constexpr size_t kChainRecordBytes = 3;
constexpr int32_t kMaxChainRepeat = 256;

// ---- little-endian fields ----

void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putF64(std::vector<uint8_t>& out, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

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

bool mapByteValid(uint8_t byte) {
    return byte < kPatternCount || byte == kMapNextPattern || byte == kMapPreviousPattern ||
           byte == kMapUnmapped;
}

// Everything a blob may carry, before it is applied.
struct StagedState {
    std::array<double, kParamCount> params{};
    std::array<bool, kParamCount> haveParam{};
    PatternBank bank{};
    int patternsRead = 0;
    bool advancedOpen = false;
    bool haveAdvanced = false;
    std::array<uint8_t, 128> noteMap{};
    bool haveMap = false;
    std::array<int32_t, kPatternCount> chainMode{};
    std::array<int32_t, kPatternCount> chainRepeat{};
    bool haveChains = false;
};

} // namespace

bool MirzoBaltekPlugin::stateSave(const clap_ostream_t* stream) {
    if (!stream || !stream->write) return false;
    std::vector<uint8_t> blob;
    try {
        blob.reserve(kStateBytes);
    } catch (const std::bad_alloc&) {
        return false; // nothing may throw back into the host
    }
    blob.insert(blob.end(), kMagic, kMagic + 4);
    putU32(blob, kFormatVersion);
    putU32(blob, kParamCount);
    for (uint32_t id = 0; id < kParamCount; ++id) {
        putU32(blob, id);
        putF64(blob, paramValues[id].load(std::memory_order_relaxed));
    }
    for (int i = 0; i < kBankSize; ++i)
        putU16(blob, loadStep(bank, i));
    blob.push_back(advancedOpen.load() ? 1 : 0);
    for (const auto& entry : seq.noteMap)
        blob.push_back(entry.load(std::memory_order_relaxed));
    for (int p = 0; p < kPatternCount; ++p) {
        blob.push_back(static_cast<uint8_t>(seq.chainMode[p].load(std::memory_order_relaxed)));
        putU16(blob, static_cast<uint16_t>(seq.chainRepeat[p].load(std::memory_order_relaxed)));
    }

    size_t written = 0;
    while (written < blob.size()) {
        const int64_t n = stream->write(stream, blob.data() + written, blob.size() - written);
        if (n <= 0 || static_cast<uint64_t>(n) > blob.size() - written) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool MirzoBaltekPlugin::stateLoad(const clap_istream_t* stream) {
    if (!stream || !stream->read) return false;
    uint8_t header[12];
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
        uint8_t entry[kEntryBytes];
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
        std::array<uint8_t, 2 * kStepCount> raw{};
        if (!readField(stream, raw.data(), 2 * static_cast<uint64_t>(stepsPerPattern))) break;
        for (int s = 0; s < kStepCount; ++s)
            staged->bank[p * kStepCount + s] =
                s < stepsPerPattern ? repairedStep(getU16(&raw[2 * s])) : kEmptyStep;
        staged->patternsRead = p + 1;
    }

    uint8_t flag = 0;
    if (readField(stream, &flag, 1)) {
        staged->advancedOpen = flag != 0;
        staged->haveAdvanced = true;
    }

    if (readField(stream, staged->noteMap.data(), staged->noteMap.size())) {
        staged->haveMap = true;
        for (uint8_t& byte : staged->noteMap)
            if (!mapByteValid(byte)) byte = kMapUnmapped;
    }

    std::array<uint8_t, kPatternCount * kChainRecordBytes> chains{};
    if (readField(stream, chains.data(), chains.size())) {
        staged->haveChains = true;
        for (int p = 0; p < kPatternCount; ++p) {
            const uint8_t* record = &chains[p * kChainRecordBytes];
            staged->chainMode[p] = record[0] <= kChainRandom ? record[0] : kChainStay;
            staged->chainRepeat[p] = std::clamp<int32_t>(getU16(record + 1), 1, kMaxChainRepeat);
        }
    }

    // The load has succeeded: apply what the blob carried, each datum as one whole word.
    for (uint32_t id = 0; id < kParamCount; ++id)
        if (staged->haveParam[id]) paramValues[id].store(staged->params[id]);
    for (int i = 0; i < staged->patternsRead * kStepCount; ++i)
        storeStep(bank, i, staged->bank[i]);
    if (staged->haveAdvanced) advancedOpen.store(staged->advancedOpen);
    if (staged->haveMap) {
        for (int key = 0; key < 128; ++key)
            seq.noteMap[key].store(staged->noteMap[key], std::memory_order_relaxed);
    }
    if (staged->haveChains) {
        for (int p = 0; p < kPatternCount; ++p) {
            seq.chainMode[p].store(staged->chainMode[p], std::memory_order_relaxed);
            seq.chainRepeat[p].store(staged->chainRepeat[p], std::memory_order_relaxed);
        }
    } else {
        setChainFromLegacy();
    }

    paramsDirty.store(true);
    const auto* params = static_cast<const clap_host_params_t*>(hostExtension(CLAP_EXT_PARAMS));
    if (params && params->rescan)
        params->rescan(host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    return true;
}

namespace {

bool stateSaveCb(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    MirzoBaltekPlugin* p = MirzoBaltekPlugin::fromClap(plugin);
    return p && p->stateSave(stream);
}

bool stateLoadCb(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    MirzoBaltekPlugin* p = MirzoBaltekPlugin::fromClap(plugin);
    return p && p->stateLoad(stream);
}

} // namespace

const clap_plugin_state_t kStateExt = {stateSaveCb, stateLoadCb};

} // namespace mirzobaltek
