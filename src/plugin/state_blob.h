#pragma once

// The host's binary state blob, format 4:
//   "MZBK", u32 version, u32 entry count, entries (u32 id, f64 plain value), the bank as u16
//   steps pattern by pattern, one advanced-view byte, 128 map bytes, and per pattern a u8 chain
//   mode with a u16 repeat count. Little-endian, unaligned.
// Versions 0 and 1 held 16 steps per pattern. Any block after the entries may be missing.
//
// Threads: the host's main thread, possibly while the audio thread plays. The parameter values
// go to the audio thread as the main thread's pending values; steps, map bytes and chain
// settings are stored as the whole words the sequence data shares.

#include <cstddef>
#include <cstdint>

#include <clap/clap.h>

#include "gui/core/window/window_host.h"
#include "params/param_store.h"
#include "sequencer/sequence_data.h"

namespace mirzobaltek {

// The sizes of the blob's blocks, in the order they are written.
inline constexpr std::size_t kStateHeaderBytes = 12;
inline constexpr std::size_t kStateEntryBytes = 4 + 8;
inline constexpr std::size_t kStateStepBytes = 2;
inline constexpr std::size_t kStateAdvancedBytes = 1;
inline constexpr std::size_t kStateMapBytes = kMidiKeyCount;
inline constexpr std::size_t kStateChainRecordBytes = 1 + 2;
inline constexpr std::size_t kStateBytes = kStateHeaderBytes + kParamCount * kStateEntryBytes +
                                           kBankSize * kStateStepBytes + kStateAdvancedBytes +
                                           kStateMapBytes + kPatternCount * kStateChainRecordBytes;

// Writes the whole blob (the shown values, the bank, the advanced flag, the map, the chains);
// false when the stream refuses bytes.
bool saveState(const ParamStore& params, const SequenceData& data, bool advancedOpen,
               const clap_ostream_t* stream);

// Reads a blob, repairing what is out of range, and applies it only once it has been read: a
// refused blob (short or unknown header, a version above 4, over 4096 entries, a stream that
// ends inside the entries) changes nothing. The advanced flag goes to window.
bool loadState(ParamStore& params, SequenceData& data, plugincore::WindowHost& window,
               const clap_istream_t* stream);

} // namespace mirzobaltek
