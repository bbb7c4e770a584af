#!/usr/bin/env python3
"""Old against new: what ordinary effects sound like once loaded.

    bench/sound/effect_levels.py OLD NEW [--work DIR] [--all] [--music]

OLD and NEW are each a git commit, built here in Release into
WORK/<commit>-sound (default /work/perfbuild; a finished build is reused)
with this checkout's bench/sound laid over it (the same tool for both), or a
Release build folder holding effect_levels.

NEW writes a short tone in every format, kind, channel count and common rate
the client plays effects in, once, into WORK/effect-files (see
effect_levels.cpp); each build then loads every file as an effect on the
mixer (SDL's silent driver, 44100 Hz on two channels). Printed for each
file: the frames the file holds at its own rate converted to 44100 Hz (its
own length), the frames each build plays, and the level of each output
channel in NEW against OLD (dB), and NEW's levels; then the files where the
two builds differ (more than a frame, or more than 0.05 dB, or refused by
one build alone or for another reason), or every file with --all. With
--music each build plays every file once as a music title instead, on SDL's
driver that writes the output to a file, and what it played is measured from
its first sound to its last. A digest of every sample played tells whether
the two builds played the very same samples: a file whose samples differ is
listed too, with "samples differ". Only lengths, levels and samples are
compared: the figures do not depend on the machine's load, printed all the
same.
"""
import argparse
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import compare  # noqa: E402
import sound_cost  # noqa: E402  (the same builds)

LINE = re.compile(r"^(\S+) frames (\d+) levels (.*?)(?: digest (\w+))?$")
REFUSED = re.compile(r"^(\S+) refused: (.*)$")
NAME = re.compile(r"^(.+)_(\d)_(\d+)_(\d+)\.\w+$")


def read(binary, files, music):
    """{file: (frames, [levels]) or refusal text}"""
    out = compare.run([binary] + (["--music"] if music else []) + files).stdout
    found = {}
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            found[m.group(1)] = (int(m.group(2)), [float(v) for v in m.group(3).split()], m.group(4))
            continue
        m = REFUSED.match(line)
        if m:
            found[m.group(1)] = m.group(2)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--music", action="store_true")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    binaries = {}
    for program, spec in (("old", args.old), ("new", args.new)):
        folder, name = sound_cost.build(spec, args.work)
        binaries[program] = compare.find(folder, "effect_levels")
        if binaries[program] is None:
            raise SystemExit(f"effect_levels: no effect_levels in {folder}")
        compare.say(f"{program}: {name}")

    files_dir = os.path.join(args.work, "effect-files")
    if not os.path.isdir(files_dir) or not os.listdir(files_dir):
        compare.say(f"writing the files into {files_dir} ...")
        compare.run([binaries["new"], "make", files_dir])
    files = sorted(os.path.join(files_dir, f) for f in os.listdir(files_dir))
    compare.say(f"load before: {compare.load()}")
    found = {program: read(binary, files, args.music) for program, binary in binaries.items()}
    compare.say(f"load after: {compare.load()}")

    compare.say(f"\nplayed as {'music titles' if args.music else 'effects'}")
    compare.say(f"{'file':34} {'own':>8} {'old':>8} {'new':>8} {'new-old':>8}  "
                "level new/old (dB) per channel, new level per channel")
    differ = 0
    samples_differ = 0
    for path in files:
        name = os.path.basename(path)
        m = NAME.match(name)
        own = int(m.group(4)) * 44100 / int(m.group(3)) if m else float("nan")
        old, new = found["old"].get(name, "missing"), found["new"].get(name, "missing")
        if isinstance(old, str) or isinstance(new, str):
            # Refused by both builds alike is no difference.
            if old == new and not args.all:
                continue
            differ += old != new
            compare.say(f"{name:34} {own:8.1f}  old: {old if isinstance(old, str) else old[0]}  "
                        f"new: {new if isinstance(new, str) else new[0]}")
            continue
        gains = [20 * math.log10(b / a) if a > 0 and b > 0 else float("nan") for a, b in zip(old[1], new[1])]
        changed = abs(new[0] - old[0]) > 1 or any(not abs(g) <= 0.05 for g in gains)
        other_samples = old[2] is None or old[2] != new[2]
        differ += changed
        samples_differ += other_samples
        if changed or other_samples or args.all:
            compare.say(f"{name:34} {own:8.1f} {old[0]:8d} {new[0]:8d} {new[0] - old[0]:8d}  "
                        + " ".join(f"{g:+.3f}" for g in gains) + "  " + " ".join(f"{v:.1f}" for v in new[1])
                        + ("  samples differ" if other_samples else ""))
    compare.say(f"\n{differ} of {len(files)} files differ (more than a frame or 0.05 dB, or refused otherwise); "
                f"{samples_differ} play other samples")


if __name__ == "__main__":
    main()
