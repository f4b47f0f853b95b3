// Counts every heap allocation in the process: this executable replaces malloc, calloc,
// realloc, free and the global operator new/delete, and exports them (-rdynamic) so that the
// dlopen'd module binds to them as well. The first test proves the count really sees the
// module; the others that process allocates nothing, whatever events it is given, in every
// mode.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "host/test_host.h"

extern "C" {
// glibc's own allocator entry points. The replacements below forward to these, so they never call
// back into themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void __libc_free(void* ptr);
}

namespace {

// Counts allocation calls, not bytes. Relaxed ordering is enough because only the total is read,
// and no other data is published through it.
std::atomic<long> gAllocations{0};

// Counts every call, even one where the allocator returned null. The pointer passes through
// unchanged, so each replacement stays a one-line wrapper.
void* counted(void* p) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}

// A zero-byte request becomes one byte, so operator new still gets a distinct non-null block. A
// null result is counted and then thrown as std::bad_alloc.
void* newOrThrow(size_t size) {
    void* p = counted(__libc_malloc(size ? size : 1));
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

extern "C" void* malloc(size_t size) noexcept {
    return counted(__libc_malloc(size));
}
extern "C" void* calloc(size_t count, size_t size) noexcept {
    return counted(__libc_calloc(count, size));
}
// Each realloc counts as one allocation, even when it resizes in place. So any realloc inside a
// process call shows up in the total.
extern "C" void* realloc(void* ptr, size_t size) noexcept {
    return counted(__libc_realloc(ptr, size));
}
// Releases are not counted. A free during process therefore cannot cancel out an allocation made
// in the same call.
extern "C" void free(void* ptr) noexcept {
    __libc_free(ptr);
}

void* operator new(size_t size) {
    return newOrThrow(size);
}
void* operator new[](size_t size) {
    return newOrThrow(size);
}
// The nothrow forms take the same zero-size rule but return null instead of throwing. The attempt
// is still counted.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return counted(__libc_malloc(size ? size : 1));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return counted(__libc_malloc(size ? size : 1));
}
// Every delete form goes to __libc_free, because every new above took its memory from
// __libc_malloc. The sized forms ignore their size.
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
    __libc_free(p);
}

namespace {

// An output queue that keeps nothing, so the host side of the call allocates nothing either.
struct CountingOutput {
    // The list's ctx is this object, and push casts ctx back to it. So the struct must stay where
    // it was built: a copy would keep a ctx that points at the original.
    clap_output_events_t list{this, push};
    long pushed = 0;
    // Accepts each event by returning true and only bumps the count. Nothing is stored, so nothing
    // is allocated.
    static bool push(const clap_output_events_t* list, const clap_event_header_t*) {
        ++static_cast<CountingOutput*>(list->ctx)->pushed;
        return true;
    }
};

TEST(SpineAlloc, CounterSeesTheModuleAllocate) {
    mbtest::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    ASSERT_TRUE(inst.created());
    const clap_plugin_t* plugin = inst.clapPlugin();
    // The baseline is taken after the instance exists, so creation's own allocations do not
    // satisfy the check. Only activate can raise the count.
    const long before = gAllocations.load();
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 1024));
    EXPECT_GT(gAllocations.load(), before) << "the delay's lines are allocated at activation";
    plugin->deactivate(plugin);
}

