#!/usr/bin/env python3
"""Old against new: what a hostile sound file costs the client's sound calls.

    bench/sound/sound_cost.py OLD [NEW] [--rounds N] [--cpus C] [--music]
                              [--played S] [--named S] [--effects F,...]
                              [--titles F,...] [--work DIR]

OLD and NEW are each a git commit, built here in Release into
WORK/<commit>-sound (default /work/perfbuild; a finished build is reused)
with this checkout's bench/sound (and its tone writer, where the commit has
tests/support/tone_sounds) laid over it (the same driver for both), or
a Release build folder holding bench_sound_cost. With NEW left out, OLD alone
is measured.

The last build named writes the files it needs, once, into WORK/sound-files
(see bench_sound_cost.cpp). Each round hands every effect (those named with
--effects, or the usual ones below; tags-1g.mp3, of 1 GB, is measured only
when named, needs as much again in /tmp while a run copies it, and is best
removed from WORK/sound-files afterwards), and with --music the titles
(those named with --titles, or the usual ones below; each played S
seconds, default 10, while an honest effect is named every second), and
the one-hour Ogg effect named every half second for --named S seconds
(default 30; 0 leaves it out), to OLD and NEW in turns,
the order swapped every round, each a process of its own pinned with taskset
to CPUs C (default: the last core), its address space capped at 4 GiB and
killed after 90 s of wall time (a runaway decode of the old client must not
exhaust the machine). The load average is printed before every round and
after the last. Printed for each file: the processor time of the whole
process when the call returned and one second later, its peak and final
resident memory and the bytes of log, median and min-max with the ratio
NEW / OLD of the medians; whether an honest effect named right after an
effect loaded, and while a title played; for the effects named again and
again, the longest call (the longest the window thread was held) and the
calls that ended more than a quarter of a second after their turn; then the total processor time
and peak memory the kernel counted for the process (also for a process
killed or cut short), and how each run ended.
"""
import argparse
import collections
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import compare  # noqa: E402  (the shared helpers of the benchmarks)

EFFECTS = ["hours.ogg", "hours.mp3", "hours.wma", "hour.wav", "bound.ogg", "cover.mp3", "cover.wav", "slow.ogg",
           "slow.wav", "tags.mp3", "comment.ogg", "comment-opus.ogg", "list.wav", "entry.wav"]
MUSIC = ["flood.mid", "chords.mid", "list.wav", "tags.mp3", "between.mp3", "title-frame.mp3", "entry.wav",
         "unended.wav", "comment-300m.ogg", "ten-minutes.mp3", "ten-minutes.ogg", "cover-16m.ogg"]
NAMED = ["hour.ogg"]
ADDRESS_SPACE = 4 << 30
WALL_SECONDS = 90
LINE = re.compile(r"cpu (\S+) s at return, (\S+) s one second later \| peak (\S+) MB, (\S+) MB after \| "
                  r"(\d+) bytes of log(?: \| (\d+) calls, longest (\S+) s, (\d+) late)?"
                  r"(?: \| honest effect (?:after it|meanwhile): ([^|]*?))? \| (.*)$")


def build(spec, work):
    def lay_bench_over(src):
        shutil.copytree(HERE, os.path.join(src, "bench", "sound"), dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("__pycache__"))
        # The tone writer the drivers make their files with, where the commit has one.
        tones = [os.path.join("tests", "support", "tone_sounds" + e) for e in (".h", ".cpp")]
        if all(os.path.exists(os.path.join(src, t)) for t in tones):
            compare.lay_over(src, tones)

    return compare.build_commit(spec, work, "-sound", ["-DKAVREN_BENCH=ON", "-DKAVREN_TESTS=ON"],
                                ["bench_sound_cost", "effect_levels"], lay_bench_over, jobs=3)


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
    os.setsid()


