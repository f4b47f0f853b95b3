/*
 * Renders a plan through the plug-in one block at a time on the calling thread. Each block gets
 * input events (first-block parameters, then the notes due before its end), a transport computed
 * from its frame and zeroed stereo buffers, then process; for an automatic tail the last loud
 * frame is tracked and the final block trimmed. The output is written to the file, main-thread
 * requests are serviced, and progress is updated. The signal handler only sets a flag, which the
 * loop checks at the start of each block.
 */
#include "render_loop.h"

#include <algorithm>
#include <cmath>
#include <csignal>

#include <signal.h>

#include "progress.h"

namespace mirzobaltek::render {
namespace {

// Set by the handler and never cleared.
volatile std::sig_atomic_t gInterrupted = 0;

void onInterrupt(int) {
    gInterrupted = 1;
}

// The transport at frame pos: 4/4 from beat 0, positions in CLAP's 2^-31 fixed point,
// recomputed from the frame rather than accumulated so that long renders do not drift.
clap_event_transport transportAt(int64_t pos, bool playing, const RenderOptions& opts) {
    // At 48000 Hz and tempo 120, frame 96000 is 2 s and 4 beats, so bar 1 starts at beat 4.
    const double seconds = static_cast<double>(pos) / opts.sampleRate;
    const double beats = seconds * opts.tempo / 60.0;
    const double bar = std::floor(beats / 4.0);
    clap_event_transport t{};
    t.header.size = sizeof(clap_event_transport);
    t.header.time = 0;
    t.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    t.header.type = CLAP_EVENT_TRANSPORT;
    t.header.flags = 0;
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
              CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    if (playing) t.flags |= CLAP_TRANSPORT_IS_PLAYING;
    t.song_pos_beats = std::llround(beats * static_cast<double>(CLAP_BEATTIME_FACTOR));
    t.song_pos_seconds = std::llround(seconds * static_cast<double>(CLAP_SECTIME_FACTOR));
    t.tempo = opts.tempo;
    t.tempo_inc = 0.0;
    t.bar_start = std::llround(bar * 4.0 * static_cast<double>(CLAP_BEATTIME_FACTOR));
    // Bars count from 0.
    t.bar_number = static_cast<int32_t>(bar);
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

// The last frame at or above the quiet level in a block, or -1.
int64_t lastLoudFrame(const float* left, const float* right, uint32_t frames) {
    // Scanning backwards, the first loud frame found is the last one; written as !(x < level) so a
    // NaN sample counts as loud.
    for (uint32_t i = frames; i-- > 0;)
        if (!(std::fabs(left[i]) < kQuietLevel) || !(std::fabs(right[i]) < kQuietLevel)) return i;
    return -1;
}

} // namespace

void stopRenderOnInterrupt() {
    struct sigaction action {};
    // No SA_RESTART is set, and the handler stays installed after it runs.
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool renderPlan(PluginHost& host, const RenderOptions& opts, const RenderPlan& plan,
                const std::vector<ParamChange>& firstBlockParams, AudioFile& file,
                std::vector<SentNote>* sentNotes, RenderOutcome& outcome, std::string& error) {
    const int64_t total = plan.playFrames + plan.tailFrames;
    const auto quietFrames = static_cast<int64_t>(std::llround(kQuietSeconds * opts.sampleRate));
    // Blocks never exceed blockSize frames, so these buffers hold any block.
    std::vector<float> left(opts.blockSize);
    std::vector<float> right(opts.blockSize);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer output{};
    output.data32 = channels;
    output.data64 = nullptr;
    output.channel_count = 2;
    output.latency = 0;
    output.constant_mask = 0;

    InputEvents in;
    OutputEvents out(sentNotes);
    // With an automatic tail, progress knows only the playing part's length.
    Progress progress(opts.sampleRate, plan.tailAuto ? plan.playFrames : total, plan.tailAuto);
    // Reset so nothing from an earlier render carries over.
    outcome = RenderOutcome{};
    int64_t lastLoud = -1;
    size_t nextNote = 0;
    for (int64_t pos = 0; pos < total;) {
        if (gInterrupted) {
            error = "interrupted; nothing was written";
            return false;
        }
        const bool playing = pos < plan.playFrames;
        // Blocks are cut where the transport stops so the stop lands on its exact frame.
        const int64_t end = std::min(pos + opts.blockSize, playing ? plan.playFrames : total);
        const auto frames = static_cast<uint32_t>(end - pos);

        in.clear();
        if (pos == 0)
            for (const ParamChange& p : firstBlockParams)
                in.addParamValue(0, p.id, p.value);
        // Stops at the first event at or past the block's end, so plan.events must be in frame
        // order; an event earlier than the block is clamped to time 0.
        for (; nextNote < plan.events.size() && plan.events[nextNote].frame < end; ++nextNote) {
            const NoteEvent& e = plan.events[nextNote];
            in.addNote(static_cast<uint32_t>(std::max<int64_t>(e.frame - pos, 0)), e.on, e.key,
                       e.velocity);
        }
        // In the tail the transport stays stopped at the end of the playing part.
        const clap_event_transport transport =
            transportAt(std::min(pos, plan.playFrames), playing, opts);

        // Zeroed each block, so output the plug-in leaves unwritten is silence.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        clap_process p{};
        p.steady_time = pos;
        p.frames_count = frames;
        p.transport = &transport;
        p.audio_inputs = nullptr;
        p.audio_outputs = &output;
        p.audio_inputs_count = 0;
        p.audio_outputs_count = 1;
        p.in_events = in.list();
        p.out_events = out.queue();
        // The output queue learns where this block starts before the plug-in can push events into
        // it.
        out.setBlockStart(pos);
        // Only CLAP_PROCESS_ERROR fails; any other status carries on to the next block.
        if (host.process(p) == CLAP_PROCESS_ERROR) {
            error = "the plug-in failed to process the block at frame " + std::to_string(pos);
            return false;
        }

        // The automatic tail ends a second after the last loud frame, and never before the
        // transport has stopped.
        uint32_t keep = frames;
        bool quietLongEnough = false;
        if (plan.tailAuto) {
            const int64_t loud = lastLoudFrame(left.data(), right.data(), frames);
            if (loud >= 0) lastLoud = pos + loud;
            // With 48000 playing frames, the last loud frame at 60000 and 48000 quiet frames,
            // quietEnd is 108001; with nothing loud yet, lastLoud is -1 and quietEnd is playFrames
            // plus the quiet frames.
            const int64_t quietEnd = std::max(plan.playFrames, lastLoud + 1) + quietFrames;
            quietLongEnough = quietEnd <= end;
            if (quietLongEnough)
                keep = static_cast<uint32_t>(std::max<int64_t>(quietEnd - pos, 0));
            else if (end == total)
                outcome.tailCut = true;
        }
        // Only keep frames are written, dropping whatever follows quietEnd in the last block.
        if (!file.write(left.data(), right.data(), keep, error)) return false;
        // Main-thread callbacks run between process calls, never during one.
        host.serviceMainThread();
        // Set before the possible break, so it always equals the frames written.
        outcome.frames = pos + keep;
        progress.update(outcome.frames);
        if (quietLongEnough) break;
        pos = end;
    }
    progress.finish();
    return true;
}

} // namespace mirzobaltek::render
