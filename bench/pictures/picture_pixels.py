#!/usr/bin/env python3
"""Old against new: every pixel, all 32 bits, of ordinary pictures of every
kind.

    bench/pictures/picture_pixels.py OLD NEW [--work DIR] [--keep DIR]

OLD and NEW are each a git commit, built here in Release into
WORK/<commit>-pixels (default /work/perfbuild; a finished build is reused)
with this checkout's bench/pictures (and the test helpers it uses) laid
over it, or a Release build folder holding bench_picture_pixels.

NEW's bench_picture_pixels writes the pictures (see bench_picture_pixels.cpp:
PNG of every colour type and depth with and without each kind of
transparency table, interlaced or not; JPEG baseline, progressive, grey,
arithmetic-coded, CMYK; BMP of every depth, masks and run-length coding;
GIF with and without a transparent entry), then each build loads every one
of them. Printed: for each kind of file, how many load to the very same
pixels and which do not (with the first pixels that differ), and the files
either build refuses. Exits 1 when any picture differs.
"""
import argparse
import collections
import os
import re
import shutil
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import compare  # noqa: E402  (the shared helpers of the benchmarks)


# What the picture benchmarks are built from, laid over a commit: an older
# one may lack the test helpers they write their files with.
SOURCES = ["bench/pictures", "tests/support/jpeg_file.h", "tests/support/picture_bytes.h"]


def build(spec, work):
    return compare.build_commit(spec, work, "-pixels", ["-DKAVREN_BENCH=ON", "-DKAVREN_TESTS=ON"],
                                ["bench_picture_pixels"], lambda src: compare.lay_over(src, SOURCES), jobs=3)


def differences(old, new):
    """'' when both dumps are the same, else what differs."""
    if old == new:
        return ""
    if old.startswith(b"refused") or new.startswith(b"refused") or len(old) != len(new):
        return f"old {old[:60]!r}, new {new[:60]!r}"
    width, height = struct.unpack("<II", old[:8])
    a = struct.unpack(f"<{width * height}I", old[8:])
    b = struct.unpack(f"<{width * height}I", new[8:])
    diff = [(i % width, i // width, a[i], b[i]) for i in range(width * height) if a[i] != b[i]]
    return f"{len(diff)} of {width}x{height} pixels, e.g. " + " ".join(
        f"({x},{y}) {p:08x} -> {q:08x}" for x, y, p, q in diff[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--keep", default=None, help="keep the pictures and the dumps in this folder")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    binaries = {}
    for program, spec in (("old", args.old), ("new", args.new)):
        out, label = build(spec, args.work)
        binaries[program] = compare.find(out, "bench_picture_pixels")
        if binaries[program] is None:
            raise SystemExit(f"picture_pixels: no bench_picture_pixels in {out}")
        compare.say(f"{program}: {label}")

    root = args.keep or tempfile.mkdtemp(prefix="kavren-picture-pixels-")
    try:
        files = os.path.join(root, "pictures")
        shutil.rmtree(files, ignore_errors=True)
        os.makedirs(files)
        compare.run([binaries["new"], "make", files])
        dumps = {}
        for program, binary in binaries.items():
            dumps[program] = os.path.join(root, program)
            shutil.rmtree(dumps[program], ignore_errors=True)
            os.makedirs(dumps[program])
            compare.run([binary, "dump", files, dumps[program]])

        kinds = collections.OrderedDict()
        differing, refused = [], []
        for name in sorted(os.listdir(files)):
            got = {}
            for program in binaries:
                with open(os.path.join(dumps[program], name + ".pixels"), "rb") as f:
                    got[program] = f.read()
                if got[program].startswith(b"refused"):
                    refused.append(f"{program} {name}: {got[program].decode(errors='replace')}")
            stem, extension = os.path.splitext(name)
            kind = extension[1:].upper() + " " + re.sub(r"-\d+x\d+", "", stem)
            same, total = kinds.get(kind, (0, 0))
            what = differences(got["old"], got["new"])
            kinds[kind] = (same + (what == ""), total + 1)
            if what:
                differing.append(f"{name}: {what}")

        compare.say(f"\n{sum(t for _, t in kinds.values())} pictures; the same pixels, all 32 bits, "
                    "in old and new:")
        for kind, (same, total) in kinds.items():
            compare.say(f"  {kind:40} {same:3} of {total:3}")
        for line in refused:
            compare.say(f"refused: {line}")
        for line in differing:
            compare.say(f"DIFFERS {line}")
        compare.say(f"\n{len(differing)} pictures differ")
        return 1 if differing else 0
    finally:
        if args.keep is None:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
