#!/usr/bin/env python3
"""Old against new: the bytes the game server receives for each path of keys
the player takes at play.

    bench/keys/key_paths.py OLD NEW [--work DIR] [--rounds N] [--keep DIR]

OLD and NEW are each a git commit, built here in Release into
WORK/<commit>-keys (default /work/perfbuild; a finished build is reused),
or a build folder holding KavrenGame. The tools that play and record (the
demonstration server and folder, the screen check, x_input) are NEW's, so
NEW's build folder must hold them (-DKAVREN_TESTS=ON).

Each round plays key_paths.sh's table once with each build, in turns (the
order swapped every round), each on an X server of its own: walking,
running, running and walking while typing, Enter with an empty chat line
and with text, a paste with Shift+Insert or Ctrl+V then Enter, Ctrl, Insert,
End, Escape, typing, Ctrl+V and Shift+Insert after a click on an inventory
slot, walking with the chat history pressed. The server records every
packet whole; before they are compared, the tick count the attack sends
and the tiles a step leaves are put aside, and a packet repeated in a row
counts once (how many steps or blows a held key makes depends on the
frames the machine gives), and so are the blows of a Ctrl held for a
clipboard key.

Prints each row's packets, the same in both builds or old and new beside
each other, and the load average before every run. Exits 1 when a row
differs between two runs of the same build.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import compare  # noqa: E402  (the shared helpers of the benchmarks)

CLIENT = ["KavrenGame"]
TOOLS = ["make_demo_folder", "demo_server", "kavren_e2e_demo_check", "kavren_e2e_x_input"]


def build(spec, work):
    return compare.build_commit(spec, work, "-keys", ["-DKAVREN_TESTS=ON"], CLIENT + TOOLS)


def normalised(line, ctrl):
    """The packet as compared, or None when it is put aside."""
    fields = line.split("|")
    if fields[0] == "147852369":
        fields[1] = "<tick>"
    if fields[0] == "playermove" and len(fields) >= 6:
        fields[4:6] = ["<x>", "<y>"]
    if ctrl and fields[0] in ("147852369", "attack"):
        return None
    return "|".join(fields)


def rows_of(folder):
    """[(row, [packet...])] of one run."""
    with open(os.path.join(folder, "record.txt"), encoding="latin-1") as f:
        record = f.read().splitlines()
    rows = []
    with open(os.path.join(folder, "rows.txt"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            name, start, end, flags = (line.split("\t") + [""])[:4]
            packets = []
            for packet in record[int(start):int(end) - 1]:
                p = normalised(packet, flags == "ctrl")
                if p is not None and (not packets or packets[-1] != p):
                    packets.append(p)
            rows.append((name, packets))
    return rows


def play(game, tools, out):
    shutil.rmtree(out, ignore_errors=True)
    # As the end-to-end tests run it, for a build with the sanitizers.
    supp = os.path.join(compare.REPO, "tests", "e2e", "startup_lsan.supp")
    env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", LSAN_OPTIONS=f"suppressions={supp}",
               ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0")
    cmd = ["sh", os.path.join(compare.REPO, "tests", "e2e", "with_xvfb.sh"), "1280x1024x24",
           "sh", os.path.join(HERE, "key_paths.sh"), game, tools["make_demo_folder"], tools["demo_server"],
           tools["kavren_e2e_demo_check"], tools["kavren_e2e_x_input"], out]
    result = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout[-4000:] + result.stderr[-4000:])
        raise SystemExit(f"key_paths: the run in {out} failed ({result.returncode})")
    return rows_of(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--keep", default=None, help="keep each run's record and screenshots in this folder")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    games, tools = {}, {}
    for program, spec in (("old", args.old), ("new", args.new)):
        out, label = build(spec, args.work)
        games[program] = compare.find(out, "KavrenGame")
        if games[program] is None:
            raise SystemExit(f"key_paths: no KavrenGame in {out}")
        if program == "new":
            for tool in TOOLS:
                tools[tool] = compare.find(out, tool)
                if tools[tool] is None:
                    raise SystemExit(f"key_paths: no {tool} in {out} (NEW is built with -DKAVREN_TESTS=ON)")
        compare.say(f"{program}: {label}")

    root = args.keep or tempfile.mkdtemp(prefix="kavren-key-paths-")
    runs = {"old": [], "new": []}
    try:
        for r in range(args.rounds):
            for program in (["old", "new"] if r % 2 == 0 else ["new", "old"]):
                compare.say(f"round {r + 1}, {program}: load before {compare.load()}")
                runs[program].append(play(games[program], tools, os.path.join(root, f"{program}-{r + 1}")))
        compare.say(f"load after {compare.load()}")
    finally:
        if args.keep is None:
            shutil.rmtree(root, ignore_errors=True)

    unsteady = False
    for program in ("old", "new"):
        for other in runs[program][1:]:
            for (name, first), (_, again) in zip(runs[program][0], other):
                if first != again:
                    unsteady = True
                    compare.say(f"{program} differs from one run to the next in \"{name}\": {first} / {again}")
    same = 0
    compare.say("")
    for (name, old), (_, new) in zip(runs["old"][0], runs["new"][0]):
        if old == new:
            same += 1
            compare.say(f"same     {name}: {' '.join(old) or '(nothing)'}")
        else:
            compare.say(f"DIFFERS  {name}:\n           old {' '.join(old) or '(nothing)'}\n"
                        f"           new {' '.join(new) or '(nothing)'}")
    compare.say(f"\n{same} of {len(runs['old'][0])} rows the same")
    return 1 if unsteady else 0


if __name__ == "__main__":
    sys.exit(main())
