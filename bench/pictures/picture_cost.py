#!/usr/bin/env python3
"""Old against new: what one huge but honest picture file costs to load,
and what the hostile progressive JPEGs cost.

    bench/pictures/picture_cost.py OLD NEW [--rounds N] [--cpu C] [--work DIR]
        [--files NAMES]

OLD and NEW are each a git commit, built here in Release into
WORK/<commit> (default /work/perfbuild; a finished build is reused) with
this checkout's bench/pictures (and the test helpers it uses) laid over it
when the commit has none, or a Release build folder holding
bench_picture_load.

NEW's bench_picture_load writes the files once into WORK/picture-files (see
bench_picture_load.cpp for their sizes and what each holds; --files chooses
among them, default all). Each round loads every file with
OLD and NEW in turns (the order swapped every round), each load a process of
its own pinned with taskset to CPU C (default: the last core); the load
average is printed before every round and after the last. Printed for each
file: the processor time of the load and the process's peak resident memory
(VmHWM, with the process's few MB before the load), median and min-max, and
the ratio NEW / OLD of the medians.
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import compare  # noqa: E402  (the shared helpers of the benchmarks)

FILES = ["zeros.png", "zeros-interlaced.png", "sprites120.png", "grey.jpg", "rle8.bmp", "rle4.bmp"]
# The progressive JPEGs: honest ones at the largest sizes that load, and
# hostile ones (see bench_picture_load.cpp).
JPEG_FILES = ["progressive-grey.jpg", "progressive.jpg", "progressive-444.jpg", "progressive-cmyk.jpg",
              "scans-huffman.jpg", "scans-arithmetic.jpg", "refinements-huffman.jpg", "magnitudes-arithmetic.jpg",
              "magnitudes-arithmetic-small.jpg"]


# What the picture benchmarks are built from, laid over a commit that has
# none: it may lack the test helpers they write their files with too.
SOURCES = ["bench/pictures", "tests/support/jpeg_file.h", "tests/support/picture_bytes.h"]


def build(spec, work):
    def lay_bench_over(src):
        if not os.path.isdir(os.path.join(src, "bench", "pictures")):
            compare.lay_over(src, SOURCES)

    return compare.build_commit(spec, work, "-pictures", ["-DKAVREN_BENCH=ON", "-DKAVREN_TESTS=ON"],
                                ["bench_picture_load"], lay_bench_over, jobs=3)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", default=str(os.cpu_count() - 1))
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--files", default=",".join(FILES + JPEG_FILES), help="comma-separated names among the files")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    builds, names = {}, {}
    for program, spec in (("old", args.old), ("new", args.new)):
        builds[program], names[program] = build(spec, args.work)
    binaries = {p: compare.find(b, "bench_picture_load") for p, b in builds.items()}
    for program, binary in binaries.items():
        if binary is None:
            raise SystemExit(f"picture_cost: no bench_picture_load in {builds[program]}")
        compare.say(f"{program}: {names[program]}")

    wanted = [f for f in args.files.split(",") if f]
    files = os.path.join(args.work, "picture-files")
    if not all(os.path.exists(os.path.join(files, f)) for f in FILES + JPEG_FILES):
        os.makedirs(files, exist_ok=True)
        compare.say(f"writing the files into {files} ...")
        compare.run([binaries["new"], "make", files])

    cpu, memory = compare.Figures(), compare.Figures()

    def body(program):
        for name in wanted:
            line = compare.run(["taskset", "-c", args.cpu, binaries[program], "load", os.path.join(files, name)]).stdout
            fields = dict(re.findall(r"(\w+)=(\S+)", line))
            label = f"{name} ({fields['result']})"
            cpu.add(label, program, float(fields["cpu_s"]))
            memory.add(label, program, float(fields["peak_mb"]))
            memory.add(f"  {name}: before the load", program, float(fields["base_mb"]))

    compare.say(f"\n== one picture loaded, pinned to CPU {args.cpu} ==")
    compare.rounds_of(args, body)
    compare.say("\nprocessor time of the load (s)")
    cpu.table("s")
    compare.say("\npeak resident memory of the process (MiB)")
    memory.table("Mi")


if __name__ == "__main__":
    main()
