#!/usr/bin/env python3
"""MirzoBaltek's LV2 bundle in Ardour 7.3, headless, against the CLAP module's render.

    tests/lv2/ardour/mirzobaltek_in_ardour.py --lv2-path BUILD_DIR --render-tool PATH
        [--workdir DIR] [--ardour-lua PATH]

CTest runs it (label "ardour") when ardour7-lua is installed. Through the harness
(ardour_render.py) at 120 BPM and 48 kHz, each against mirzobaltek-render playing the same:
  - MIDI mode: three notes from a MIDI region (the second accented) start on their beats to the
    sample, and the session saved and reopened plays them again;
  - Sequencer mode with Ardour's transport rolling (steps on the beat grid), with parameters set
    on the plug-in's ports, and again from the reopened session;
  - Sequencer mode over a one-bar loop of the 16-step pattern: each pass plays the bar again
    (the jumps come as time:Position), the first from silence like the CLAP render's first bar,
    the others after the bar's last step like its second bar.
The instrument's oscillator runs free from the moment the instance starts, so its phase at a note
depends on how long Ardour ran the plug-in before the roll: the renders are compared 16th by 16th
(their RMS level within half a decibel where the reference sounds, silence where it is silent),
not sample by sample.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import wavfile  # noqa: E402
from harness_selftest import Failures, run_harness  # noqa: E402

URI = "https://velmorrant.com/mirzobaltek/lv2"
RATE = 48000
STEP = RATE // 8  # a 16th at 120 BPM
BEAT = RATE // 2
ONSET_TOLERANCE_FRAMES = 8
LEVEL_TOLERANCE_DB = 0.5
SOUNDING = 0.1  # RMS from which a reference step counts as sounding
SILENT = 1e-4
NOTES = [(45, 1, 0.5, 100), (48, 2, 0.5, 127), (43, 3, 1, 80)]
# Ports set in Ardour, and the same values for the render tool.
SEQUENCER_PORTS = [("mode", "1"), ("seq_steps", "12"), ("pattern_octave", "1"),
                   ("cutoff", "800")]


def render_reference(opts, workdir, name, args):
    out = os.path.join(workdir, name + ".wav")
    subprocess.run([opts.render_tool, "--tail", "0", "--out", out] + args, check=True,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return wavfile.read(out).channels[0]


def rms(x, start, n):
    part = x[start:start + n]
    return math.sqrt(sum(v * v for v in part) / len(part)) if part else 0.0


def check_steps(f, what, got, want, offset=0):
    """got[offset:] against want, a 16th at a time."""
    for step in range(len(want) // STEP):
        r = rms(want, step * STEP, STEP)
        g = rms(got, offset + step * STEP, STEP)
        if r >= SOUNDING:
            level = 20 * math.log10(g / r) if g > 0 else -math.inf
            f.check(abs(level) <= LEVEL_TOLERANCE_DB,
                    "%s: step %d is %.2f dB off the CLAP render" % (what, step, level))
        elif r < SILENT:
            f.check(g < 10 * SILENT, "%s: step %d sounds (RMS %.5f) where the CLAP render "
                    "is silent" % (what, step, g))


def check_onsets(f, what, got):
    for key, beat, _, _ in NOTES:
        start = beat * BEAT
        before = max(abs(v) for v in got[start - 1000:start - ONSET_TOLERANCE_FRAMES])
        after = max(abs(v) for v in got[start:start + ONSET_TOLERANCE_FRAMES + 40])
        f.check(before < SILENT and after > 0.01,
                "%s: the note %d does not start on beat %d" % (what, key, beat))


def renders(summary):
    return [wavfile.read(r["file"]).channels[0] for r in summary["renders"]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--lv2-path", required=True, help="the folder holding MirzoBaltek.lv2")
    parser.add_argument("--render-tool", required=True, help="mirzobaltek-render")
    parser.add_argument("--workdir", help="parent of the temporary folder")
    parser.add_argument("--ardour-lua", help="ardour7-lua to run (default: from PATH)")
    opts = parser.parse_args()
    f = Failures()
    ports = []
    for key, value in SEQUENCER_PORTS:
        ports += ["--param", "%s=%s" % (key, value)]
    settings = []
    for key, value in SEQUENCER_PORTS[1:]:
        settings += ["--set", "%s=%s" % (key, value)]
    with tempfile.TemporaryDirectory(prefix="mirzobaltek-ardour-", dir=opts.workdir) as workdir:
        base = ["--plugin-uri", URI, "--lv2-path", opts.lv2_path]

        notes = ",".join("%d:%g:%g:%d" % n for n in NOTES)
        proc, summary = run_harness(opts, workdir, "midi", base + ["--notes", notes,
                                                                   "--roll-beats", "8"])
        if f.check(summary is not None, "MIDI mode render failed: " + proc.stderr):
            want = render_reference(opts, workdir, "midi-ref", ["--notes", notes, "--bars", "2"])
            for got, what in zip(renders(summary), ["MIDI mode", "MIDI mode reopened"]):
                check_onsets(f, what, got)
                check_steps(f, what, got, want)

        # A note far after the roll: the harness wants a region; the pattern plays alone.
        proc, summary = run_harness(opts, workdir, "sequencer",
                                    base + ports + ["--notes", "36:60:1:100", "--roll-beats", "8"])
        if f.check(summary is not None, "Sequencer mode render failed: " + proc.stderr):
            want = render_reference(opts, workdir, "sequencer-ref",
                                    ["--mode", "Sequencer", "--bars", "2"] + settings)
            for got, what in zip(renders(summary), ["Sequencer", "Sequencer reopened"]):
                check_steps(f, what, got, want)

        proc, summary = run_harness(opts, workdir, "loop", base + [
            "--param", "mode=1", "--notes", "36:60:1:100", "--loop", "0:4", "--loops", "3",
            "--no-reopen"])
        if f.check(summary is not None, "Sequencer loop render failed: " + proc.stderr):
            want = render_reference(opts, workdir, "loop-ref", ["--mode", "Sequencer", "--bars", "2"])
            got = renders(summary)[0]
            bar = 4 * BEAT
            check_steps(f, "loop pass 1", got, want[:bar])
            for rep in (1, 2):
                check_steps(f, "loop pass %d" % (rep + 1), got, want[bar:2 * bar], rep * bar)

    for message in f.messages:
        print("FAIL: " + message, file=sys.stderr)
    print("MirzoBaltek in Ardour: %s" % ("FAILED" if f.messages else "ok"))
    return 1 if f.messages else 0


if __name__ == "__main__":
    sys.exit(main())