TEST(SpineAlloc, ProcessAllocatesNothing) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    ASSERT_TRUE(inst.activate(48000.0, 1, 1024));
    const clap_plugin_t* plugin = inst.clapPlugin();
    plugincore::GuiDelegate& gui = *inst.guiDelegate();

    // Sixteen different blocks of events, built before counting starts.
    std::vector<mbtest::EventList> blocks(16);
    for (size_t b = 0; b < blocks.size(); ++b) {
        mbtest::EventList& ev = blocks[b];
        // Keys run 36 to 51 over the sixteen blocks, and the second note sits seven above each.
        const auto key = static_cast<int16_t>(36 + b);
        ev.noteOn(0, key, 0.9);
        ev.noteOn(17, static_cast<int16_t>(key + 7), 0.4, 3);
        // Cycles through 0.0, 0.1 … 0.9, repeating every ten blocks.
        ev.paramValue(40, 2, 0.1 * (b % 10));
        ev.paramMod(40, 3, 0.05);
        ev.paramValue(90, 54, b % 2);                   // delay on and off
        ev.paramValue(90, 55, (b / 2) % 2);             // synced and free
        ev.paramValue(100, 24, b % 3 == 0 ? 1.0 : 0.0); // mode changes
        ev.paramValue(100, 64, static_cast<double>(b)); // legacy chain repeat
        // Raw MIDI status bytes: 0xB0 control change, 0x90 note on, 0x80 note off.
        ev.midi(120, 0xB0, 1, 100);
        ev.midi(200, 0x90, 50, 100);
        ev.midi(300, 0x80, 50, 0);
        ev.noteOff(400, static_cast<int16_t>(key + 7), 3);
        ev.choke(450, key);
        // Blocks 0, 5, 10 and 15 add controller 123, All Notes Off.
        if (b % 5 == 0) ev.midi(500, 0xB0, 123, 0);
        ev.noteOn(510, key, 0.7);
    }

    // Each channel holds 1024 floats, the most frames allowed at activation. The loop asks for at
    // most 512.
    std::vector<float> left(1024), right(1024);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;
    clap_event_transport_t transport{};
    // The fields are size, time 0, core event space, transport type and flags 0.
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags =
        CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    transport.tempo = 133.0;
    CountingOutput out;
    ASSERT_TRUE(plugin->start_processing(plugin));

    long allocations = 0;
    for (int call = 0; call < 2000; ++call) {
        // Calls 0, 7, 14 … run a full editor gesture on id 11 and a shot before the block. Call 7
        // sets 0.07. The next process then has editor work queued. These calls sit outside the
        // counting window.
        if (call % 7 == 0) {
            gui.guiBeginEdit(11);
            gui.guiSetParam(11, (call % 100) / 100.0);
            gui.guiEndEdit(11);
            gui.guiVersionClicked();
        }
        clap_process_t p{};
        // In CLAP, -1 means no steady time is available.
        p.steady_time = -1;
        // Calls 0, 50, 100 … pass an empty block.
        p.frames_count = call % 50 == 0 ? 0u : 512u;
        // Every third call gives the plugin no transport at all.
        p.transport = call % 3 == 0 ? nullptr : &transport;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = blocks[call % blocks.size()].clap();
        // Every eleventh call has no output queue, so the plugin must cope with a null out_events.
        p.out_events = call % 11 == 0 ? nullptr : &out.list;
        // Only the process call lies between the two reads. The loop's own bookkeeping and the
        // editor calls stay out of the total.
        const long before = gAllocations.load();
        const clap_process_status status = plugin->process(plugin, &p);
        // Sums the calls instead of asserting on each, so one check at the end reports the whole
        // run.
        allocations += gAllocations.load() - before;
        ASSERT_NE(status, CLAP_PROCESS_ERROR);
        // CLAP_BEATTIME_FACTOR is one beat, so each call moves the song position a quarter beat.
        transport.song_pos_beats += CLAP_BEATTIME_FACTOR / 4;
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(out.pushed, 0) << "the editor's edits were reported";
    plugin->stop_processing(plugin);
}

