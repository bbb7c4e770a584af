#!/usr/bin/env python3
"""Old against new: the performance figures of two builds, side by side.

    bench/compare.py OLD NEW [--rounds N] [--cpus LIST] [--only GROUPS]
                     [--work DIR] [--disk DIR] [--memory-dir DIR]

OLD and NEW are each a git commit (anything `git rev-parse` takes), built
here in Release into WORK/<commit> (default /work/perfbuild, outside the
repository; a finished build is reused), or the folder of a Release build
made with -DKAVREN_BENCH=ON -DKAVREN_TESTS=ON.

Each group runs OLD and NEW in turns (ABAB..., the order swapped every
round), every process pinned with taskset to the CPUs given (default: the
last core for the single-threaded benchmarks, the last two for the program
runs, which also hold its X server). The machine's load average is printed
before and after every round: the figures are only as quiet as the machine.

Groups (--only, comma-separated; default all):
  frame   bench_game_frame: the busy frame on a 31 x 25 map with every
          display option on, and in the same run the memcpy of one frame's
          pixels (the anchor, where the build has it) and the same scene
          with everybody or three NPCs walking, as the game draws it and
          drawn whole (where the build has it).
  save    bench_mapsave: the 200 x 200 cache save, on a memory file system
          (--memory-dir, default /dev/shm) against one write of the same
          bytes, and on disk (--disk, default WORK/io) against temporary
          file + write + fsync + rename.
  idle    bench_idle of NEW (it drives both programs in turns, on an
          X server of its own): CPU share at rest in the game and walking, beside a
          bare SDL window presenting a frame every 30 ms.
  memory  bench_idle --memory of NEW: resident memory and its peak in the
          game on the demonstration server's maps.

Prints, for each figure, the median, min-max and the ratio NEW / OLD of
the medians.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WITH_XVFB = os.path.join(REPO, "tests", "e2e", "with_xvfb.sh")
TARGETS = ["KavrenGame", "bench_game_frame", "bench_mapsave", "bench_idle", "demo_server", "kavren_e2e_x_input"]


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def say(text=""):
    print(text, flush=True)


def run(cmd, env=None, check=True):
    result = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if check and result.returncode != 0:
        sys.stderr.write(result.stdout[-4000:] + result.stderr[-4000:])
        raise SystemExit(f"compare: {' '.join(cmd)} failed ({result.returncode})")
    return result


def build_commit(spec, work, suffix="", options=(), targets=None, prepare=None, jobs=4):
    """The build folder of `spec`: a folder as it stands, or a commit built here.

    A commit is built in Release into WORK/<commit><suffix>, with `options`
    given to cmake and only the `targets` the commit knows (default
    TARGETS); `prepare(src)` may lay files over its sources first. A
    finished build is reused."""
    if os.path.isdir(spec):
        return os.path.abspath(spec), spec
    sha = run(["git", "-C", REPO, "rev-parse", "--verify", spec + "^{commit}"]).stdout.strip()
    root = os.path.join(work, sha[:12] + suffix)
    src, out = os.path.join(root, "src"), os.path.join(root, "build")
    if not os.path.exists(os.path.join(root, "built")):
        say(f"building {spec} ({sha[:12]}) in {root} ...")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(src)
        archive = subprocess.Popen(["git", "-C", REPO, "archive", sha], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", src], stdin=archive.stdout, check=True)
        archive.wait()
        if prepare is not None:
            prepare(src)
        cache = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
        run(["cmake", "-S", src, "-B", out, "-DCMAKE_BUILD_TYPE=Release"] + list(options) + cache)
        known = run(["cmake", "--build", out, "--target", "help"]).stdout
        wanted = [t for t in (targets or TARGETS) if re.search(r"\b" + t + r"\b", known)]
        run(["cmake", "--build", out, f"-j{jobs}", "--target"] + wanted)
        open(os.path.join(root, "built"), "w").close()
    return out, f"{spec} ({sha[:12]})"


def lay_over(src, paths):
    """Copies `paths` of this checkout (files or folders) over the sources in `src`."""
    for path in paths:
        source, target = os.path.join(REPO, path), os.path.join(src, path)
        if os.path.isdir(source):
            shutil.copytree(source, target, dirs_exist_ok=True, ignore=shutil.ignore_patterns("__pycache__"))
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target)


def build(spec, work):
    """The build folder of `spec` with the benchmarks and the tests' helpers."""
    return build_commit(spec, work, options=["-DKAVREN_BENCH=ON", "-DKAVREN_TESTS=ON"])


