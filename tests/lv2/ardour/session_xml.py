"""A MIDI region written into a saved Ardour 7.3 session, and what the session says of a plug-in.

Ardour 7.3's Lua bindings cannot import a MIDI file, so the harness writes the Standard MIDI
File into the session's interchange folder and adds the source and its regions to the session
file, in the shape Ardour 7.3 gives them when it records MIDI itself:

  <Sources>   <Source name="F.mid" type="midi" flags="Writable,CanRename" id=S .../>
  <Regions>   the whole-file region: whole-file="1", source-0=S
  <Playlist id=P>  (P is the track's midi-playlist) the region that plays: whole-file="0"
  <Locations> the session range, which the export dialog and ardour7-export default to

Times: a region's start and length are in beats ("b" + ticks at 1920 per quarter) and the
length carries the region's position after "@" (Ardour 7 keeps no separate position);
locations are in audio time ("a" + superclock ticks, superclocks-per-second from the
TempoMap). New objects take ids from the session's id-counter, which is raised past them.
"""

import math
import os
import struct
import xml.etree.ElementTree as ET

# Ardour's own files: format 0, one track, 19200 ticks per quarter; regions count 1920.
SMF_PPQN = 19200
REGION_TICKS_PER_BEAT = 1920


class SessionError(Exception):
    pass


def _vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def smf_bytes(notes, length_beats):
    """A format-0 MIDI file of notes [(pitch, start, length, velocity, channel)] in beats.

    At equal times note-offs come first, so a note repeated back to back is retriggered
    instead of being cut by its own predecessor's note-off. The end-of-track event sits at
    length_beats, or at the last event if that is later."""
    events = []
    for pitch, start, length, velocity, channel in notes:
        on = round(start * SMF_PPQN)
        off = round((start + length) * SMF_PPQN)
        events.append((off, 0, bytes([0x80 | channel, pitch, 0])))
        events.append((on, 1, bytes([0x90 | channel, pitch, velocity])))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    now = 0
    for when, _, message in events:
        track += _vlq(when - now) + message
        now = when
    end = max(now, round(length_beats * SMF_PPQN))
    track += _vlq(end - now) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, SMF_PPQN)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def _ticks(beats):
    return "b%d" % round(beats * REGION_TICKS_PER_BEAT)


def _region(name, region_id, source_id, position, length, whole_file):
    return ET.Element("Region", {
        "name": name, "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
        "automatic": "1" if whole_file else "0", "whole-file": "1" if whole_file else "0",
        "import": "0", "external": "0", "sync-marked": "0", "left-of-split": "0",
        "right-of-split": "0", "hidden": "0", "position-locked": "0", "valid-transients": "0",
        "start": "b0", "length": "%s@%s" % (_ticks(length), _ticks(position)),
        "sync-position": "b0", "ancestral-start": "b0", "ancestral-length": "b0@b0",
        "stretch": "1", "shift": "1", "layering-index": "0", "tags": "", "contents": "0",
        "id": str(region_id), "type": "midi", "first-edit": "nothing",
        "source-0": str(source_id), "master-source-0": str(source_id)})


def _child(parent, tag):
    node = parent.find(tag)
    if node is None:
        raise SessionError("the session file has no <%s>" % tag)
    return node


def _track_route(root, track):
    for route in _child(root, "Routes").findall("Route"):
        if route.get("name") == track:
            return route
    raise SessionError("the session has no track named %r" % track)


def add_midi_region(session_file, track, source_name, position_beats, length_beats,
                    session_end_seconds):
    """Adds the region playing interchange/<folder>/midifiles/<source_name> to the track and
    sets the session range to [0, session_end_seconds)."""
    tree = ET.parse(session_file)
    root = tree.getroot()
    playlist_id = _track_route(root, track).get("midi-playlist")
    if not playlist_id:
        raise SessionError("track %r has no MIDI playlist" % track)
    playlist = next((p for p in _child(root, "Playlists").findall("Playlist")
                     if p.get("id") == playlist_id), None)
    if playlist is None:
        raise SessionError("the session has no playlist %s" % playlist_id)

    next_id = int(root.get("id-counter", "0"))
    source_id, whole_id, region_id, range_id = range(next_id, next_id + 4)
    root.set("id-counter", str(next_id + 4))

    _child(root, "Sources").append(ET.Element("Source", {
        "name": source_name, "type": "midi", "flags": "Writable,CanRename", "id": str(source_id),
        "natural-position": "a0", "origin": ""}))
    base = source_name.rsplit(".", 1)[0]
    _child(root, "Regions").append(
        _region(base, whole_id, source_id, position_beats, length_beats, True))
    playlist.append(_region(base + ".1", region_id, source_id, position_beats, length_beats, False))

    superclock = int(_child(root, "TempoMap").get("superclocks-per-second", "282240000"))
    end = round(session_end_seconds * superclock)
    locations = _child(root, "Locations")
    for old in locations.findall("Location"):
        if "IsSessionRange" in old.get("flags", ""):
            locations.remove(old)
    locations.append(ET.Element("Location", {
        "id": str(range_id), "name": "session", "start": "a0", "end": "a%d" % end,
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"}))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def set_loop_range(session_file, start_seconds, end_seconds):
    """The session's loop range [start, end), replacing any there is."""
    tree = ET.parse(session_file)
    root = tree.getroot()
    superclock = int(_child(root, "TempoMap").get("superclocks-per-second", "282240000"))
    locations = _child(root, "Locations")
    for old in locations.findall("Location"):
        if "IsAutoLoop" in old.get("flags", ""):
            locations.remove(old)
    loop_id = int(root.get("id-counter", "0"))
    root.set("id-counter", str(loop_id + 1))
    locations.append(ET.Element("Location", {
        "id": str(loop_id), "name": "Loop", "start": "a%d" % round(start_seconds * superclock),
        "end": "a%d" % round(end_seconds * superclock), "flags": "IsAutoLoop,IsHidden",
        "locked": "0", "timestamp": "0", "cue": "0"}))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def control_symbols(session_file, track):
    """{symbol: LV2 port index} of the control inputs of the track's LV2 instrument."""
    route = _track_route(ET.parse(session_file).getroot(), track)
    symbols = {}
    for proc in route.findall("Processor"):
        if proc.get("type") != "lv2":
            continue
        for control in proc.findall("Controllable"):
            if control.get("symbol") is not None and control.get("parameter") is not None:
                symbols[control.get("symbol")] = int(control.get("parameter"))
        return symbols
    raise SessionError("track %r has no LV2 plug-in" % track)


def midi_folder(session_dir):
    """interchange/<folder>/midifiles, named after the session folder (not the snapshot)."""
    interchange = os.path.join(session_dir, "interchange")
    found = [os.path.join(interchange, name, "midifiles") for name in sorted(os.listdir(interchange))]
    found = [path for path in found if os.path.isdir(path)]
    if len(found) != 1:
        raise SessionError("expected one midifiles folder under %s, found %d" % (interchange, len(found)))
    return found[0]


def whole_bars(beats, beats_per_bar=4):
    return max(1, math.ceil(beats / beats_per_bar - 1e-9)) * beats_per_bar
