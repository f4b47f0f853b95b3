// The host state blob through the module's state extension: the version 4 layout byte for byte,
// round trips between instances, older versions, truncated and hostile blobs, and streams that
// move a few bytes per call.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "integration/seq_host_rig.h"
#include "params/param_ids.h"

namespace seqtest {
namespace {

using mirzobaltek::kParamCutoff, mirzobaltek::kParamVolume;

// Layout sizes: a 12-byte header plus 65 entries of 12 bytes puts the bank at 792. 64 patterns of
// 128 two-byte steps add 16384, reaching 17176. After that come one advanced byte, 128 map bytes
// at 17177, and 64 three-byte chain records at 17305, for 17497 bytes in total.
constexpr size_t kBlobSize = 17497;
constexpr size_t kBankAt = 792;
constexpr size_t kAdvancedAt = 17176;
constexpr size_t kMapAt = 17177;
constexpr size_t kChainsAt = 17305;
constexpr uint32_t kParams = 65;
// This is the step value saved for an empty step, as the layout test checks.
constexpr uint16_t kEmpty = 0x0010;

// A blob written field by field, little-endian.
struct Blob {
    std::vector<uint8_t> bytes;

    Blob& raw(const char* text) {
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        return *this;
    }
    Blob& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // The low byte is written first, and wider values are built from two halves, low half first,
    // so the result is little-endian whatever the host's byte order.
    Blob& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Blob& u32(uint32_t v) {
        return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16));
    }
    // memcpy moves the double's bit pattern unchanged, so NaN payloads and infinities are written
    // exactly as given.
    Blob& f64(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof(bits));
        return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
    }
    // One entry is a u32 id followed by an f64 value, 12 bytes in all, matching the 12 * id stride
    // used by the readers.
    Blob& entry(uint32_t id, double value) { return u32(id).f64(value); }
    // A header followed by every parameter at its table default.
    static Blob withDefaults(Session& s, uint32_t version) {
        // Defaults are read from the live instance's get_info, so the blob follows the table
        // instead of copying its numbers.
        Blob b;
        b.raw("MZBK").u32(version).u32(kParams);
        const clap_plugin_params_t* params = s.inst->params();
        for (uint32_t id = 0; id < kParams; ++id) {
            clap_param_info_t info{};
            params->get_info(s.inst->clapPlugin(), id, &info);
            b.entry(id, info.default_value);
        }
        return b;
    }
    // Patterns whose step s of pattern p holds a note named by p and s.
    Blob& bank(int stepsPerPattern) {
        // Patterns are written one after another, each with stepsPerPattern steps, so bank(16)
        // gives the 16-step layout and bank(128) the full one.
        for (int p = 0; p < 64; ++p)
            for (int i = 0; i < stepsPerPattern; ++i)
                u16(stepValue(p, i));
        return *this;
    }
    static uint16_t stepValue(int p, int i) {
        // The low part runs 1 to 12. For example, p 2 and i 3 give 1 + 5 = 6, so the step is 0x16.
        return static_cast<uint16_t>(1 + (p + i) % 12) | 0x10;
    }
};

// These readers mirror the little-endian writers of Blob and read from any offset in a saved blob.
uint16_t u16At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    return u16At(b, at) | (static_cast<uint32_t>(u16At(b, at + 2)) << 16);
}