def find(build_dir, name):
    for dirpath, _, files in os.walk(build_dir):
        if name in files and os.access(os.path.join(dirpath, name), os.X_OK):
            return os.path.join(dirpath, name)
    return None


class Figures:
    """Values per (figure, program), in the order they were first seen."""

    def __init__(self):
        self.values = {}

    def add(self, figure, program, value):
        self.values.setdefault(figure, {}).setdefault(program, []).append(value)

    def table(self, unit, programs=("old", "new")):
        say(f"{'figure':44} " + " ".join(f"{p + ' median':>14} {p + ' min-max':>19}" for p in programs) + f" {'new/old':>8}")
        for figure, per in self.values.items():
            line = f"{figure:44} "
            medians = {}
            # A ratio of two figures ("a / b") has no unit.
            shown = "" if " / " in figure else unit
            for p in programs:
                v = per.get(p, [])
                if v:
                    medians[p] = statistics.median(v)
                    line += f"{medians[p]:>11.3f} {shown:2} {min(v):>9.3f}-{max(v):<9.3f} "
                else:
                    line += f"{'n/a':>14} {'':>19} "
            if len(medians) == 2 and medians[programs[0]] > 0:
                line += f"{medians[programs[1]] / medians[programs[0]]:>8.3f}"
            say(line)


def google_benchmark(binary, cpus, pattern, env=None):
    """real_time in ms of each benchmark matching `pattern`."""
    out = run(["taskset", "-c", cpus, binary, "--benchmark_filter=" + pattern, "--benchmark_format=json"], env=env).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        # Options a benchmark was registered with follow its arguments.
        times[re.sub(r"/(min_time|iterations|repeats):[^/]*", "", b["name"])] = b["real_time"] * scale
    return times


def rounds_of(args, body):
    for r in range(args.rounds):
        order = ["old", "new"] if r % 2 == 0 else ["new", "old"]
        say(f"  round {r + 1}: load before {load()}")
        for program in order:
            body(program)
    say(f"  load after {load()}")


def frame_group(args, builds, cpu1):
    figures = Figures()
    binaries = {p: find(b, "bench_game_frame") for p, b in builds.items()}

    def body(program):
        t = google_benchmark(binaries[program], cpu1, "^BM_Frame/30/24/1(/|$)|^BM_MemcpyFrame$|^BM_FrameMoving/")
        figures.add("busy frame 31 x 25, options on (ms)", program, t["BM_Frame/30/24/1"])
        if "BM_MemcpyFrame" in t:
            figures.add("memcpy of one frame's pixels (ms)", program, t["BM_MemcpyFrame"])
            figures.add("busy frame / memcpy of a frame", program, t["BM_Frame/30/24/1"] / t["BM_MemcpyFrame"])
        # The same scene with everybody but the local player walking, or
        # three NPCs, as the game draws it and drawn whole (builds that have it).
        for movers, label in (("1", "everybody"), ("0", "three NPCs")):
            game, whole = f"BM_FrameMoving/1/{movers}", f"BM_FrameMoving/0/{movers}"
            if game in t and whole in t:
                figures.add(f"busy frame, {label} walking (ms)", program, t[game])
                figures.add(f"  {label}: the same drawn whole (ms)", program, t[whole])
                figures.add(f"  {label} walking / drawn whole", program, t[game] / t[whole])

    say(f"\n== frame (pinned to CPU {cpu1}) ==")
    rounds_of(args, body)
    figures.table("ms")


