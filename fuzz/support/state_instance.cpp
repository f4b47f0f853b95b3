/*
 * Builds one plug-in instance from the module's factory under a stub host, activated at 48 kHz
 * with blocks of up to 256 frames, and drives its state and params extensions for the state fuzz
 * targets. splitStateInput turns raw target input into a read-chunk size and a blob. load feeds
 * that blob to the plug-in through a Reader that hands over at most chunk bytes per read, and save
 * collects whatever the plug-in writes into a Writer. requireParamsInRange and play then check the
 * loaded instance: play sends one mode event in its first block and checks four blocks of output.
 * The constructor must succeed first, since every other member call goes through plugin_, state_
 * or params_.
 */
#include "support/state_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "params/param_choices.h"
#include "params/param_ids.h"
#include "plugin/entry.h"
#include "support/checks.h"

namespace mbfuzz {

namespace {

// Passed to activate, and also used in play to turn each block's frames into beats.
constexpr double kRate = 48000.0;
// Passed to activate as the largest block, with 1 as the smallest; play always processes exactly
// this many frames.
constexpr std::uint32_t kBlock = 256;

// The host has no host_data and an empty url, and its get_extension answers null for every id, so
// the plug-in finds no host extensions; the three request callbacks do nothing.
const clap_host_t kHost = {
    {1, 2, 10},
    nullptr,
    "fuzz",
    "fuzz",
    "",
    "1",
    [](const clap_host_t*, const char*) -> const void* { return nullptr; },
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
};

// The stream's ctx points back at this Reader, so the Reader must stay where it was built while
// the plug-in reads from the stream.
struct Reader {
    const std::uint8_t* data;
    std::uint64_t size;
    // Upper bound on bytes per read call; UINT64_MAX leaves only the request size and the bytes
    // remaining as limits.
    std::uint64_t chunk;
    std::uint64_t pos = 0;
    clap_istream_t stream{this, read};

    // Returns the smallest of the request, chunk and bytes remaining. For example, with size 10,
    // pos 7 and chunk 2, a request for 100 returns 2, the next returns 1, and later calls return
    // 0, which marks the end of the stream.
    static std::int64_t read(const clap_istream_t* s, void* buffer, std::uint64_t size) {
        auto* r = static_cast<Reader*>(s->ctx);
        // pos only grows by n, and n never exceeds size - pos, so the subtraction cannot wrap.
        const std::uint64_t n = std::min({size, r->chunk, r->size - r->pos});
        if (n > 0) std::memcpy(buffer, r->data + r->pos, n);
        r->pos += n;
        return static_cast<std::int64_t>(n);
    }
};

// Accepts every write in full and reports the whole size as written, so a plug-in that loops on
// short writes finishes after one call.
struct Writer {
    std::vector<std::uint8_t> bytes;
    clap_ostream_t stream{this, write};