double f64At(const std::vector<uint8_t>& b, size_t at) {
    const uint64_t bits = u32At(b, at) | (static_cast<uint64_t>(u32At(b, at + 4)) << 32);
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// Switching to live mode and arming a learn target, then playing a note, maps that key to the
// target. The scramble code relies on this for map entries 5, -2 and -3.
void learn(Session& s, int key, int target) {
    s.set(kParamMode, kModeLive);
    s.pattern().seqSetLearnTarget(target);
    mbtest::EventList ev;
    ev.noteOn(0, static_cast<int16_t>(key), 0.8);
    s.play(64, 64, &ev);
}

// Every part of the state away from its default.
void scramble(Session& s, int salt) {
    // The transport is stopped before learning, so the played notes only feed the learn step.
    s.transport.playing = false;
    learn(s, 30 + salt, 5);
    learn(s, 90, -2);
    learn(s, 91, -3);
    s.set(kParamChainMode, 2);
    s.set(kParamChainRepeat, 3);
    for (int p = 0; p < 64; ++p) {
        s.set(kParamPattern, p + 1);
        // After selecting pattern p, the GUI chain settings apply to that pattern. This gives each
        // pattern its own mode (0 to 3) and repeat (1 to 256).
        s.gui().guiSetParam(kParamChainMode, (p + salt) % 4);
        s.gui().guiSetParam(kParamChainRepeat, 1 + (p * 37 + salt) % 256);
        for (int i = 0; i < 128; ++i)
            s.pattern().seqSetStep(
                p, i, note((p + i + salt) % 13 - 1, (i + salt) % 5 - 2, i % 3 == 0, i % 5 == 0));
    }
    const clap_plugin_params_t* params = s.inst->params();
    for (clap_id id = 0; id < kParams; ++id) {
        // Chain mode and repeat were set per pattern above, and mode has to stay as it is, so all
        // three are skipped.
        if (id == kParamChainMode || id == kParamChainRepeat || id == kParamMode) continue;
        clap_param_info_t info{};
        params->get_info(s.inst->clapPlugin(), id, &info);
        s.set(id, info.min_value +
                      (info.max_value - info.min_value) * (0.1 + 0.07 * ((id + salt) % 12)));
    }
    s.windowHostSetAdvanced(true);
}

TEST(StateBlob, Version4LayoutByteForByte) {
    Session s;
    const std::vector<uint8_t> b = s.saveState();
    ASSERT_EQ(b.size(), kBlobSize);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MZBK");
    EXPECT_EQ(u32At(b, 4), 4u);
    EXPECT_EQ(u32At(b, 8), kParams);
    for (uint32_t id = 0; id < kParams; ++id) {
        // Entry id sits at 12 + 12 * id and its value 4 bytes later, so entries are written in id
        // order with no gaps.
        EXPECT_EQ(u32At(b, 12 + 12 * id), id);
        EXPECT_EQ(f64At(b, 16 + 12 * id), s.inst->paramValue(id)) << id;
    }
    EXPECT_EQ(u16At(b, kBankAt), 0x0051) << "the default pattern's accented C";
    EXPECT_EQ(u16At(b, kBankAt + 2 * 16), kEmpty);
    EXPECT_EQ(u16At(b, kBankAt + 256), kEmpty) << "pattern 2";
    EXPECT_EQ(b[kAdvancedAt], 0);
    for (size_t k = 0; k < 128; ++k)
        EXPECT_EQ(b[kMapAt + k], 255);
    for (size_t p = 0; p < 64; ++p) {
        // Every chain record is three bytes: a mode byte, then a u16 repeat.
        EXPECT_EQ(b[kChainsAt + 3 * p], 0);
        EXPECT_EQ(u16At(b, kChainsAt + 3 * p + 1), 1);
    }
}

TEST(StateBlob, RoundTripBetweenInstances) {
    Session a;
    scramble(a, 1);
    const std::vector<uint8_t> blob = a.saveState();
    ASSERT_EQ(blob.size(), kBlobSize);
    EXPECT_EQ(blob[kAdvancedAt], 1);

    Session b;
    // The counter is cleared so that only rescans caused by the load are counted.
    b.host.rescanCount = 0;
    ASSERT_TRUE(b.loadState(blob));
    EXPECT_EQ(b.host.rescanCount, 1);
    EXPECT_EQ(b.host.lastRescanFlags, uint32_t{CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT});
    EXPECT_EQ(b.saveState(), blob);
    for (clap_id id = 0; id < kParams; ++id)
        EXPECT_EQ(b.inst->paramValue(id), a.inst->paramValue(id)) << id;
    for (int p = 0; p < 64; p += 9)
        for (int i = 0; i < 128; i += 7) {
            EXPECT_EQ(b.pattern().seqStep(p, i).note, a.pattern().seqStep(p, i).note);
            EXPECT_EQ(b.pattern().seqStep(p, i).octave, a.pattern().seqStep(p, i).octave);
        }
    // scramble with salt 1 learned key 31 for target 5, so the map survived the trip.
    EXPECT_EQ(b.pattern().seqMappedNote(5), 31);
    EXPECT_EQ(b.pattern().seqMappedNote(-2), 90);
    EXPECT_EQ(b.pattern().seqMappedNote(-3), 91);
    EXPECT_TRUE(b.inst->windowHost()->windowAdvancedOpen());
    EXPECT_EQ(b.gui().guiParamValue(kParamChainMode), a.gui().guiParamValue(kParamChainMode));
    EXPECT_EQ(b.gui().guiParamValue(kParamChainRepeat), a.gui().guiParamValue(kParamChainRepeat));
}

TEST(StateBlob, ChunkedStreamsMoveTheSameBytes) {
    Session a;
    scramble(a, 2);
    const std::vector<uint8_t> blob = a.saveState();
    // Chunk sizes of 1 and 7 split fields across calls, and 4096 moves a few large pieces. Writing
    // and reading must give the same bytes each time.
    for (uint64_t chunk : {1u, 7u, 4096u}) {
        EXPECT_EQ(a.saveState(chunk), blob) << "writes of " << chunk;
        Session b;
        ASSERT_TRUE(b.loadState(blob, chunk)) << "reads of " << chunk;
        EXPECT_EQ(b.saveState(), blob) << "reads of " << chunk;
    }
}

TEST(StateBlob, SaveFailsWhenTheHostRefusesBytes) {
    Session s;
    const auto* state = static_cast<const clap_plugin_state_t*>(s.inst->extension(CLAP_EXT_STATE));
    // Each limit cuts the stream at a different point, from the very first byte to just before the
    // end. Save must report failure every time.
    for (int64_t limit : {0, 11, 800, 17495}) { // the last write is two bytes short
        mbtest::OStream out(5);
        out.failAfterBytes = limit;
        EXPECT_FALSE(state->save(s.inst->clapPlugin(), out.clap())) << limit;
    }
}

TEST(StateBlob, RefusedBlobsChangeNothing) {
    Session probe;
    // The good blob is a complete version 4 image, and each refused blob is made from it or beside
    // it.
    const std::vector<uint8_t> good = Blob::withDefaults(probe, 4).bank(128).bytes;
    std::vector<std::vector<uint8_t>> refused;
    refused.push_back(Blob::withDefaults(probe, 5).bank(128).bytes);
    std::vector<uint8_t> magic = good;
    magic[3] = 'X';
    refused.push_back(magic);
    // This count of 5000 is followed by no entries at all.
    refused.push_back(Blob().raw("MZBK").u32(4).u32(5000).bytes);
    refused.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 11));
    refused.push_back({});
    // Streams that end inside the parameter entries, after some were read whole.
    for (size_t end : {12 + 12 * 30 + 5, 12 + 12 * 64, 12 + 12 * 65 - 1})
        refused.push_back(
            std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(end)));

    Session s;
    scramble(s, 3);
    const std::vector<uint8_t> before = s.saveState();
    s.host.rescanCount = 0;
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_FALSE(s.loadState(refused[i])) << i;
        EXPECT_EQ(s.saveState(), before) << i;
    }
    // A refused load must not ask the host to rescan.
    EXPECT_EQ(s.host.rescanCount, 0);
}

