#pragma once

// The state blob in memory as the CLAP state extension's streams: read from a buffer the host
// holds, or written into a vector. The writer reports a refused byte (no memory) as a failed
// write, so the save fails instead of throwing.
//
// Threads: the host's main thread (state save and restore).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <clap/clap.h>

namespace mirzobaltek {

struct BlobReader {
    const std::uint8_t* data;
    std::uint64_t size;
    std::uint64_t pos = 0;
    clap_istream_t stream{this, read};

    static std::int64_t read(const clap_istream_t* s, void* buffer, std::uint64_t want) {
        auto* r = static_cast<BlobReader*>(s->ctx);
        const std::uint64_t n = std::min(want, r->size - r->pos);
        if (n > 0) std::memcpy(buffer, r->data + r->pos, n);
        r->pos += n;
        return static_cast<std::int64_t>(n);
    }
};

struct BlobWriter {
    std::vector<std::uint8_t>& bytes;
    clap_ostream_t stream{this, write};

    static std::int64_t write(const clap_ostream_t* s, const void* buffer, std::uint64_t size) {
        auto* w = static_cast<BlobWriter*>(s->ctx);
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        try {
            w->bytes.insert(w->bytes.end(), b, b + size);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return static_cast<std::int64_t>(size);
    }
};

} // namespace mirzobaltek