    static std::int64_t write(const clap_ostream_t* s, const void* buffer, std::uint64_t size) {
        auto* w = static_cast<Writer*>(s->ctx);
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        w->bytes.insert(w->bytes.end(), b, b + size);
        return static_cast<std::int64_t>(size);
    }
};

} // namespace

// A first byte of 0 selects one unlimited read. For example, {3, a, b, c, d, e} gives chunk 3 and
// a five-byte blob that is read as 3 bytes, then 2. A one-byte input gives an empty blob and still
// returns true.
bool splitStateInput(const std::uint8_t* data, std::size_t size, StateInput& out) {
    if (size < 1) return false;
    out.chunk = data[0] == 0 ? UINT64_MAX : data[0];
    out.blob = data + 1;
    out.size = size - 1;
    return true;
}

// Runs in the order create, init, fetch both extensions, activate, start_processing, and checks
// each step with require.
StateInstance::StateInstance() {
    const auto* factory = static_cast<const clap_plugin_factory_t*>(
        mirzobaltek::mirzobaltekEntryGetFactory(CLAP_PLUGIN_FACTORY_ID));
    plugin_ = factory->create_plugin(factory, &kHost, mirzobaltek::kPluginId);
    require(plugin_ && plugin_->init(plugin_), "the factory made no instance");
    state_ =
        static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    params_ =
        static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    require(state_ && params_, "the instance offers no state or params extension");
    require(plugin_->activate(plugin_, kRate, 1, kBlock), "activation failed");
    require(plugin_->start_processing(plugin_), "start_processing failed");
}

std::vector<std::uint8_t> StateInstance::save() const {
    Writer w;
    require(state_->save(plugin_, &w.stream), "saving the state failed");
    return w.bytes;
}

// The Reader lives only for this call. The plug-in's result is returned without being checked, so
// a refused blob is an ordinary outcome.
bool StateInstance::load(const StateInput& in) const {
    Reader r{in.blob, in.size, in.chunk};
    return state_->load(plugin_, &r.stream);
}

// Treats parameter ids as the dense range 0 to kParamCount - 1, and checks each value against its
// own parameter's range.
void StateInstance::requireParamsInRange() const {
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id) {
        double v = 0.0;
        require(params_->get_value(plugin_, id, &v), "get_value failed");
        requirePlainValue(id, v);
    }
}

void StateInstance::play(double beats) const {
    plugin_->reset(plugin_);
    double loadedMode = 0.0;
    params_->get_value(plugin_, mirzobaltek::kParamMode, &loadedMode);
    clap_event_param_value_t mode{};
    mode.header = {sizeof mode, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    mode.param_id = mirzobaltek::kParamMode;
    mode.note_id = -1;
    mode.port_index = mode.channel = mode.key = -1;
    // Midi mode is played as Sequencer; every other mode is sent back unchanged. The event is sent
    // in either case.
    mode.value = loadedMode == static_cast<double>(mirzobaltek::PlayMode::Midi)
                     ? static_cast<double>(mirzobaltek::PlayMode::Sequencer)
                     : loadedMode;
    // A one-event input list. size reports 1 only once ctx is set, and get returns that one event
    // for any index. ctx is filled in after construction so that it points at this object.
    struct Events {
        const clap_event_header_t* event;
        clap_input_events_t list;
    } events{&mode.header,
             {nullptr, [](const clap_input_events_t* l) -> std::uint32_t { return l->ctx ? 1 : 0; },
              [](const clap_input_events_t* l, std::uint32_t) {
                  return static_cast<const Events*>(l->ctx)->event;
              }}};
    events.list.ctx = &events;
    // Only the tempo, playing and beat-timeline flags are set; every other transport field stays
    // zero.
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags =
        CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    transport.tempo = 140.0;
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t out{};
    out.data32 = channels;
    out.channel_count = 2;
    for (int block = 0; block < 4; ++block) {
        // Beats are converted to fixed point; for example, 1.5 beats becomes 1.5 × 2^31 =
        // 3221225472.
        transport.song_pos_beats = static_cast<clap_beattime>(beats * CLAP_BEATTIME_FACTOR);
        clap_process_t p{};
        p.steady_time = -1;
        p.frames_count = kBlock;
        p.transport = &transport;
        p.audio_outputs = &out;
        p.audio_outputs_count = 1;
        // Only the first block carries the mode event; the later three have no input events at
        // all.
        p.in_events = block == 0 ? &events.list : nullptr;
        require(plugin_->process(plugin_, &p) != CLAP_PROCESS_ERROR, "process failed");
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            require(std::isfinite(left[i]) && std::isfinite(right[i]),
                    "a loaded state plays NaN or infinity");
            require(std::fabs(left[i]) <= 1.0f && std::fabs(right[i]) <= 1.0f,
                    "a loaded state plays beyond full scale");
        }
        // At 140 BPM and 48 kHz, each 256-frame block advances 256 × 140 / 60 / 48000 ≈ 0.01244
        // beats, so the four blocks cover about 0.0498 beats.
        beats += kBlock * transport.tempo / 60.0 / kRate;
    }
}

} // namespace mbfuzz
