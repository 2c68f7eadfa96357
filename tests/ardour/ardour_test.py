#!/usr/bin/env python3
"""Runs the built VST3 bundle in Ardour 7, headless, as a user would.

    ardour_test.py --bundle <.vst3 folder> --work <scratch folder> --case <name>

Each Ardour step runs in its own ardour7-lua process (session.lua beside this
file) with HOME and XDG_* in the scratch folder, no display and a time limit.
"""

import argparse
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path
from xml.sax.saxutils import quoteattr

HERE = Path(__file__).resolve().parent
SCANNER = Path("/usr/lib/ardour7/ardour-vst3-scanner")
EXPORT_PRESET = "6c1d2f0e-4b7a-4f3e-9d52-0e8a3b7c5f21"
# Ardour's own "BWAV 32float Export" format: float samples keep a NaN or Inf visible.
FLOAT_WAV_FORMAT = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"
STEP_TIMEOUT = 120  # seconds for one ardour7-lua process
TOLERANCE = 1.0e-3

# Ardour's values of the ten host parameters with nothing changed. Ardour
# sees every value normalised to 0 … 1: dB run from -24 to +24, the interval
# OCTAVE, FIFTH, LOW is 0, 0.5, 1.
DEFAULTS = {
    "Shimmer": 0.4,
    "Size": 0.6,
    "Bloom": 0.0,
    "Tone": 0.55,
    "Interval": 0.0,
    "Freeze": 0.0,
    "Mix": 0.4,
    "Input": 0.5,
    "Output": 0.5,
    "Bypass": 0.0,
}


@dataclass
class Case:
    program: str = ""
    program_values: dict = field(default_factory=dict)  # what the program sets, in Ardour's values
    edits: dict = field(default_factory=dict)

    def expected(self):
        return {**DEFAULTS, **self.program_values, **self.edits}


ROUND_TRIPS = {
    # The program's own SHIMMER and MIX are edited afterwards; TONE is one it does not list.
    "program-then-edits": Case(
        program="Pad / Fifth Pad",
        program_values={"Interval": 0.5, "Shimmer": 0.65, "Size": 0.85, "Bloom": 0.5, "Mix": 0.55},
        edits={"Shimmer": 1.0, "Mix": 1.0, "Tone": 0.2},
    ),
    # Every value away from its default.
    "round-trip": Case(
        edits={
            "Shimmer": 0.9,
            "Size": 0.25,
            "Bloom": 0.75,
            "Tone": 0.1,
            "Interval": 1.0,
            "Freeze": 1.0,
            "Mix": 0.8,
            "Input": 0.25,
            "Output": 0.625,
            "Bypass": 1.0,
        }
    ),
}

# The loudest settings: the whole signal through the climbing feedback.
AUDIO_EDITS = {"Shimmer": 1.0, "Size": 1.0, "Bloom": 0.0, "Mix": 1.0, "Input": 0.75}
AUDIO_SECONDS = 2.0
AUDIO_TAIL = 1.5
SILENCE = 1.0e-4


class Failure(Exception):
    pass


def scratch_env(home):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(
        HOME=str(home),
        XDG_CONFIG_HOME=str(home / ".config"),
        XDG_CACHE_HOME=str(home / ".cache"),
        XDG_DATA_HOME=str(home / ".local" / "share"),
        LC_ALL="C",
    )
    return env


def run(command, env, what, timeout=STEP_TIMEOUT):
    """Runs one command in a process group of its own, which goes whatever happens."""
    started = time.monotonic()
    process = subprocess.Popen(
        command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True
    )
    try:
        output, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        raise Failure(f"{what}: no end after {timeout} s, killed\n{output}")
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    print(f"[{what}: {time.monotonic() - started:.1f} s]", flush=True)
    return process.returncode, output


def install_and_scan(bundle, home, env):
    """Installs the bundle as a user would and makes Ardour list it, as its scan would."""
    if shutil.which("ardour7-lua") is None or not SCANNER.exists():
        raise Failure("Ardour 7 is not installed (tools/setup.sh installs it)")
    vst3 = home / ".vst3"
    vst3.mkdir(parents=True)
    # Time stamps kept: a module newer than Ardour's cache entry reads as updated and is not listed.
    installed = Path(shutil.copytree(bundle, vst3 / bundle.name, symlinks=True))
    scan_env = dict(env, LD_LIBRARY_PATH="/usr/lib/ardour7")
    code, output = run([str(SCANNER), "-v", str(installed)], scan_env, "scan")
    if code != 0 or not list((home / ".cache" / "ardour7" / "vst").glob("*.v3i")):
        raise Failure(f"ardour-vst3-scanner failed (exit {code}):\n{output}")
    metadata = home / ".config" / "ardour7" / "plugin_metadata"
    metadata.mkdir(parents=True)
    (metadata / "scan_log").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<PluginScanLog version="1">\n'
        f'  <PluginScanLogEntry type="VST3" path={quoteattr(str(installed))} scan-log="" scan-result="0"/>\n'
        "</PluginScanLog>\n"
    )
    export = home / ".config" / "ardour7" / "export"
    export.mkdir(parents=True)
    (export / "float wav.preset").write_text(
        f'<?xml version="1.0" encoding="UTF-8"?>\n<ExportPreset id="{EXPORT_PRESET}" name="Test float WAV">\n'
        f'  <ExportFormat id="{FLOAT_WAV_FORMAT}"/>\n'
        '  <ExportFilename><Field name="timespan" enabled="1"/></ExportFilename>\n'
        "</ExportPreset>\n"
    )


class Died(Failure):
    """Ardour's process ended by a signal."""