// Pattern playback in Sequencer and Live modes: steps at 1/32 on a fast host, chains, pattern
// triggers, host loops, a stopped host with held keys, Live-mode learning and selection, and
// audition shots, all inside counted process calls.
TEST(SpineAlloc, SequencerAllocatesNothing) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    ASSERT_TRUE(inst.activate(48000.0, 1, 1024));
    const clap_plugin_t* plugin = inst.clapPlugin();
    plugincore::GuiDelegate& gui = *inst.guiDelegate();
    mirzobaltek::PatternAccess& pattern = *inst.patternAccess();
    // Fills the pattern so that playback has steps to play.
    pattern.seqGenerate();

    // Ids 24, 40 and 64 are the same parameters the previous test sets by number.
    constexpr clap_id kMode = 24, kSeqRate = 25, kSeqSteps = 26, kPattern = 40, kChainMode = 41,
                      kTrigger = 63, kChainRepeat = 64;
    std::vector<mbtest::EventList> blocks(24);
    for (size_t b = 0; b < blocks.size(); ++b) {
        mbtest::EventList& ev = blocks[b];
        // Blocks 0 to 11 set mode 1, and blocks 12 to 23 set mode 2.
        ev.paramValue(0, kMode, b < 12 ? 1.0 : 2.0);
        ev.paramValue(0, kSeqRate, static_cast<double>(b % 5));
        // Multiplying by 37 scatters the step counts over 1 to 128. For example, b=1 gives 38 and
        // b=4 gives 148%128+1=21.
        ev.paramValue(0, kSeqSteps, 1.0 + static_cast<double>((b * 37) % 128));
        ev.paramValue(0, kChainMode, static_cast<double>(b % 4));
        ev.paramValue(0, kChainRepeat, 1.0 + static_cast<double>(b % 3));
        ev.paramValue(0, kTrigger, static_cast<double>(b % 3));
        // Selects patterns 1 to 64 at frame 64, after the settings at frame 0. For example, b=13
        // gives 65%64+1=2.
        ev.paramValue(64, kPattern, 1.0 + static_cast<double>((b * 5) % 64));
        const auto key = static_cast<int16_t>(40 + b);
        ev.noteOn(100, key, 0.8);
        ev.midi(200, 0x90, static_cast<uint8_t>(60 + b % 3), 90);
        ev.noteOff(300, key);
        ev.midi(350, 0x80, static_cast<uint8_t>(60 + b % 3), 0);
        // Blocks 0, 7, 14 and 21 send controller 120, All Sound Off.
        if (b % 7 == 0) ev.midi(400, 0xB0, 120, 0);
    }

    std::vector<float> left(1024), right(1024);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    CountingOutput out;
    ASSERT_TRUE(plugin->start_processing(plugin));

    long allocations = 0;
    for (int call = 0; call < 3000; ++call) {
        // Every 13th call sets a learn target. Odd calls pass -3, and even calls pass call%64, so
        // call 26 passes 26.
        if (call % 13 == 0) pattern.seqSetLearnTarget(call % 2 ? -3 : call % 64);
        if (call % 17 == 0) gui.guiVersionClicked();
        // Every 23rd call steps the pattern, forward on odd calls and back on even ones.
        if (call % 23 == 0) pattern.seqStepPattern(call % 2 ? 1 : -1);
        // The phase changes every 200 calls. Phase 0 plays with a beat timeline, phase 1 plays
        // without one, and phase 2 is stopped.
        const int phase = (call / 200) % 3;
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
        if (phase < 2) transport.flags |= CLAP_TRANSPORT_IS_PLAYING;
        if (phase == 0) transport.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        // The tempo alternates every 150 calls between 120 and 2400 BPM.
        transport.tempo = call % 300 < 150 ? 120.0 : 2400.0;
        clap_process_t p{};
        p.steady_time = -1;
        p.frames_count = call % 40 == 0 ? 0u : 512u;
        // Every 29th call has no transport.
        p.transport = call % 29 == 0 ? nullptr : &transport;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = blocks[call % blocks.size()].clap();
        p.out_events = call % 11 == 0 ? nullptr : &out.list;
        const long before = gAllocations.load();
        const clap_process_status status = plugin->process(plugin, &p);
        allocations += gAllocations.load() - before;
        ASSERT_NE(status, CLAP_PROCESS_ERROR);
        // Play on, and now and then loop back or jump ahead.
        transport.song_pos_beats += CLAP_BEATTIME_FACTOR * 512 / 48000 * 2;
        // Call 0 and every 97th call jump back to the start, like a host loop. Every 131st call
        // jumps 1000 beats ahead.
        if (call % 97 == 0) transport.song_pos_beats = 0;
        if (call % 131 == 0) transport.song_pos_beats += CLAP_BEATTIME_FACTOR * 1000;
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(out.pushed, 1000) << "the sequencer's notes reached the host";
    // Learn targets of -3 were handed in, yet the target read back must be at least -1.
    EXPECT_GE(pattern.seqLearnTarget(), -1);
    plugin->stop_processing(plugin);
}

} // namespace
