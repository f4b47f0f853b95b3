/*
 * Supplies the command-line help text that the render tool prints, with every option's meaning,
 * range and default in one constant string.
 */
#include "options.h"

namespace mirzobaltek::render {

// Returns a pointer to a string literal, which lives for the whole program, so callers may keep it
// and must not free it. The ranges and defaults written here are only text: the option parser
// enforces them separately, so a change to either must be mirrored in the other.
const char* usageText() {
    // A raw string literal ends at the first )" pair, so help text added here must not contain
    // that pair. The text starts right after the opening parenthesis, with no leading newline, and
    // ends with a newline before the closing delimiter.
    return R"(Usage: mirzobaltek-render --out FILE [options]

Renders MirzoBaltek offline: loads MirzoBaltek.clap through clap_entry like any CLAP host,
plays host notes, a MIDI file or the plug-in's own sequencer with the transport running, and
writes a stereo audio file.

Sound:
  --preset PRESET    load a preset before the --set values: a built-in by key or name
                     (accent_pump, "Accent Pump"), a user preset by name, or a preset file
  --set KEY=VALUE    set a parameter by key from the text the plug-in shows for it, e.g.
                     cutoff=800, "cutoff=800 Hz", "resonance=35 %", waveform=Square;
                     repeatable, applied in order after --preset
  --mode MODE        MIDI, Sequencer or Live; the same as --set mode=MODE

What plays:
  --notes LIST       notes to play, "key:start:length[:velocity],...": key 0..127 or a name
                     (C2 = 36, F#1, Bb2), start and length in beats, velocity 0..1 or 0..127
                     (default 80)
  --midi FILE        play the notes of a Standard MIDI File (format 0 or 1, every track and
                     channel) at the file's first tempo unless --tempo is given
                     Notes select MIDI mode unless a mode is given; in Sequencer mode they
                     transpose the pattern.
  --tempo BPM        transport tempo, 20..999 (120)
  --bars N           length of the playing part in 4/4 bars (4 for the sequencer); without
                     it, notes play to the end of the last one, with it at least N bars
  --tail auto|SECONDS
                     what is rendered after the transport stops: auto (the default) runs
                     until the output has stayed below -90 dBFS for a second, at most 60 s;
                     or a fixed 0..3600 seconds

Output:
  --out FILE         the audio file, its format from the extension: .wav, .flac or .ogg
                     (required unless listing); an existing file is replaced only once the
                     new one is complete
  --bits 16|24|32f   sample format: WAV 16, 24 or 32f (32-bit float, the default), FLAC 16
                     or 24 (the default); not for .ogg
  --notes-out FILE   also write the notes the plug-in sent on its note output (the
                     sequencer's line) as a MIDI file
  --rate HZ          sample rate, 1000..1536000 (48000)
  --block N          frames per process call, 1..65536 (512); the last block of the playing
                     part and of the render may be shorter

Other:
  --module PATH      the plug-in module (default: the MirzoBaltek.clap of this build, then
                     ~/.clap/MirzoBaltek.clap)
  --list-params      print every parameter's key, value text (after --preset and --set),
                     range or menu choices, then exit without rendering
  --list-presets     print every preset's key and name, then exit
  -h, --help         show this text

The transport plays from beat 0 for the playing part (tempo, beats timeline, playing), then
stops for the tail. Lengths are rounded to the nearest frame: at 120 BPM and 48000 Hz,
--bars 4 --tail 1 writes 8 s + 1 s = 432000 frames. Progress is shown on standard error
when it is a terminal and the render runs past 5 s of sound.

Exit status: 0 on success, 1 when loading, rendering or writing fails, 2 on a bad command line
(an unknown option, parameter or preset, or a value that cannot be read).
)";
}

} // namespace mirzobaltek::render
