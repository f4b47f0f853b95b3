#!/usr/bin/env python3
"""Renders notes through an LV2 instrument in Ardour 7.3, headless, to a WAV file.

    tests/lv2/ardour/ardour_render.py --plugin-uri URI --notes "60:0:1:100,64:1:0.5:90" \\
        --out out.wav [--workdir DIR] [--lv2-path DIR ...] [--param SYMBOL=VALUE ...] \\
        [--tempo 120] [--roll-beats N] [--roll-from BEATS] [--loop FROM:TO --loops N] \\
        [--region-beats N] [--method capture|export] [--speed 10] [--buffer-size N] \\
        [--no-reopen] [--out-reopened FILE] [--json FILE] [--timeout SECONDS] [--keep]

Notes are pitch:start:length:velocity[:channel], start and length in beats (quarter notes)
from the session start; velocity 1-127, channel 1-16 (default 1).

Each step runs in a fresh ardour7-lua process (session.lua) on the "None (Dummy)" backend at
48 kHz: no sound card, no JACK, no X server; root or not.
 1. create: a session with a constant tempo and a MIDI track with the plug-in, the track's
    audio outputs wired to the master by hand (panners bypassed: the master gets the
    plug-in's channels unchanged), saved.
 2. the notes go into a format-0 MIDI file in interchange/<session>/midifiles/, and the
    source, its regions and the session range (and the loop range, with --loop) into the
    saved session file (session_xml.py says how: Ardour 7.3's Lua cannot import MIDI).
 3. render: the session is opened, the region's notes counted, the --param values set through
    Ardour's plug-in API and read back, the session saved, and then the transport rolls:
      --method capture (default): from --roll-from to --roll-beats (or --loops passes over
        the --loop range, looping like a user's loop) while an audio track records the
        instrument track's outputs. The dummy backend runs --speed times faster than real
        time (1, 2, 5, 10, 15, 20 or 50; default 10), which changes nothing in the audio.
      --method export: Ardour's own export of the master over the same range (no loops):
        32-bit float WAV, no dither, no resampling, no normalising. Ardour 7.3 corrupts its
        heap in headless exports now and then (about one run in three here aborts while
        exporting or closing), so the tests use capture. The two agree to the sample for a
        plug-in that applies MIDI at its frame; one that works in chunks (Reasonable Synth:
        64 frames) can differ, as an export cuts Ardour's cycles differently from run to run.
    Either way --out is a 32-bit float WAV with the plug-in's channels, frame 0 = the start.
 4. reopen (unless --no-reopen): the saved session is opened again in a new process and
    rendered again, unchanged, to --out-reopened (default <out>.reopened.wav): whatever the
    plug-in's state and ports hold has made the trip through Ardour's session file.

The transport rolls at the session tempo, so a plug-in following the host transport sees it
rolling (and jumping back at each loop pass).

--lv2-path DIR (repeatable) puts a folder holding a bundle (a build folder) first on LV2_PATH;
/usr/lib/lv2 follows and nothing else is searched, so a bundle in ~/.lv2 cannot shadow the
one under test. Ardour gets private XDG config/cache folders and HOME under the run folder,
no DISPLAY and LC_ALL=C.UTF-8. The run folder is a fresh subfolder of --workdir (default: the
system's temporary folder), removed afterwards unless --keep.

Prints a JSON summary on stdout (and to --json FILE): per render the file, frames, seconds,
channel peaks, the wall time Ardour took and its xruns; notes written and found by Ardour;
control values after setting and after reopening, by symbol; the largest sample difference
between the two renders; the total wall time. Exits 0 on success, 1 when Ardour or the harness
fails (the reason and the end of Ardour's log on stderr), 2 on bad arguments.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import session_xml  # noqa: E402
import wavfile  # noqa: E402

SAMPLE_RATE = 48000
SESSION = "harness"
TRACK = "Instrument"
# Connections to ports outside the session are saved under this name (see session.lua).
INSTANCE = "mb-harness"
# The export format and preset in tests/lv2/ardour/export: WAV, 32-bit float, session rate.
EXPORT_PRESET = "4d42a1e0-5f9a-4c2e-9a51-6d4232760002"
SYSTEM_LV2 = "/usr/lib/lv2"
SPEEDS = {1: "Normal Speed", 2: "Double Speed", 5: "5x Speed", 10: "10x Speed",
          15: "15x Speed", 20: "20x Speed", 50: "50x Speed"}
LOG_TAIL_LINES = 25


class HarnessError(Exception):
    pass


def parse_notes(text):
    notes = []
    for item in filter(None, (part.strip() for part in text.split(","))):
        fields = item.split(":")
        if len(fields) not in (4, 5):
            raise ValueError("note %r is not pitch:start:length:velocity[:channel]" % item)
        try:
            pitch, velocity = int(fields[0]), int(fields[3])
            start, length = float(fields[1]), float(fields[2])
            channel = int(fields[4]) if len(fields) == 5 else 1
        except ValueError:
            raise ValueError("note %r has a field that is not a number" % item) from None
        if not (0 <= pitch <= 127 and 1 <= velocity <= 127 and 1 <= channel <= 16):
            raise ValueError("note %r: pitch 0-127, velocity 1-127, channel 1-16" % item)
        if start < 0 or length <= 0:
            raise ValueError("note %r: start must be >= 0 and length > 0" % item)
        notes.append((pitch, start, length, velocity, channel - 1))
    if not notes:
        raise ValueError("no notes given")
    return notes


def parse_params(items):
    params = {}
    for item in items:
        symbol, sep, value = item.partition("=")
        if not sep or not symbol:
            raise ValueError("--param %r is not SYMBOL=VALUE" % item)
        try:
            params[symbol] = float(value)
        except ValueError:
            raise ValueError("--param %r: the value is not a number" % item) from None
    return params


def parse_loop(text):
    start, sep, end = (text or "").partition(":")
    try:
        loop = (float(start), float(end))
    except ValueError:
        raise ValueError("--loop %r is not FROM:TO in beats" % text) from None
    if not sep or loop[0] < 0 or loop[1] <= loop[0]:
        raise ValueError("--loop %r: need 0 <= FROM < TO" % text)
    return loop


class Ardour:
    """Runs session.lua commands in ardour7-lua with a private, hermetic environment."""

    def __init__(self, executable, run_dir, opts):
        self.executable = executable
        self.run_dir = run_dir
        self.timeout = opts.timeout
        self.common = {"instance": INSTANCE, "speed": SPEEDS[opts.speed]}
        if opts.buffer_size:
            self.common["buffer"] = opts.buffer_size
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "LV2_PATH"):
            env.pop(name, None)
        home = os.path.join(run_dir, "home")
        config = os.path.join(run_dir, "config")
        cache = os.path.join(run_dir, "cache")
        for folder in (home, config, cache):
            os.makedirs(folder)
        # Ardour reads export formats and presets from <config>/ardour7/export too.
        shutil.copytree(os.path.join(HERE, "export"), os.path.join(config, "ardour7", "export"))
        env.update({
            "LV2_PATH": os.pathsep.join([os.path.abspath(p) for p in opts.lv2_path] + [SYSTEM_LV2]),
            "HOME": home, "XDG_CONFIG_HOME": config, "XDG_CACHE_HOME": cache,
            "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8",
        })
        self.env = env
        self.step_seconds = {}

    def run(self, step, command, args):
        log_path = os.path.join(self.run_dir, step + ".log")
        results_path = os.path.join(self.run_dir, step + ".results")
        argv = [self.executable, os.path.join(HERE, "session.lua"), command]
        argv += ["%s=%s" % item for item in dict(self.common, results=results_path, **args).items()]
        started = time.monotonic()
        with open(log_path, "w+", encoding="utf-8", errors="replace") as log:
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, env=self.env, cwd=self.run_dir,
                                    start_new_session=True)
            try:
                status = proc.wait(timeout=self.timeout)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                status = None
            self.step_seconds[step] = round(time.monotonic() - started, 3)
            log.seek(0)
            output = log.read()
        results = {}
        if os.path.exists(results_path):
            with open(results_path, encoding="utf-8", errors="replace") as f:
                for line in f.read().splitlines():
                    key, _, value = line.partition("=")
                    results.setdefault(key, []).append(value)
        if status != 0 or results.get("done") != [command]:
            if status is None:
                why = "timed out after %g s" % self.timeout
            elif "fail" in results:
                why = results["fail"][-1]
            elif status < 0:
                why = "killed by signal %d" % -status
            else:
                why = "exit status %d before the end of the step" % status
            tail = "\n".join(output.splitlines()[-LOG_TAIL_LINES:])
            raise HarnessError("ardour7-lua %s: %s\n--- end of Ardour's log (%s) ---\n%s"
                               % (step, why, os.path.basename(log_path), tail))
        return results


def values_by_symbol(results, symbols):
    by_port = {}
    for item in results.get("value", []):
        port, value = item.split()
        by_port[int(port)] = float(value)
    return {symbol: by_port[port] for symbol, port in symbols.items() if port in by_port}


def collect_render(results, out):
    """Writes the render the Ardour step made to out and describes it."""
    frames = int(results["frames"][0])
    if "take" in results:
        # File frame take_offset lies at timeline sample take_position.
        offset = (int(results["take_offset"][0]) + int(results["from"][0])
                  - int(results["take_position"][0]))
        if offset < 0:
            raise HarnessError("the take starts %d frames after the render" % -offset)
        channels = []
        for path in results["take"]:
            take = wavfile.read(path)
            if take.frames < offset + frames:
                raise HarnessError("the take %s has %d frames, %d wanted"
                                   % (path, take.frames, offset + frames))
            channels.append(take.channels[0][offset:offset + frames])
        wav = wavfile.Wav(SAMPLE_RATE, channels)
        wavfile.write_float(out, wav.rate, wav.channels)
    else:
        wav = wavfile.read(results["file"][0])
        if wav.frames != frames:
            raise HarnessError("the export has %d frames, %d wanted" % (wav.frames, frames))
        shutil.copyfile(results["file"][0], out)
    return wav, {
        "file": out, "sample_rate": wav.rate, "channels": len(wav.channels),
        "frames": wav.frames, "seconds": wav.seconds, "peak": wav.peaks(),
        "render_seconds": float(results["render_seconds"][0]),
        "xruns": int(results.get("xruns", ["0"])[0]),
    }


def plan(opts):
    """Notes, region length and the render's range in beats, checked."""
    notes = parse_notes(opts.notes)
    last_end = max(start + length for _, start, length, _, _ in notes)
    region_beats = opts.region_beats or session_xml.whole_bars(last_end)
    if region_beats < last_end:
        raise ValueError("--region-beats %g ends before the last note (%g)" % (region_beats, last_end))
    roll_beats = opts.roll_beats or region_beats + 2
    if roll_beats <= opts.roll_from:
        raise ValueError("--roll-beats must be past --roll-from")
    loop = parse_loop(opts.loop) if opts.loop else None
    if loop and opts.method == "export":
        raise ValueError("--loop needs --method capture (an export does not loop)")
    return notes, region_beats, roll_beats, loop


