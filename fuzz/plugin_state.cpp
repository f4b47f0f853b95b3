// The state blob a host hands back from a project: any bytes loaded through the instance's
// clap_plugin_state, the way a host does it, into an instance made by the plug-in factory.
//
// Input: one byte giving the size of the pieces the stream hands over (0: all at once), then
// the blob.
//
// Invariants: a refused blob changes nothing (the state saved before and after is the same);
// after a load every parameter's plain value is in range and not NaN, the state saved reads into
// a fresh instance and saves from there byte for byte the same, and the instance then plays
// the loaded bank in Sequencer or Live mode with finite output within [-1, 1].

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <clap/clap.h>

#include "params/param_table.h"
#include "plugin/entry.h"
#include "support/checks.h"

namespace {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;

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

struct Reader {
    const std::uint8_t* data;
    std::uint64_t size;
    std::uint64_t chunk;
    std::uint64_t pos = 0;
    clap_istream_t stream{this, read};

    static std::int64_t read(const clap_istream_t* s, void* buffer, std::uint64_t size) {
        auto* r = static_cast<Reader*>(s->ctx);
        const std::uint64_t n = std::min({size, r->chunk, r->size - r->pos});
        if (n > 0) std::memcpy(buffer, r->data + r->pos, n);
        r->pos += n;
        return static_cast<std::int64_t>(n);
    }
};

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

struct Instance {
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_params_t* params = nullptr;

    Instance() {
        const auto* factory = static_cast<const clap_plugin_factory_t*>(
            mirzobaltek::mirzobaltekEntryGetFactory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, &kHost, mirzobaltek::kPluginId);
        mbfuzz::require(plugin && plugin->init(plugin), "the factory made no instance");
        state =
            static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        params = static_cast<const clap_plugin_params_t*>(
            plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        mbfuzz::require(state && params, "the instance offers no state or params extension");
        mbfuzz::require(plugin->activate(plugin, kRate, 1, kBlock), "activation failed");
        mbfuzz::require(plugin->start_processing(plugin), "start_processing failed");
    }

    std::vector<std::uint8_t> save() const {
        Writer w;
        mbfuzz::require(state->save(plugin, &w.stream), "saving the state failed");
        return w.bytes;
    }

    bool load(const std::uint8_t* data, std::size_t size, std::uint64_t chunk) const {
        Reader r{data, size, chunk};
        return state->load(plugin, &r.stream);
    }

    // Plays the pattern modes as loaded, and MIDI mode as Sequencer, from a transport position
    // of the input.
    void play(double beats) const {
        plugin->reset(plugin);
        double loadedMode = 0.0;
        params->get_value(plugin, mirzobaltek::kParamMode, &loadedMode);
        std::vector<float> left(kBlock), right(kBlock);
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t out{};
        out.data32 = channels;
        out.channel_count = 2;
        clap_event_param_value_t mode{};
        mode.header = {sizeof mode, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        mode.param_id = mirzobaltek::kParamMode;
        mode.note_id = -1;
        mode.port_index = mode.channel = mode.key = -1;
        mode.value = loadedMode == static_cast<double>(mirzobaltek::PlayMode::Midi)
                         ? static_cast<double>(mirzobaltek::PlayMode::Sequencer)
                         : loadedMode;
        struct Events {
            const clap_event_header_t* event;
            clap_input_events_t list;
        } events{&mode.header,
                 {nullptr,
                  [](const clap_input_events_t* l) -> std::uint32_t { return l->ctx ? 1 : 0; },
                  [](const clap_input_events_t* l, std::uint32_t) {
                      return static_cast<const Events*>(l->ctx)->event;
                  }}};
        events.list.ctx = &events;
        clap_event_transport_t transport{};
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING |
                          CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        transport.tempo = 140.0;
        for (int block = 0; block < 4; ++block) {
            transport.song_pos_beats = static_cast<clap_beattime>(beats * CLAP_BEATTIME_FACTOR);
            clap_process_t p{};
            p.steady_time = -1;
            p.frames_count = kBlock;
            p.transport = &transport;
            p.audio_outputs = &out;
            p.audio_outputs_count = 1;
            p.in_events = block == 0 ? &events.list : nullptr;
            mbfuzz::require(plugin->process(plugin, &p) != CLAP_PROCESS_ERROR, "process failed");
            for (std::uint32_t i = 0; i < kBlock; ++i) {
                mbfuzz::require(std::isfinite(left[i]) && std::isfinite(right[i]),
                                "a loaded state plays NaN or infinity");
                mbfuzz::require(std::fabs(left[i]) <= 1.0f && std::fabs(right[i]) <= 1.0f,
                                "a loaded state plays beyond full scale");
            }
            beats += kBlock * transport.tempo / 60.0 / kRate;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Instance loaded;
    static const Instance fresh;
    if (size < 1) return 0;
    const std::uint64_t chunk = data[0] == 0 ? UINT64_MAX : data[0];
    const std::vector<std::uint8_t> before = loaded.save();
    if (!loaded.load(data + 1, size - 1, chunk)) {
        mbfuzz::require(loaded.save() == before, "a refused state changed the instance");
        return 0;
    }
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id) {
        double v = 0.0;
        mbfuzz::require(loaded.params->get_value(loaded.plugin, id, &v), "get_value failed");
        mbfuzz::requirePlainValue(id, v);
    }
    const std::vector<std::uint8_t> saved = loaded.save();
    mbfuzz::require(fresh.load(saved.data(), saved.size(), UINT64_MAX),
                    "a saved state does not load");
    mbfuzz::require(fresh.save() == saved, "a saved state loaded and saved again differs");
    loaded.play(size > 1 ? data[1] * 0.25 : 0.0);
    return 0;
}
