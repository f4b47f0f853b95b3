#!/usr/bin/env python3
"""Checks the Ardour render harness (ardour_render.py) against Ardour's own LV2 instruments.

    tests/lv2/ardour/harness_selftest.py [--workdir DIR] [--ardour-lua PATH]

CTest runs it (label "ardour") when ardour7-lua is installed. It calls the harness the way a
test does and checks what comes out:
  - ACE Reasonable Synth (a plain polysynth shipped with Ardour): every note written into the
    session is heard at its pitch (zero crossings of the held note) and starts on its beat to
    the sample (120 BPM, 48 kHz: a beat is 24000 frames; a block-quantised onset would be off
    by up to 1024), the gaps are silent, the render is as long as asked, and the session
    reopened in a new Ardour renders the same samples;
  - the same synth over a loop range: every pass sounds the note inside the range on its beat,
    the note outside it never, and the passes are identical;
  - ACE Fluid Synth (it has control inputs): a control set by symbol reads back, and reads back
    again after the session was saved and reopened; the others keep their defaults;
  - failures are reported, not hidden: an unknown plug-in, an unknown control symbol and a
    malformed note each make the harness exit non-zero with a message that says why.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import wavfile  # noqa: E402

RATE = 48000
FRAMES_PER_BEAT = RATE // 2  # 120 BPM
REASONABLE_SYNTH = "https://community.ardour.org/node/7596"
FLUID_SYNTH = "urn:ardour:a-fluidsynth"
# (MIDI note, start beat, length in beats): far enough apart that each note has died away
# before the next begins, so every onset follows true silence. Whole beats because Reasonable
# Synth applies MIDI in 64-frame steps: 24000 frames are 375 of them, so on the beat it is
# exact to the sample, in every pass of a loop too (96000-frame passes).
NOTES = [(69, 1, 1), (76, 4, 1), (57, 7, 2)]
ROLL_BEATS = 12
# Beats 0-4 hold the first note only; three passes.
LOOP, LOOPS = (0, 4), 3
ONSET_TOLERANCE_FRAMES = 8
PITCH_TOLERANCE = 0.01
SILENCE = 1e-6


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, ok, message):
        if not ok:
            self.messages.append(message)
        return ok


def run_harness(opts, workdir, name, args):
    out = os.path.join(workdir, name + ".wav")
    argv = [sys.executable, os.path.join(HERE, "ardour_render.py"), "--workdir", workdir,
            "--out", out] + args
    if opts.ardour_lua:
        argv += ["--ardour-lua", opts.ardour_lua]
    proc = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=600)
    summary = json.loads(proc.stdout) if proc.returncode == 0 else None
    return proc, summary


def midi_hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def rising_crossings_hz(samples):
    crossings = [i for i in range(1, len(samples)) if samples[i - 1] <= 0.0 < samples[i]]
    if len(crossings) < 3:
        return 0.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def first_sound(samples, begin, end):
    for i in range(begin, min(end, len(samples))):
        if abs(samples[i]) > SILENCE:
            return i
    return None


def check_notes(f, summary):
    f.check(summary["notes_written"] == len(NOTES) and summary["notes_in_session"] == len(NOTES)
            and summary.get("notes_after_reopen") == len(NOTES),
            "notes written/read/after reopen: %s/%s/%s" % (summary["notes_written"],
                                                           summary["notes_in_session"],
                                                           summary.get("notes_after_reopen")))
    f.check(summary["wiring"] == ["Instrument/audio_out 1 -> Master/audio_in 1",
                                  "Instrument/audio_out 2 -> Master/audio_in 2"],
            "wiring: %s" % summary["wiring"])
    first, again = (wavfile.read(r["file"]) for r in summary["renders"])
    f.check(first.rate == RATE and len(first.channels) == 2, "format %d Hz x %d"
            % (first.rate, len(first.channels)))
    f.check(first.frames == ROLL_BEATS * FRAMES_PER_BEAT, "frames %d, rolled %d beats"
            % (first.frames, ROLL_BEATS))
    f.check(again.frames == first.frames and summary["reopen_max_abs_diff"] <= 1e-7,
            "reopened render differs by %g" % summary["reopen_max_abs_diff"])
    left = first.channels[0]
    previous_end = -FRAMES_PER_BEAT // 2
    for note, start, length in NOTES:
        begin = start * FRAMES_PER_BEAT
        silent = first_sound(left, previous_end + FRAMES_PER_BEAT // 2, begin)
        f.check(silent is None, "sound at frame %s before note %d" % (silent, note))
        onset = first_sound(left, begin - FRAMES_PER_BEAT // 4, begin + FRAMES_PER_BEAT)
        f.check(onset is not None and abs(onset - begin) <= ONSET_TOLERANCE_FRAMES,
                "note %d starts at frame %s, expected %d" % (note, onset, begin))
        held = left[begin + RATE // 20:begin + length * FRAMES_PER_BEAT]
        hz = rising_crossings_hz(held)
        f.check(abs(hz / midi_hz(note) - 1) <= PITCH_TOLERANCE,
                "note %d sounds at %.2f Hz, expected %.2f" % (note, hz, midi_hz(note)))
        previous_end = begin + length * FRAMES_PER_BEAT
    f.check(max(first.peaks()) > 0.01, "peaks %s" % first.peaks())


def check_loop(f, summary):
    wav = wavfile.read(summary["renders"][0]["file"])
    span = (LOOP[1] - LOOP[0]) * FRAMES_PER_BEAT
    f.check(wav.frames == LOOPS * span, "loop render has %d frames, %d passes of %d wanted"
            % (wav.frames, LOOPS, span))
    left = wav.channels[0]
    note, start, _ = NOTES[0]
    for n in range(LOOPS):
        begin = n * span + (start - LOOP[0]) * FRAMES_PER_BEAT
        onset = first_sound(left, n * span, (n + 1) * span)
        f.check(onset is not None and abs(onset - begin) <= ONSET_TOLERANCE_FRAMES,
                "loop pass %d: note %d starts at frame %s, expected %d" % (n, note, onset, begin))
        if n:
            diff = max(abs(a - b) for a, b in zip(left[:span], left[n * span:(n + 1) * span]))
            f.check(diff <= 1e-7, "loop pass %d differs from the first by %g" % (n, diff))


def check_controls(f, summary):
    for key in ("values", "values_after_reopen"):
        values = summary.get(key, {})
        f.check(values.get("level") == -12.0, "%s: level %s, set -12" % (key, values.get("level")))
        f.check(values.get("rev_enable") == 1.0 and values.get("chorus_type") == 0.0,
                "%s: defaults changed: %s" % (key, values))


def check_refusals(f, opts, workdir):
    cases = [
        ("unknown plug-in", ["--plugin-uri", "urn:mirzobaltek:test:no-such-plugin",
                             "--notes", "60:0:1:100"], 1, "finds no LV2 plug-in"),
        ("unknown control", ["--plugin-uri", FLUID_SYNTH, "--notes", "60:0:1:100",
                             "--param", "no_such_symbol=1"], 1, "no control input no_such_symbol"),
        ("malformed note", ["--plugin-uri", FLUID_SYNTH, "--notes", "60:0:1"], 2,
         "pitch:start:length:velocity"),
    ]
    for what, args, status, message in cases:
        proc, _ = run_harness(opts, workdir, "refused", args)
        f.check(proc.returncode == status and message in proc.stderr,
                "%s: exit %d, stderr %r" % (what, proc.returncode, proc.stderr[-400:]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--workdir", help="parent of the temporary folder")
    parser.add_argument("--ardour-lua", help="ardour7-lua to run (default: from PATH)")
    opts = parser.parse_args()
    f = Failures()
    with tempfile.TemporaryDirectory(prefix="ardour-harness-", dir=opts.workdir) as workdir:
        notes = ",".join("%d:%g:%g:100" % note for note in NOTES)
        proc, summary = run_harness(opts, workdir, "reasonable", [
            "--plugin-uri", REASONABLE_SYNTH, "--notes", notes, "--roll-beats", str(ROLL_BEATS)])
        if f.check(summary is not None, "Reasonable Synth render failed: " + proc.stderr):
            print("reasonable synth: %.1f s in all, %.2f s to roll %d beats" % (
                summary["wall_seconds"], summary["renders"][0]["render_seconds"], ROLL_BEATS))
            check_notes(f, summary)
        proc, summary = run_harness(opts, workdir, "loop", [
            "--plugin-uri", REASONABLE_SYNTH, "--notes", notes, "--loop", "%g:%g" % LOOP,
            "--loops", str(LOOPS), "--no-reopen"])
        if f.check(summary is not None, "Reasonable Synth loop render failed: " + proc.stderr):
            check_loop(f, summary)
        proc, summary = run_harness(opts, workdir, "fluid", [
            "--plugin-uri", FLUID_SYNTH, "--notes", "60:0:1:100", "--param", "level=-12"])
        if f.check(summary is not None, "Fluid Synth render failed: " + proc.stderr):
            check_controls(f, summary)
        check_refusals(f, opts, workdir)
        leftovers = [name for name in os.listdir(workdir) if name.startswith("ardour-render-")]
        f.check(not leftovers, "run folders left behind: %s" % leftovers)
    for message in f.messages:
        print("FAIL: " + message, file=sys.stderr)
    print("harness self-test: %s" % ("FAILED" if f.messages else "ok"))
    return 1 if f.messages else 0


if __name__ == "__main__":
    sys.exit(main())
