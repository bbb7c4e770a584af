#!/usr/bin/env python3
"""Old against new: what a key and a repaint cost in text boxes holding
what eight pastes bring (256,000 characters).

    bench/text_boxes/text_box_cost.py OLD NEW [--rounds N] [--cpu C] [--work DIR]
        [--filter REGEX]

OLD and NEW are each a git commit, built here in Release into
WORK/<commit>-text-boxes (default /work/perfbuild; a finished build is
reused) with this checkout's bench/text_boxes laid over it when the commit
has none (again at every run, so it is the checkout's), or a Release build
folder holding bench_text_boxes.

Each round runs bench_text_boxes of OLD and NEW in turns (the order swapped
every round), pinned with taskset to CPU C (default: the last core); the
load average is printed before every round and after the last. Printed for
each figure (see bench_text_boxes.cpp for the boxes and the keys): the
median and min-max in ms, and the ratio NEW / OLD of the medians. The goal
is every figure of NEW below a frame, 30 ms.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import compare  # noqa: E402  (the shared helpers of the benchmarks)

BOXES = {"0": "one-line box", "1": "password box", "2": "multi-line box"}
KEYS = {"0": "Home", "1": "End", "2": "Left", "3": "Right", "4": "click", "5": "typed letter", "6": "paste", "7": "Up"}


def build(spec, work):
    def lay_bench_over(src):
        if compare.run(["git", "-C", compare.REPO, "cat-file", "-e", f"{spec}:bench/text_boxes"], check=False).returncode:
            compare.lay_over(src, ["bench/text_boxes"])

    folder, name = compare.build_commit(spec, work, "-text-boxes", ["-DKAVREN_BENCH=ON", "-DKAVREN_TESTS=ON"],
                                        ["bench_text_boxes"], lay_bench_over, jobs=4)
    if not os.path.isdir(spec):
        # A build made earlier gets the benchmark as this checkout has it now
        # when the commit has none (only what changed is built again).
        lay_bench_over(os.path.join(os.path.dirname(folder), "src"))
        compare.run(["cmake", "--build", folder, "-j4", "--target", "bench_text_boxes"])
    return folder, name


def label(name):
    """'BM_Key/box:0/key:5' -> 'one-line box: typed letter + repaint'."""
    parts = dict(p.split(":") for p in name.split("/")[1:])
    if name.startswith("BM_Key"):
        return f"{BOXES[parts['box']]}: {KEYS[parts['key']]} + repaint"
    return f"{BOXES[parts['box']]}: repaint after a letter"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpu", default=str(os.cpu_count() - 1))
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--filter", default=".", help="which benchmarks (Google Benchmark's filter)")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    builds, names, binaries = {}, {}, {}
    for program, spec in (("old", args.old), ("new", args.new)):
        builds[program], names[program] = build(spec, args.work)
        binaries[program] = compare.find(builds[program], "bench_text_boxes")
        if binaries[program] is None:
            raise SystemExit(f"text_box_cost: no bench_text_boxes in {builds[program]}")
        compare.say(f"{program}: {names[program]}")

    figures = compare.Figures()

    def body(program):
        for name, ms in compare.google_benchmark(binaries[program], args.cpu, args.filter).items():
            figures.add(label(name), program, ms)

    compare.say(f"\n== text boxes of 256,000 characters, pinned to CPU {args.cpu} ==")
    compare.rounds_of(args, body)
    figures.table("ms")


if __name__ == "__main__":
    main()