def measure(binary, cpus, use, path, played):
    """The driver's line (or None) and what the kernel counted: (line, cpu s, peak MiB, how it ended)."""
    cmd = ["taskset", "-c", cpus, binary, use, path] + ([str(played)] if use in ("music", "named") else [])
    env = dict(os.environ, SDL_SOUNDFONTS=os.environ.get("SDL_SOUNDFONTS", "/usr/share/sounds/sf2/default-GM.sf2"))
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, preexec_fn=limited)
    deadline = time.monotonic() + WALL_SECONDS + played
    killed = False
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            os.killpg(proc.pid, signal.SIGKILL)
            pid, status, usage = os.wait4(proc.pid, 0)
            killed = True
            break
        time.sleep(0.05)
    out, err = proc.stdout.read().decode(errors="replace"), proc.stderr.read().decode(errors="replace")
    cpu = usage.ru_utime + usage.ru_stime
    peak = usage.ru_maxrss / 1024.0
    if killed:
        return None, cpu, peak, f"killed after {WALL_SECONDS + played:g} s"
    if os.WIFSIGNALED(status):
        return None, cpu, peak, f"signal {signal.Signals(os.WTERMSIG(status)).name}"
    match = LINE.search(out)
    if os.WEXITSTATUS(status) != 0 or match is None:
        return None, cpu, peak, f"exit {os.WEXITSTATUS(status)}: {err.strip()[-80:]}"
    return match, cpu, peak, match.group(10)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new", nargs="?")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpus", default=str(os.cpu_count() - 1))
    parser.add_argument("--music", action="store_true")
    parser.add_argument("--played", type=float, default=10.0)
    parser.add_argument("--named", type=float, default=30.0)
    parser.add_argument("--effects", default=",".join(EFFECTS))
    parser.add_argument("--titles", default=",".join(MUSIC))
    parser.add_argument("--work", default="/work/perfbuild")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    specs = {"old": args.old, "new": args.new} if args.new else {"build": args.old}
    programs = tuple(specs)
    builds, names, binaries = {}, {}, {}
    for program, spec in specs.items():
        builds[program], names[program] = build(spec, args.work)
        binaries[program] = compare.find(builds[program], "bench_sound_cost")
        if binaries[program] is None:
            raise SystemExit(f"sound_cost: no bench_sound_cost in {builds[program]}")
        compare.say(f"{program}: {names[program]}")

    files = os.path.join(args.work, "sound-files")
    uses = ([("effect", f) for f in args.effects.split(",") if f] +
            ([("music", f) for f in args.titles.split(",") if f] if args.music else []) +
            ([("named", f) for f in NAMED] if args.named > 0 else []))
    missing = sorted({f for _, f in uses if not os.path.exists(os.path.join(files, f))})
    if missing:
        compare.say(f"writing {', '.join(missing)} into {files} ...")
        compare.run([binaries[programs[-1]], "make", files] + missing)

    at_return, later, memory, log, held, kernel = (compare.Figures() for _ in range(6))
    ended = collections.defaultdict(collections.Counter)
    honest = collections.defaultdict(collections.Counter)

    def body(program):
        for use, name in uses:
            label = f"{use} {name}"
            match, cpu, peak, how = measure(binaries[program], args.cpus, use, os.path.join(files, name),
                                            args.named if use == "named" else args.played)
            ended[label][(program, how)] += 1
            kernel.add(f"{label}: cpu (s)", program, cpu)
            kernel.add(f"{label}: peak (MiB)", program, peak)
            if match is None:
                continue
            at_return.add(label, program, float(match.group(1)))
            later.add(label, program, float(match.group(2)))
            memory.add(f"{label}: peak", program, float(match.group(3)))
            memory.add(f"{label}: after", program, float(match.group(4)))
            log.add(label, program, float(match.group(5)))
            if match.group(6) is not None:
                held.add(f"{label}: calls", program, float(match.group(6)))
                held.add(f"{label}: longest call (s)", program, float(match.group(7)))
                held.add(f"{label}: late calls", program, float(match.group(8)))
            if match.group(9) is not None:
                honest[label][(program, match.group(9))] += 1

    compare.say(f"\n== one sound file a process, pinned to CPUs {args.cpus}, address space {ADDRESS_SPACE >> 30} GiB, "
                f"{WALL_SECONDS} s wall{f', titles played {args.played:g} s' if args.music else ''}"
                f"{f', named every 0.5 s for {args.named:g} s' if args.named > 0 else ''} ==")
    if len(programs) == 2:
        compare.rounds_of(args, body)
    else:
        for r in range(args.rounds):
            compare.say(f"  round {r + 1}: load before {compare.load()}")
            body("build")
        compare.say(f"  load after {compare.load()}")
    compare.say("\nprocessor time of the process when the call returned (s)")
    at_return.table("s", programs)
    compare.say("\nprocessor time of the process one second later (s)")
    later.table("s", programs)
    compare.say("\nresident memory of the process: peak at return, and after the sound was released (MB)")
    memory.table("M", programs)
    compare.say("\nbytes written to the standard error stream")
    log.table("B", programs)
    if args.named > 0 or args.music:
        compare.say("\nan effect named again and again (the file every half second; an honest one every second while "
                    "a title plays): the calls, the longest of them, those late by 0.25 s")
        held.table("", programs)
    compare.say("\nwhat the kernel counted for the whole process (killed ones too)")
    kernel.table("", programs)
    compare.say("\nhow the runs ended")
    for label, per in ended.items():
        for (program, how), count in per.items():
            compare.say(f"  {label:24} {program}: {count} x {how}")
    compare.say("\nan honest effect named right after the effect, or while the title played")
    for label, per in honest.items():
        for (program, how), count in per.items():
            compare.say(f"  {label:24} {program}: {count} x {how}")


if __name__ == "__main__":
    main()