TEST(StateBlob, HeaderAndEntriesOnlyKeepsTheRest) {
    Session s;
    scramble(s, 4);
    const std::vector<uint8_t> before = s.saveState();
    Blob b = Blob::withDefaults(s, 4);
    // These two extra entries repeat ids already in the blob.
    b.entry(kParamChainMode, 1).entry(kParamChainRepeat, 7); // later entries win
    // Byte 8 is the low byte of the count. 67 fits in it and the upper bytes are already zero, so
    // this sets the count to 67.
    b.bytes[8] = kParams + 2;
    ASSERT_TRUE(s.loadState(b.bytes));
    const std::vector<uint8_t> after = s.saveState();
    // A stream that ends after the entries leaves the bank, the advanced flag and the map as they
    // were.
    EXPECT_TRUE(
        std::equal(before.begin() + kBankAt, before.begin() + kChainsAt, after.begin() + kBankAt))
        << "bank, advanced flag and map keep their content";
    for (size_t p = 0; p < 64; ++p) {
        // The chain parameters from the entries are applied to every pattern when no chain block
        // follows.
        EXPECT_EQ(after[kChainsAt + 3 * p], 1) << p;
        EXPECT_EQ(u16At(after, kChainsAt + 3 * p + 1), 7) << p;
    }
    EXPECT_EQ(s.inst->paramValue(kParamCutoff), f64At(b.bytes, 16 + 12 * kParamCutoff))
        << "the entries were applied";
}

TEST(StateBlob, Version1PatternsHoldSixteenSteps) {
    Session s;
    scramble(s, 5);
    // A version 1 bank holds 16 steps per pattern, so it is 2048 bytes. The advanced flag, the map
    // with key 40 on target 7, and the chains come right after it.
    Blob b = Blob::withDefaults(s, 1).bank(16).u8(1);
    for (int k = 0; k < 128; ++k)
        b.u8(k == 40 ? 7 : 255);
    for (int p = 0; p < 64; ++p)
        b.u8(static_cast<uint8_t>(p % 4)).u16(static_cast<uint16_t>(p + 1));
    ASSERT_TRUE(s.loadState(b.bytes));
    const std::vector<uint8_t> after = s.saveState();
    for (int p = 0; p < 64; ++p) {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(u16At(after, kBankAt + 256 * p + 2 * i), Blob::stepValue(p, i));
        // Steps 16 to 127 come out empty instead of keeping their scrambled content.
        for (int i = 16; i < 128; ++i)
            EXPECT_EQ(u16At(after, kBankAt + 256 * p + 2 * i), kEmpty) << p << " " << i;
        EXPECT_EQ(after[kChainsAt + 3 * p], p % 4);
        EXPECT_EQ(u16At(after, kChainsAt + 3 * p + 1), p + 1);
    }
    EXPECT_EQ(s.pattern().seqMappedNote(7), 40);
}

