/*
 * Plays one LV2 instance and one CLAP instance of the instrument side by side with the same block
 * sizes, MIDI and transport positions, and keeps both outputs for comparison. render feeds each
 * LV2 block its events at block-relative frames and then has renderClap play the same span on the
 * CLAP side. renderClap splits that span at every position frame, so the CLAP transport changes on
 * the exact sample. setPort sets the LV2 port at once and queues the CLAP parameter event for the
 * next block's first call. rendered_ counts frames over all render calls, so note frames from both
 * sides are absolute.
 */
#include "lv2/integration/twin_rig.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "lv2/port_layout.h"
#include "params/param_table.h"

namespace lv2test {

namespace {

constexpr double kRate = 48000.0;

EventInput::Position lv2Position(const PositionAt& p) {
    EventInput::Position lp;
    lp.speed = p.playing ? 1.0 : 0.0;
    lp.bpm = p.bpm;
    lp.beat = p.beat;
    lp.beatUnit = 4;
    lp.beatsPerBar = 4.0;
    return lp;
}

} // namespace

TwinRig::TwinRig(Features::Offer offer)
    : features(offer), lv2(binary, features), clap(module, host) {
    clap.activate(kRate, 1, Plugin::kMaxFrames);
}

void TwinRig::setPort(std::uint32_t id, float value) {
    lv2.control(id) = value;
    // The port value is turned into the CLAP plain value and sent at time 0 with the next CLAP
    // call; renderClap clears the queue after each block.
    pendingParams_.paramValue(0, id, mirzobaltek::plainValue(mirzobaltek::kParams[id], value));
}

void TwinRig::render(const std::vector<std::uint32_t>& blocks, const std::vector<MidiAt>& midi,
                     const std::vector<PositionAt>& positions) {
    std::uint32_t start = 0;
    for (const std::uint32_t n : blocks) {
        lv2.in.clear();
        // Positions before notes of the same frame, as the CLAP side applies them.
        for (std::uint32_t f = start; f < start + n; ++f) {
            for (const PositionAt& p : positions)
                if (p.frame == f) lv2.in.position(f - start, lv2Position(p));
            for (const MidiAt& m : midi)
                if (m.frame == f) lv2.in.midi(f - start, m.bytes);
        }
        lv2.run(n);
        lv2Left.insert(lv2Left.end(), lv2.left.begin(), lv2.left.begin() + n);
        lv2Right.insert(lv2Right.end(), lv2.right.begin(), lv2.right.begin() + n);
        for (const NoteOut& note : lv2.notes())
            lv2Notes.push_back({note.frame + rendered_ + start, note.bytes});
        renderClap(start, n, midi, positions);
        start += n;
    }
    rendered_ += start;
}

void TwinRig::renderClap(std::uint32_t blockStart, std::uint32_t frames,
                         const std::vector<MidiAt>& midi,
                         const std::vector<PositionAt>& positions) {
    // Cut points: the block start, each position strictly inside the block, and the block end. For
    // example, a block at 4096 of 4096 frames with a position at 5000 gives cuts 4096, 5000 and
    // 8192, so two CLAP calls of 904 and 3192 frames.
    std::vector<std::uint32_t> cuts = {blockStart};
    for (const PositionAt& p : positions)
        if (p.frame > blockStart && p.frame < blockStart + frames) cuts.push_back(p.frame);
    std::sort(cuts.begin(), cuts.end());
    // Duplicate position frames would otherwise make a zero-length call.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.push_back(blockStart + frames);
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const std::uint32_t s = cuts[c], e = cuts[c + 1];
        // A position on this sub-block's first frame replaces the transport; if several share the
        // frame, the last one wins.
        for (const PositionAt& p : positions) {
            if (p.frame != s) continue;
            mbtest::Transport t;
            t.tempo = p.bpm;
            t.playing = p.playing;
            t.beats = p.beat;
            transport_ = t;
        }
        // Queued parameter changes go only with the first call, matching the LV2 side, which reads
        // ports at the block start.
        mbtest::EventList events = c == 0 ? pendingParams_ : mbtest::EventList{};
        for (const MidiAt& m : midi) {
            if (m.frame < s || m.frame >= e) continue;
            events.midi(m.frame - s, m.bytes[0], m.bytes.size() > 1 ? m.bytes[1] : 0,
                        m.bytes.size() > 2 ? m.bytes[2] : 0);
        }
        mbtest::OutputEvents out;
        clap.process(e - s, &events, &out, transport_ ? &*transport_ : nullptr);
        clapLeft.insert(clapLeft.end(), clap.blockLeft().begin(),
                        clap.blockLeft().begin() + (e - s));
        clapRight.insert(clapRight.end(), clap.blockRight().begin(),
                         clap.blockRight().begin() + (e - s));
        for (std::size_t i = 0; i < out.events.size(); ++i) {
            const clap_event_header_t* h = out.header(i);
            if (h->type != CLAP_EVENT_NOTE_ON && h->type != CLAP_EVENT_NOTE_OFF) continue;
            const auto& note = out.as<clap_event_note_t>(i);
            // rendered_ is not updated until render finishes, so rendered_ + s is still the start
            // of this sub-block in absolute frames.
            clapNotes.push_back({rendered_ + s + h->time, h->type == CLAP_EVENT_NOTE_ON, note.key});
        }
        // Moves the transport past this sub-block so the next call sees the later beat; with no
        // position given, no transport is passed.
        if (transport_) transport_->advance(e - s, kRate);
    }
    pendingParams_.clear();
}

float TwinRig::largestDifference() const {
    float d = 0.0f;
    const std::size_t n = std::min(lv2Left.size(), clapLeft.size());
    for (std::size_t i = 0; i < n; ++i) {
        d = std::max(d, std::fabs(lv2Left[i] - clapLeft[i]));
        d = std::max(d, std::fabs(lv2Right[i] - clapRight[i]));
    }
    // A length mismatch returns infinity so any tolerance check fails; the right channels are
    // assumed to be as long as the left.
    return lv2Left.size() == clapLeft.size() ? d : INFINITY;
}

std::vector<std::uint32_t> mixedBlocks(std::uint32_t total, std::uint32_t largest,
                                       std::uint32_t seed) {
    std::mt19937 rng(seed);
    // Always starts with a 1-frame block and a largest-size block, then random sizes until total.
    // About one block in four is 1 to 16 frames, the rest 1 to largest. The last block is trimmed
    // so the sum hits total, for example 156000 with largest 4096. A total below 1 + largest is
    // still exceeded by the first two blocks.
    std::vector<std::uint32_t> blocks = {1, largest};
    std::uint32_t sum = 1 + largest;
    while (sum < total) {
        // Mostly host-sized blocks, some tiny ones.
        const bool tiny = rng() % 4 == 0;
        std::uint32_t n = tiny ? 1 + rng() % 16 : 1 + rng() % largest;
        n = std::min(n, total - sum);
        blocks.push_back(n);
        sum += n;
    }
    return blocks;
}

} // namespace lv2test
