"""Reading the WAV files Ardour exports (Python's wave module reads integer PCM only)."""

import array
import struct
import sys

_PCM, _FLOAT, _EXTENSIBLE = 1, 3, 0xFFFE


class WavError(Exception):
    pass


class Wav:
    """Sample rate and one list of floats per channel (integer formats scaled to [-1, 1))."""

    def __init__(self, rate, channels):
        self.rate = rate
        self.channels = channels

    @property
    def frames(self):
        return len(self.channels[0]) if self.channels else 0

    @property
    def seconds(self):
        return self.frames / self.rate

    def peaks(self):
        return [max((abs(x) for x in ch), default=0.0) for ch in self.channels]


def _samples(data, fmt, bits):
    if fmt == _FLOAT and bits in (32, 64):
        values = array.array("f" if bits == 32 else "d")
        values.frombytes(data)
        if sys.byteorder == "big":
            values.byteswap()
        return list(values)
    if fmt == _PCM and bits == 16:
        values = array.array("h")
        values.frombytes(data)
        if sys.byteorder == "big":
            values.byteswap()
        return [v / 32768.0 for v in values]
    if fmt == _PCM and bits in (24, 32):
        width = bits // 8
        scale = float(1 << (bits - 1))
        return [int.from_bytes(data[i:i + width], "little", signed=True) / scale
                for i in range(0, len(data) - width + 1, width)]
    raise WavError("unsupported WAV encoding (format %d, %d bits)" % (fmt, bits))


def read(path):
    with open(path, "rb") as f:
        blob = f.read()
    if len(blob) < 12 or blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise WavError("%s is not a RIFF/WAVE file" % path)
    fmt = None
    pos = 12
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            code, nch, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if code == _EXTENSIBLE and len(body) >= 26:
                code = struct.unpack("<H", body[24:26])[0]
            fmt = (code, nch, rate, bits)
        elif tag == b"data":
            if fmt is None:
                raise WavError("%s: data before fmt" % path)
            code, nch, rate, bits = fmt
            frame = nch * bits // 8
            body = body[:len(body) - len(body) % frame]
            flat = _samples(body, code, bits)
            return Wav(rate, [flat[c::nch] for c in range(nch)])
        pos += 8 + size + (size & 1)
    raise WavError("%s has no audio data" % path)


def max_abs_diff(a, b):
    """Largest sample difference over the channels and frames both files have."""
    worst = 0.0
    for x, y in zip(a.channels, b.channels):
        for u, v in zip(x, y):
            d = abs(u - v)
            if d > worst:
                worst = d
    return worst


def write_float(path, rate, channels):
    """A 32-bit float WAV (format 3) of equally long channels of floats."""
    frames = len(channels[0]) if channels else 0
    if any(len(ch) != frames for ch in channels):
        raise WavError("channels of different lengths")
    interleaved = array.array("f", [ch[i] for i in range(frames) for ch in channels])
    if sys.byteorder == "big":
        interleaved.byteswap()
    data = interleaved.tobytes()
    nch = len(channels)
    fmt = struct.pack("<HHIIHH", _FLOAT, nch, rate, rate * nch * 4, nch * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)
