#!/usr/bin/env python3
"""Old against new: every picture of the render check, pixel by pixel.

    tests/render_check/compare_renders.py OLD NEW [--work DIR] [--filter PATTERN]

OLD and NEW are each a git commit, built here in Release into
WORK/<commit>-render-check (default /work/perfbuild; a finished build is
reused) with this checkout's tests/render_check (and the test helper it
uses) laid over it, so both render the same states; or a build folder
holding test_render_check (configured with KAVREN_TESTS=ON) as it stands.

Each build's render check saves the picture of every state it opens
(RENDER_CHECK_PNG) into WORK/renders-old and WORK/renders-new (its own
findings do not matter here); --filter passes a gtest filter. Then every
picture is compared: printed for each, "same", or how many pixels differ
and the rectangle that holds them; a state only one build drew is named.
The exit status is 1 when a picture differs.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "bench"))
import compare  # noqa: E402  (builds a commit, finds a program in a build)


def build(spec, work):
    def lay_render_check_over(src):
        compare.lay_over(src, ["tests/render_check", "tests/support/line_ink.h"])

    folder, name = compare.build_commit(spec, work, "-render-check", ["-DKAVREN_TESTS=ON"], ["test_render_check"],
                                        lay_render_check_over, jobs=4)
    if not os.path.isdir(spec):
        # A build made earlier gets the render check as this checkout has it
        # now (only what changed is built again).
        lay_render_check_over(os.path.join(os.path.dirname(folder), "src"))
        compare.run(["cmake", "--build", folder, "-j4", "--target", "test_render_check"])
    return folder, name


def pixels(path):
    """(width, height, rows of RGB bytes) of a PNG the render check wrote
    (8-bit RGB or RGBA, not interlaced)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"compare_renders: {path} is no PNG")
    pos, idat = 8, b""
    width = height = channels = 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit(f"compare_renders: {path}: not 8-bit RGB(A)")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    rgb = [b"".join(r[x * channels:x * channels + 3] for x in range(width)) if channels == 4 else r for r in rows]
    return width, height, rgb


def difference(old_path, new_path):
    """None when the pictures are the same, else a sentence saying where
    they differ."""
    with open(old_path, "rb") as a, open(new_path, "rb") as b:
        if a.read() == b.read():
            return None
    ow, oh, old = pixels(old_path)
    nw, nh, new = pixels(new_path)
    if (ow, oh) != (nw, nh):
        return f"sizes differ: {ow} x {oh} and {nw} x {nh}"
    count, box = 0, None
    for y in range(oh):
        if old[y] == new[y]:
            continue
        for x in range(ow):
            if old[y][3 * x:3 * x + 3] != new[y][3 * x:3 * x + 3]:
                count += 1
                box = (x, y, x + 1, y + 1) if box is None else (
                    min(box[0], x), min(box[1], y), max(box[2], x + 1), max(box[3], y + 1))
    if count == 0:
        return None
    return f"{count} pixels differ, in {box[0]},{box[1]} to {box[2]},{box[3]}"


def render(binary, folder, gtest_filter):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, RENDER_CHECK_PNG=folder, SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0")
    subprocess.run([binary, f"--gtest_filter={gtest_filter}"], env=env, capture_output=True, text=True)
    return sorted(os.listdir(folder))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--filter", default="Windows/RenderCheck.*")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    found = {}
    for program, spec in (("old", args.old), ("new", args.new)):
        folder, name = build(spec, args.work)
        binary = compare.find(folder, "test_render_check")
        if binary is None:
            raise SystemExit(f"compare_renders: no test_render_check in {folder}")
        compare.say(f"{program}: {name}")
        found[program] = render(binary, os.path.join(args.work, f"renders-{program}"), args.filter)

    differing = 0
    for name in sorted(set(found["old"]) | set(found["new"])):
        if name not in found["old"] or name not in found["new"]:
            compare.say(f"{name}: drawn by {'new' if name in found['new'] else 'old'} only")
            differing += 1
            continue
        what = difference(*(os.path.join(args.work, f"renders-{p}", name) for p in ("old", "new")))
        compare.say(f"{name}: {what or 'same'}")
        differing += what is not None
    compare.say(f"\n{len(found['new'])} pictures, {differing} differ")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