def save_group(args, builds, cpu1):
    figures = Figures()
    binaries = {p: find(b, "bench_mapsave") for p, b in builds.items()}
    places = {"tmpfs": args.memory_dir, "disk": args.disk}

    def body(program):
        for place, folder in places.items():
            os.makedirs(folder, exist_ok=True)
            env = dict(os.environ, KAVREN_BENCH_DIR=folder)
            t = google_benchmark(binaries[program], cpu1, "^BM_SaveMapToCache$|^BM_TempWriteFsyncRename$|"
                                 "^BM_EncodeAndOneWrite$|^BM_OneWriteOfTheSameBytes$", env)
            save = t["BM_SaveMapToCache"]
            figures.add(f"cache save 200 x 200, {place} (ms)", program, save)
            # An older build may lack the anchors: its ratios are left out.
            if place == "disk":
                if "BM_TempWriteFsyncRename" in t:
                    figures.add("save / temp+write+fsync+rename, disk", program, save / t["BM_TempWriteFsyncRename"])
            elif "BM_OneWriteOfTheSameBytes" in t:
                write = t["BM_OneWriteOfTheSameBytes"]
                figures.add("save / one write of the bytes, tmpfs", program, save / write)
                if "BM_EncodeAndOneWrite" in t:
                    figures.add("encode+write / one write, tmpfs", program, t["BM_EncodeAndOneWrite"] / write)

    say(f"\n== save (pinned to CPU {cpu1}; tmpfs {args.memory_dir}, disk {args.disk}) ==")
    rounds_of(args, body)
    figures.table("")


def idle_group(args, builds, cpus, memory):
    driver = find(builds["new"], "bench_idle")
    old_game = find(builds["old"], "KavrenGame")
    if driver is None or old_game is None or shutil.which("Xvfb") is None:
        say("\n(idle/memory: needs bench_idle of the new build, KavrenGame of the old one and Xvfb)")
        return
    # An X server of its own that reports the display it took, so a run
    # beside the tests never races them for a display number.
    cmd = ["taskset", "-c", cpus, "sh", WITH_XVFB, "1280x1024x24", driver, "--before", old_game,
           "--rounds", str(args.rounds), "--machine"]
    if memory:
        cmd.append("--memory")
    else:
        cmd += ["--seconds", str(args.seconds)]
    say(f"\n== {'memory' if memory else 'idle'} (bench_idle of the new build, pinned to CPUs {cpus}, "
        f"{args.rounds} round(s) in turns) ==")
    say(f"  load before {load()}")
    out = run(cmd, check=False)
    for line in out.stderr.splitlines():
        if line.startswith("with_xvfb:"):
            say("  " + line)
    say(f"  load after {load()}")
    figures = Figures()
    names = {"before": "old", "this build": "new", "anchor": "new"}
    for line in out.stdout.splitlines():
        m = re.match(r"= (before|this build|anchor)\t(.+)\t(-?[\d.]+)$", line)
        if m:
            if float(m.group(3)) >= 0:
                figures.add(m.group(2) if m.group(1) != "anchor" else "anchor: " + m.group(2), names[m.group(1)],
                            float(m.group(3)))
        elif line.startswith("round") or line.startswith("load"):
            say("  " + line)
    if out.returncode != 0:
        sys.stderr.write(out.stderr[-2000:])
    figures.table("MB" if memory else "%")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--cpus", default=None, help="CPUs to pin to (taskset list); default the last two")
    parser.add_argument("--only", default="frame,save,idle,memory")
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--disk", default=None)
    parser.add_argument("--memory-dir", default="/dev/shm/kavren-compare")
    args = parser.parse_args()
    args.disk = args.disk or os.path.join(args.work, "io")
    n = os.cpu_count() or 1
    cpus = args.cpus or (f"{n - 2},{n - 1}" if n >= 2 else "0")
    cpu1 = cpus.split(",")[-1].split("-")[-1]
    builds, labels = {}, {}
    for p, spec in (("old", args.old), ("new", args.new)):
        builds[p], labels[p] = build(spec, args.work)
    say(f"old: {labels['old']}\nnew: {labels['new']}\nmachine: {n} CPUs, load average {load()}")
    groups = args.only.split(",")
    if "frame" in groups:
        frame_group(args, builds, cpu1)
    if "save" in groups:
        save_group(args, builds, cpu1)
    if "idle" in groups:
        idle_group(args, builds, cpus, memory=False)
    if "memory" in groups:
        idle_group(args, builds, cpus, memory=True)


if __name__ == "__main__":
    main()