def ardour(step, folder, env, *options):
    code, output = run(["ardour7-lua", str(HERE / "session.lua"), step, str(folder), *options], env, step)
    lines = [line[5:].split("\t") for line in output.splitlines() if line.startswith("NMBL ")]
    if code != 0 or ["done"] not in lines:
        raise (Died if code < 0 else Failure)(f"Ardour's {step} step failed (exit {code}):\n{output}")
    return lines


def values_of(lines):
    return {line[1]: float(line[2]) for line in lines if line[0] == "value"}


def preset_of(lines):
    return next((line[1] for line in lines if line[0] == "preset" and len(line) > 1), "")


def shown(label, value):
    """The value as the plug-in shows it."""
    if value is None:
        return "missing"
    if label in ("Input", "Output"):
        text = f"{48.0 * value - 24.0:+.1f} dB"
    elif label == "Interval":
        text = ("OCTAVE", "FIFTH", "LOW")[min(2, max(0, round(value * 2.0)))]
    elif label in ("Freeze", "Bypass"):
        text = "on" if value >= 0.5 else "off"
    else:
        text = f"{value * 100.0:.0f} %"
    return f"{text} ({value:.3f})"


def differences(expected, actual):
    rows = []
    for label, want in expected.items():
        got = actual.get(label)
        if got is None or abs(got - want) > TOLERANCE:
            rows.append(f"  {label:<9} set {shown(label, want):<16} Ardour has {shown(label, got)}")
    return rows


def round_trip(case, work, env):
    folder = work / "session"
    options = [f"set:{label}={value}" for label, value in case.edits.items()]
    if case.program:
        options.insert(0, f"program={case.program}")
    expected = case.expected()

    saved = ardour("write", folder, env, *options)
    if preset_of(saved) != case.program:
        raise Failure(f'Ardour\'s last preset is "{preset_of(saved)}", not the program picked "{case.program}"')
    wrong = differences(expected, values_of(saved))
    if wrong:
        raise Failure("Before saving, Ardour's values differ from those set:\n" + "\n".join(wrong))

    # A new process: nothing of the first instance survives but the session file.
    reopened = ardour("read", folder, env)
    wrong = differences(expected, values_of(reopened))
    if wrong:
        program = f' after picking program "{case.program}"' if case.program else ""
        raise Failure(
            f"After reopening the session, {len(wrong)} of {len(expected)} values differ from those saved{program}"
            f' (Ardour\'s last preset: "{preset_of(reopened)}"):\n' + "\n".join(wrong)
        )
    print("All values came back:", ", ".join(f"{k} {shown(k, v)}" for k, v in values_of(reopened).items()))


def read_float_wav(path):
    data = path.read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure(f"{path} is not a WAV file")
    channels, samples, offset = 0, None, 12
    while offset + 8 <= len(data):
        chunk, size = struct.unpack_from("<4sI", data, offset)
        body = offset + 8
        if chunk == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", data, body)
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", data, body + 24)[0]
            if (tag, bits) != (3, 32):
                raise Failure(f"{path}: format {tag}/{bits} bits, not 32-bit float")
        elif chunk == b"data":
            samples = struct.unpack_from(f"<{size // 4}f", data, body)
        offset = body + size + (size & 1)
    if samples is None or channels == 0:
        raise Failure(f"{path}: no audio data")
    return channels, samples


def audio(work, env):
    out = work / "export" / "through-plugin.wav"
    # Ardour 7.3's exporter now and then corrupts its heap and the process dies of a
    # signal: about once in 25 runs on a loaded machine, with or without a plug-in
    # on the track. A second death in a row fails the test.
    for attempt in (1, 2):
        shutil.rmtree(work / "session", ignore_errors=True)
        shutil.rmtree(work / "export", ignore_errors=True)
        try:
            lines = ardour(
                "audio",
                work / "session",
                env,
                f"seconds={AUDIO_SECONDS}",
                f"tail={AUDIO_TAIL}",
                f"out={out}",
                *[f"set:{label}={value}" for label, value in AUDIO_EDITS.items()],
            )
            break
        except Died as died:
            if attempt == 2:
                raise
            print(f"{died}\n[the audio step once more]", flush=True)
    recorded = int(next(line[1] for line in lines if line[0] == "recorded"))
    if not out.exists():
        raise Failure(f"Ardour reported an export but wrote no {out}")
    channels, samples = read_float_wav(out)
    frames = len(samples) // channels
    bad = [i for i, s in enumerate(samples) if not math.isfinite(s)]
    if bad:
        raise Failure(
            f"{len(bad)} of {len(samples)} samples are not finite; the first at frame {bad[0] // channels}"
            f" ({bad[0] // channels / 48000:.3f} s)"
        )
    peak = max(abs(s) for s in samples)
    tail_start = min(recorded + 4800, frames) * channels  # 0.1 s after the recording ends
    tail_peak = max((abs(s) for s in samples[tail_start:]), default=0.0)
    print(f"{frames} frames, {channels} channels, all finite; peak {peak:.3f}, after the input ends {tail_peak:.4f}")
    if peak < SILENCE:
        raise Failure("The export is silent: no audio went through the track")
    if tail_peak < SILENCE:
        raise Failure("Nothing rings on after the input ends: the reverb did not process the track")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", type=Path, required=True, help="the built .vst3 folder")
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--case", required=True, choices=[*ROUND_TRIPS, "audio"])
    args = parser.parse_args()

    work = args.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    home = work / "home"
    env = scratch_env(home)
    try:
        install_and_scan(args.bundle.resolve(), home, env)
        if args.case == "audio":
            audio(work, env)
        else:
            round_trip(ROUND_TRIPS[args.case], work, env)
    except Failure as failure:
        print(f"FAILED ({args.case}): {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
