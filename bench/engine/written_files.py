#!/usr/bin/env python3
"""Old against new: the files the client saves, byte for byte.

    bench/engine/written_files.py OLD NEW [--work DIR] [--keep DIR]

OLD and NEW are each a git commit, built here in Release into
WORK/<commit>-written (default /work/perfbuild; a finished build is reused)
with this checkout's bench/engine (and the test helper it uses) laid over
it, or a Release build folder holding bench_written_files.

Each build's bench_written_files saves, through the client's own code, map
cache files (a fresh one, one over a longer file, one over the spare, a map
saved again), the settings files (a missing Config\\Account.ini's defaults,
then keys changed in a private one) and two screenshots, into a program
folder of its own; NEW does it again with link() and linkat() refused, as
a confinement profile or a file system without hard links refuses them:
every one with EPERM, every one with EACCES, and only those made through
/proc with ENOENT (a profile that cannot name a file without a name); and
OLD too, for what it did there. Printed: each write's outcome in each run,
then every file with its size and mode in OLD and whether NEW, and NEW with
links refused in each way, wrote the very same bytes, size and mode. Where
every link is refused no spare is kept: its absence there is shown, not
counted. Exits 1 when any file differs or a write of NEW fails.
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import compare  # noqa: E402  (the shared helpers of the benchmarks)

# What the driver is built from, laid over a commit: an older one lacks it
# and the link filter.
SOURCES = ["bench/engine", "tests/support/link_filter.h"]
SPARE = os.path.join("Maps", ".spare.zqm")


def build(spec, work):
    return compare.build_commit(spec, work, "-written", ["-DKAVREN_BENCH=ON", "-DKAVREN_TESTS=ON"],
                                ["bench_written_files"], lambda src: compare.lay_over(src, SOURCES), jobs=3)


# The ways links are refused: the error, and which links ("all", or "proc").
REFUSALS = [("EPERM", "all"), ("EACCES", "all"), ("ENOENT", "proc")]


def write(binary, folder, refusal):
    """Runs the driver in a fresh program folder: its lines, one per write."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    cmd = [binary, folder] + (["--refuse-links", *refusal] if refusal else [])
    out = subprocess.run(cmd, capture_output=True, text=True, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    if out.returncode != 0:
        sys.stderr.write(out.stdout[-2000:] + out.stderr[-2000:])
        raise SystemExit(f"written_files: {' '.join(cmd)} failed ({out.returncode})")
    return [line.split(": ", 1) for line in out.stdout.splitlines() if ": " in line]


def files(folder):
    """Every entry under `folder` but the folders: path -> (bytes, size, mode)."""
    found = {}
    for dirpath, dirnames, names in os.walk(folder):
        for name in names:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            data = open(path, "rb").read() if stat.S_ISREG(st.st_mode) else b""
            found[os.path.relpath(path, folder)] = (data, st.st_size, stat.S_IMODE(st.st_mode), stat.S_IFMT(st.st_mode))
    return found


def versus(reference, other, spare_kept=True):
    """How `other` stands beside `reference` for one file: 'same' or what differs."""
    if reference is None and other is None:
        return "-"
    if other is None:
        return "no spare (links refused)" if not spare_kept else "MISSING"
    if reference is None:
        return "EXTRA"
    what = []
    if reference[3] != other[3]:
        what.append("kind")
    if reference[1] != other[1]:
        what.append(f"size {other[1]}")
    if reference[2] != other[2]:
        what.append(f"mode {other[2]:04o}")
    if reference[0] != other[0]:
        first = next((i for i, (a, b) in enumerate(zip(reference[0], other[0])) if a != b),
                     min(len(reference[0]), len(other[0])))
        what.append(f"bytes from offset {first}")
    return "same" if not what else "DIFFERS: " + ", ".join(what)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--keep", default=None, help="keep the program folders in this folder")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    binaries = {}
    for program, spec in (("old", args.old), ("new", args.new)):
        out, label = build(spec, args.work)
        binaries[program] = compare.find(out, "bench_written_files")
        if binaries[program] is None:
            raise SystemExit(f"written_files: no bench_written_files in {out}")
        compare.say(f"{program}: {label}")

    refused_runs = [(f"{program} {error} {which}", program, (error, which))
                    for program in ("new", "old") for error, which in REFUSALS]
    runs = [("old", "old", None), ("new", "new", None)] + refused_runs
    root = args.keep or tempfile.mkdtemp(prefix="kavren-written-files-")
    try:
        outcomes, written = {}, {}
        for name, program, refusal in runs:
            folder = os.path.join(root, name.replace(" ", "-"))
            outcomes[name] = write(binaries[program], folder, refusal)
            written[name] = files(folder)

        compare.say("\nwrites:")
        width = max(len(what) for what, _ in outcomes["old"])
        compare.say(f"  {'':{width}} " + " ".join(f"{name:>18}" for name, _, _ in runs))
        failed = 0
        for i, (what, _) in enumerate(outcomes["old"]):
            results = [outcomes[name][i][1] if i < len(outcomes[name]) else "-" for name, _, _ in runs]
            failed += sum(1 for (name, program, _), r in zip(runs, results) if program == "new" and r != "saved")
            compare.say(f"  {what:{width}} " + " ".join(f"{r[:18]:>18}" for r in results))

        compared = ["new"] + [name for name, program, _ in refused_runs if program == "new"]
        compare.say("\nfiles (old: size and mode; new, and new with links refused, beside old):")
        compare.say(f"  {'':34} {'old':>16}  " + " ".join(f"{name:26}" for name in compared))
        differing = 0
        for path in sorted(set().union(*(written[name] for name in ["old"] + compared))):
            old = written["old"].get(path)
            # Where every link is refused, no spare is kept.
            beside = [versus(old, written[name].get(path), spare_kept=path != SPARE or not name.endswith(" all"))
                      for name in compared]
            differing += sum(1 for v in beside if v not in ("same", "-", "no spare (links refused)"))
            shown = f"{old[1]} {old[2]:04o}" if old else "-"
            compare.say(f"  {path:34} {shown:>16}  " + " ".join(f"{v:26}" for v in beside))
        compare.say(f"\n{differing} differences, {failed} writes of new not saved")
        return 1 if differing or failed else 0
    finally:
        if args.keep is None:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