TEST(StateBlob, OutOfRangeContentIsRepaired) {
    Session s;
    Blob b = Blob::withDefaults(s, 4);
    b.entry(99, 5.0)
        .entry(kParamCutoff, 1e9)
        .entry(kParamVolume, std::numeric_limits<double>::quiet_NaN());
    // The count is 68, covering the three extra entries: unknown id 99, a cutoff far above range,
    // and a NaN volume.
    b.bytes[8] = kParams + 3;
    for (int i = 0; i < 64 * 128; ++i)
        b.u16(i == 0 ? 0xFFFF : i == 1 ? 0x00E3 : Blob::stepValue(i / 128, i % 128));
    // The advanced byte 9 comes back as 1 in the save.
    b.u8(9);
    const uint8_t map[] = {100, 253, 254, 63, 64, 252, 255};
    for (int k = 0; k < 128; ++k)
        b.u8(map[k % 7]);
    const std::pair<uint8_t, uint16_t> chains[] = {{7, 0}, {3, 1000}, {1, 256}, {255, 257}};
    for (int p = 0; p < 64; ++p)
        b.u8(chains[p % 4].first).u16(chains[p % 4].second);
    ASSERT_TRUE(s.loadState(b.bytes));

    const std::vector<uint8_t> after = s.saveState();
    EXPECT_EQ(s.inst->paramValue(kParamCutoff), 1.0) << "clamped";
    EXPECT_EQ(s.inst->paramValue(kParamVolume),
              f64At(Blob::withDefaults(s, 4).bytes, 16 + 12 * kParamVolume))
        << "NaN gives the default";
    const mirzobaltek::Step junk = s.pattern().seqStep(0, 0);
    EXPECT_GE(junk.note, -1);
    EXPECT_LE(junk.note, 11);
    EXPECT_GE(junk.octave, -2);
    EXPECT_LE(junk.octave, 2);
    EXPECT_EQ(u16At(after, kBankAt + 2), 0x00E3) << "a step the editor could write is kept";
    EXPECT_EQ(after[kAdvancedAt], 1);
    // Map bytes of 100, 64 and 252 are replaced by 255, while 253, 254, 63 and 255 are kept.
    const uint8_t repairedMap[] = {255, 253, 254, 63, 255, 255, 255};
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(after[kMapAt + k], repairedMap[k % 7]) << k;
    // Mode 7 becomes 0 and mode 255 becomes 0. A repeat of 0 becomes 1, and repeats of 1000 and
    // 257 are limited to 256.
    const std::pair<uint8_t, uint16_t> repaired[] = {{0, 1}, {3, 256}, {1, 256}, {0, 256}};
    for (int p = 0; p < 64; ++p) {
        EXPECT_EQ(after[kChainsAt + 3 * p], repaired[p % 4].first) << p;
        EXPECT_EQ(u16At(after, kChainsAt + 3 * p + 1), repaired[p % 4].second) << p;
    }
}