def render(opts):
    started = time.monotonic()
    notes, region_beats, roll_beats, loop = plan(opts)
    params = parse_params(opts.param)
    seconds_per_beat = 60.0 / opts.tempo
    executable = opts.ardour_lua or shutil.which("ardour7-lua")
    if not executable:
        raise HarnessError("ardour7-lua not found (Debian package ardour)")
    workdir = opts.workdir or tempfile.gettempdir()
    os.makedirs(workdir, exist_ok=True)
    run_dir = tempfile.mkdtemp(prefix="ardour-render-", dir=workdir)
    try:
        ardour = Ardour(executable, run_dir, opts)
        session_dir = os.path.join(run_dir, SESSION)
        session_file = os.path.join(session_dir, SESSION + ".ardour")

        session = {"dir": session_dir, "name": SESSION, "track": TRACK}
        created = ardour.run("create", "create", dict(session, rate=SAMPLE_RATE,
                                                      tempo=opts.tempo, uri=opts.plugin_uri))
        symbols = session_xml.control_symbols(session_file, TRACK)
        unknown = sorted(set(params) - set(symbols))
        if unknown:
            raise HarnessError("the plug-in has no control input %s (it has: %s)"
                               % (", ".join(unknown), ", ".join(sorted(symbols)) or "none"))

        midi_name = "harness-notes.mid"
        with open(os.path.join(session_xml.midi_folder(session_dir), midi_name), "wb") as f:
            f.write(session_xml.smf_bytes(notes, region_beats))
        session_xml.add_midi_region(session_file, TRACK, midi_name, 0, region_beats,
                                    region_beats * seconds_per_beat)
        if loop:
            session_xml.set_loop_range(session_file, loop[0] * seconds_per_beat,
                                       loop[1] * seconds_per_beat)

        job = dict(session, method=opts.method, to=roll_beats, loops=opts.loops if loop else 0)
        job["from"] = opts.roll_from
        if opts.method == "export":
            job.update(preset=EXPORT_PRESET, folder=os.path.join(run_dir, "export"))
        sets = {"set.%d" % symbols[s]: repr(v) for s, v in params.items()}
        first = ardour.run("render", "render", dict(job, file="first", save=1, **sets))
        summary = {
            "plugin": created["plugin"][0], "uri": opts.plugin_uri, "method": opts.method,
            "tempo": opts.tempo, "block": int(first["block"][0]), "roll_from": opts.roll_from,
            "roll_beats": roll_beats, "loop": list(loop) if loop else None,
            "loops": opts.loops if loop else 0, "region_beats": region_beats,
            "notes_written": len(notes), "notes_in_session": int(first["notes"][0]),
            "wiring": first.get("wired", []), "values": values_by_symbol(first, symbols),
        }
        if summary["notes_in_session"] != len(notes):
            raise HarnessError("Ardour reads %d notes from the region, %d were written"
                               % (summary["notes_in_session"], len(notes)))
        for symbol, wanted in params.items():
            got = summary["values"].get(symbol)
            if got is None or abs(got - wanted) > 1e-6 * max(1.0, abs(wanted)):
                raise HarnessError("%s reads back as %s after setting %g" % (symbol, got, wanted))
        first_wav, first_info = collect_render(first, opts.out)
        summary["renders"] = [first_info]

        if not opts.no_reopen:
            again = ardour.run("reopen", "render", dict(job, file="reopened"))
            reopened = opts.out_reopened or os.path.splitext(opts.out)[0] + ".reopened.wav"
            second_wav, second_info = collect_render(again, reopened)
            summary["renders"].append(second_info)
            summary["notes_after_reopen"] = int(again["notes"][0])
            summary["values_after_reopen"] = values_by_symbol(again, symbols)
            summary["reopen_max_abs_diff"] = wavfile.max_abs_diff(first_wav, second_wav)
        summary["step_seconds"] = ardour.step_seconds
        summary["wall_seconds"] = round(time.monotonic() - started, 3)
        return summary
    finally:
        if opts.keep:
            print("ardour_render: kept %s" % run_dir, file=sys.stderr)
        else:
            shutil.rmtree(run_dir, ignore_errors=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--plugin-uri", required=True, help="URI of the LV2 instrument")
    parser.add_argument("--notes", required=True, help="pitch:start:length:velocity[:channel],...")
    parser.add_argument("--out", required=True, help="WAV file for the first render")
    parser.add_argument("--out-reopened", help="WAV file for the render after reopening")
    parser.add_argument("--param", action="append", default=[], metavar="SYMBOL=VALUE")
    parser.add_argument("--tempo", type=float, default=120.0, help="beats per minute")
    parser.add_argument("--roll-from", type=float, default=0.0, help="beat the render starts at")
    parser.add_argument("--roll-beats", type=float, help="beat it ends at (default region + 2)")
    parser.add_argument("--loop", metavar="FROM:TO", help="loop range in beats (capture only)")
    parser.add_argument("--loops", type=int, default=2, help="passes over the loop range")
    parser.add_argument("--region-beats", type=float,
                        help="region length (default: whole 4/4 bars past the last note)")
    parser.add_argument("--method", choices=("capture", "export"), default="capture")
    parser.add_argument("--speed", type=int, choices=sorted(SPEEDS), default=10,
                        help="dummy backend speed for capture")
    parser.add_argument("--lv2-path", action="append", default=[], metavar="DIR",
                        help="folder holding the bundle (searched before /usr/lib/lv2)")
    parser.add_argument("--buffer-size", type=int, help="engine block (default: the backend's)")
    parser.add_argument("--workdir", help="parent of the temporary run folder")
    parser.add_argument("--no-reopen", action="store_true", help="skip the second render")
    parser.add_argument("--json", help="also write the summary here")
    parser.add_argument("--timeout", type=float, default=120.0, help="per Ardour process")
    parser.add_argument("--keep", action="store_true", help="keep the run folder")
    parser.add_argument("--ardour-lua", help="ardour7-lua to run (default: from PATH)")
    opts = parser.parse_args(argv)
    if opts.tempo <= 0 or opts.loops < 1:
        parser.error("--tempo must be positive and --loops at least 1")
    try:
        summary = render(opts)
    except ValueError as e:
        parser.error(str(e))
    except (HarnessError, session_xml.SessionError, wavfile.WavError, OSError) as e:
        print("ardour_render: error: %s" % e, file=sys.stderr)
        return 1
    text = json.dumps(summary, indent=2)
    print(text)
    if opts.json:
        with open(opts.json, "w", encoding="utf-8") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