TEST(StateBlob, HostileBlobsLeaveEverythingInRange) {
    Session s;
    std::vector<clap_param_info_t> infos(kParams);
    for (clap_id id = 0; id < kParams; ++id)
        s.inst->params()->get_info(s.inst->clapPlugin(), id, &infos[id]);
    // This is an xorshift32 generator with a fixed seed, so the 300 rounds run the same way on
    // every run.
    uint32_t x = 12345;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int round = 0; round < 300; ++round) {
        const uint32_t count = next() % 80;
        Blob b;
        // The version is 0 to 4 and the count is below 80. Every entry counted is written in full,
        // with random ids up to 99 and random bit patterns that can be NaN, infinity or denormals.
        b.raw("MZBK").u32(next() % 5).u32(count);
        for (uint32_t i = 0; i < count; ++i) {
            double v = 0.0;
            const uint64_t bits = (static_cast<uint64_t>(next()) << 32) | next();
            std::memcpy(&v, &bits, sizeof(v));
            b.entry(next() % 100, v);
        }
        const size_t tail = next() % 18000;
        for (size_t i = 0; i < tail; ++i)
            b.u8(static_cast<uint8_t>(next()));
        // Reads of 1 to 64 bytes split fields at random. Every one of these loads must succeed.
        ASSERT_TRUE(s.loadState(b.bytes, 1 + next() % 64)) << round;

        const std::vector<uint8_t> after = s.saveState();
        for (clap_id id = 0; id < kParams; ++id) {
            const double v = f64At(after, 16 + 12 * id);
            ASSERT_GE(v, infos[id].min_value) << round << " id " << id;
            ASSERT_LE(v, infos[id].max_value) << round << " id " << id;
        }
        for (int p = 0; p < 64; p += 7)
            for (int i = 0; i < 128; i += 5) {
                const mirzobaltek::Step step = s.pattern().seqStep(p, i);
                ASSERT_TRUE(step.note >= -1 && step.note <= 11 && step.octave >= -2 &&
                            step.octave <= 2);
            }
        for (size_t k = 0; k < 128; ++k) {
            const uint8_t m = after[kMapAt + k];
            // A map byte must be below 64 or be one of 253, 254 and 255.
            ASSERT_TRUE(m < 64 || m >= 253) << round;
        }
        for (size_t p = 0; p < 64; ++p) {
            ASSERT_LE(after[kChainsAt + 3 * p], 3);
            const uint16_t repeat = u16At(after, kChainsAt + 3 * p + 1);
            ASSERT_TRUE(repeat >= 1 && repeat <= 256) << round;
        }
        // Each state is also played for one block, after the checks.
        s.play(512); // and it plays
    }
}

// Cut at every byte: a cut inside the header or the entries is refused and changes nothing; a
// cut further on keeps every block that arrived whole.
TEST(StateBlob, TruncationAtEveryByte) {
    Session a;
    // The two scrambles differ only in salt, so every block in the source and the base has
    // different content.
    scramble(a, 6); // chain_mode 2 and chain_repeat 3 as parameters, other values per pattern
    const std::vector<uint8_t> source = a.saveState();
    Session s;
    scramble(s, 7);
    const std::vector<uint8_t> base = s.saveState();
    ASSERT_NE(source, base);

    for (size_t len = 0; len <= kBlobSize; ++len) {
        // The base is restored before every cut, so each cut is compared with the same starting
        // state.
        ASSERT_TRUE(s.loadState(base));
        const std::vector<uint8_t> cut(source.begin(), source.begin() + static_cast<long>(len));
        // One length in 101 is fed byte by byte, and the rest in a single read.
        const uint64_t chunk = len % 101 == 0 ? 1 : UINT64_MAX;
        const bool loaded = s.loadState(cut, chunk);
        std::vector<uint8_t> expected = base;
        // Below kBankAt the cut falls in the header or the entries, so the load is refused and the
        // base stays. From kBankAt on, the whole entry area is taken.
        if (len >= kBankAt) {
            std::copy(source.begin() + 12, source.begin() + kBankAt, expected.begin() + 12);
            // Only patterns whose 256 bytes arrived whole are taken. For example, len of kBankAt +
            // 300 takes pattern 0 but not pattern 1.
            for (size_t p = 0; p < 64 && kBankAt + 256 * (p + 1) <= len; ++p)
                std::copy(source.begin() + kBankAt + 256 * p,
                          source.begin() + kBankAt + 256 * (p + 1),
                          expected.begin() + kBankAt + 256 * p);
            if (len > kAdvancedAt) expected[kAdvancedAt] = source[kAdvancedAt];
            if (len >= kChainsAt)
                std::copy(source.begin() + kMapAt, source.begin() + kChainsAt,
                          expected.begin() + kMapAt);
            for (size_t p = 0; p < 64; ++p) {
                const size_t at = kChainsAt + 3 * p;
                if (len == kBlobSize) {
                    std::copy(source.begin() + at, source.begin() + at + 3, expected.begin() + at);
                } else {
                    // If the chain block is incomplete, every pattern gets the source's chain
                    // parameters: mode 2 and repeat 3. The repeat is written low byte first, so
                    // its high byte is 0.
                    expected[at] = 2;
                    expected[at + 1] = 3;
                    expected[at + 2] = 0;
                }
            }
        }
        ASSERT_EQ(loaded, len >= kBankAt) << len;
        ASSERT_EQ(s.saveState(), expected) << "cut at " << len;
    }
}

} // namespace
} // namespace seqtest
