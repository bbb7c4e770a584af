#!/usr/bin/env python3
"""Old against new: the real client's peak memory and processor time when
the server chooser's background is a huge or hostile picture file.

    bench/pictures/client_picture_memory.py OLD NEW [--rounds N] [--cpus LIST]
        [--files NAMES] [--add FILE...] [--work DIR] [--timeout S]

OLD and NEW are each a git commit, built here in Release with the
demonstration tools (KavrenGame, make_demo_folder, demo_server: the
"client" preset's targets) into WORK/<commit>-client (default
/work/perfbuild; a finished build is reused), or a build folder holding
them.

The files are written once into WORK/client-picture-files:
  zeros.png           an honest RGB PNG of 2560 x 32768 zeros (as large as a
                      picture may be under the 336 MiB decoding bound), and
  zeros-interlaced.png  the same interlaced
  sprites.png         an honest sheet of 2160 x 32768 (12 cells of 180, the
                      largest sheet the client lays out)
  grey.jpg            an honest grey baseline JPEG of 2560 x 32768
  rle8.bmp, rle4.bmp  honest run-length coded BMPs of 1280 x 32768
  short.png           4000 x 32768 declared, 2 KB of image data (the start
                      of real deflated rows)
  short.jpg           a baseline JPEG whose frame says 4000 x 32768, 700
                      bytes of scan
  short-2560.png, short-2560.jpg  the same at 2560 x 32768, inside the
                      decoding bound: only their bytes say they cannot hold it
and, written by NEW's bench_picture_load (built as picture_cost.py builds
it, into WORK/picture-files; see bench_picture_load.cpp):
  progressive-grey.jpg, progressive.jpg, progressive-444.jpg,
  progressive-cmyk.jpg  honest progressive JPEGs (the library's standard
                      scans) at the largest sizes that load
  scans-huffman.jpg, scans-arithmetic.jpg  100 scans of a few bytes each
                      over a grey picture of 1664 x 32768
  refinements-huffman.jpg  as many such scans as that picture may have
  magnitudes-arithmetic.jpg  3 scans of arithmetic-coded data (7 MB) that
                      decode as 54 million large coefficients
  magnitudes-arithmetic-small.jpg  the same with as much data as may be
--add puts any other file beside them (named by its own file name).

Each run starts the demonstration server, lays out a demonstration folder
pointing at it, puts the file in place of the chooser's background
(Themes/<theme>/Login/Serveur.png; the client tells the format from the
bytes) and starts KavrenGame on an X server of its own
(tests/e2e/with_xvfb.sh, which reports the display it took), pinned with
taskset to CPUS (default the last two, which also hold its X server). The
chooser loads its background, shows, and only then asks the server for its
results: once the server has received that request the picture has been
loaded or refused, and the client's peak resident memory (VmHWM) and
processor time (utime + stime) are read; then the client is ended. "none"
is the folder's own background: the client's cost without the file. The
"over none" figures subtract the run of "none" of the same round and build.

Each round runs OLD and NEW in turns (the order swapped every round); the
load average is printed before every round and after the last.
"""
import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import compare  # noqa: E402  (the shared helpers of the benchmarks)
import picture_cost  # noqa: E402  (the files bench_picture_load writes)

TARGETS = ["KavrenGame", "make_demo_folder", "demo_server"]
HEIGHT = 32768


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, row, keep=None, interlaced=False):
    """An 8-bit RGB PNG whose filtered rows (filter byte first) `row(y,
    pixels)` gives, deflated as they are made; `keep` cuts the image data
    short."""
    z = zlib.compressobj(6, zlib.DEFLATED, 15, 8, zlib.Z_RLE)
    parts, size = [], 0
    for x0, y0, dx, dy in ADAM7 if interlaced else [(0, 0, 1, 1)]:
        pixels = (width - x0 + dx - 1) // dx
        for y in range(y0, height, dy) if pixels > 0 else ():
            part = z.compress(row(y, pixels))
            parts.append(part)
            size += len(part)
            if keep is not None and size >= keep:
                break
    data = b"".join(parts) + (z.flush() if keep is None else b"")
    if keep is not None:
        data = data[:keep]
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 1 if interlaced else 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", data) + png_chunk(b"IEND", b"")


def zero_row(y, pixels):
    return bytes(1 + pixels * 3)


def sprite_row(y, pixels):
    """Each 32-row band of a sheet in a colour of its own, the left half
    darker than the right."""
    band, half = (y >> 5) & 0xFF, pixels // 2
    return b"\x00" + bytes((band, 40, 90)) * half + bytes((band, 200, 90)) * (pixels - half)


def baseline_jpeg(width, height, scan):
    """A baseline JPEG frame of three components (the first at twice the
    resolution of the others both ways), the tables a decoder needs and one
    scan of the bytes given. Each table has a single code, 0: with scan
    bytes of zeros every block is a plain grey one of two bits."""
    b = b"\xff\xd8" + b"\xff\xdb\x00\x43\x00" + b"\x01" * 64
    b += b"\xff\xc0" + struct.pack(">HBHH", 17, 8, height, width) + b"\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00"
    for table in (b"\x00", b"\x10"):  # DC, then AC
        b += b"\xff\xc4\x00\x14" + table + b"\x01" + b"\x00" * 15 + b"\x00"
    return b + b"\xff\xda\x00\x0c\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00" + scan + b"\xff\xd9"


def grey_jpeg(width, height):
    # Six blocks of two bits in each 16 x 16 unit.
    units = ((width + 15) // 16) * ((height + 15) // 16)
    return baseline_jpeg(width, height, bytes((units * 12 + 7) // 8))


def rle_bmp(width, height, bits):
    """A run-length coded BMP (8 or 4 bits a pixel) of colour 0: runs of 255
    pixels, each row ended."""
    runs = b"\xff\x00" * (width // 255) + (bytes((width % 255, 0)) if width % 255 else b"")
    rows = (runs + b"\x00\x00") * height + b"\x00\x01"
    colours = 256 if bits == 8 else 16
    offset = 14 + 40 + colours * 4
    return (b"BM" + struct.pack("<IIIIiiHHIIiiII", offset + len(rows), 0, offset, 40, width, height, 1, bits,
                                1 if bits == 8 else 2, len(rows), 2835, 2835, colours, 0)
            + b"".join(struct.pack("<I", i * 0x010101) for i in range(colours)) + rows)


MAKERS = {
    "zeros.png": lambda: png(2560, HEIGHT, zero_row),
    "zeros-interlaced.png": lambda: png(2560, HEIGHT, zero_row, interlaced=True),
    "sprites.png": lambda: png(2160, HEIGHT, sprite_row),
    "grey.jpg": lambda: grey_jpeg(2560, HEIGHT),
    "rle8.bmp": lambda: rle_bmp(1280, HEIGHT, 8),
    "rle4.bmp": lambda: rle_bmp(1280, HEIGHT, 4),
    "short.png": lambda: png(4000, HEIGHT, zero_row, keep=2048),
    "short.jpg": lambda: baseline_jpeg(4000, HEIGHT, b"\x55" * 700),
    "short-2560.png": lambda: png(2560, HEIGHT, zero_row, keep=2048),
    "short-2560.jpg": lambda: baseline_jpeg(2560, HEIGHT, b"\x55" * 700),
}


def build(spec, work):
    out, label = compare.build_commit(spec, work, "-client", ["-DKAVREN_TESTS=OFF", "-DKAVREN_DEMO=ON"], TARGETS,
                                      jobs=3)
    tools = {t: compare.find(out, t) for t in TARGETS}
    missing = [t for t, path in tools.items() if path is None]
    if missing:
        raise SystemExit(f"client_picture_memory: no {', '.join(missing)} in {out}")
    return tools, label


def cpu_and_peak(pid):
    """(processor seconds, peak resident MB) of a running process."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    peak = 0.0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1]) / 1024
    return cpu, peak


def run_client(tools, picture, cpus, timeout):
    """One start of the client with `picture` (None: the folder's own) as the
    chooser's background: (cpu s, peak MB, what became of it, display)."""
    work = tempfile.mkdtemp(prefix="kavren-client-picture-")
    server = client = None
    try:
        port_file, server_log = os.path.join(work, "port"), os.path.join(work, "server.log")
        with open(server_log, "wb") as log:
            # It also stops by itself once this script has gone (--parent).
            server = subprocess.Popen([tools["demo_server"], "--port", "0", "--port-file", port_file, "--players",
                                       "12", "--version", "2.5", "--parent", str(os.getpid())],
                                      stdout=log, stderr=subprocess.STDOUT)
        end = time.time() + timeout
        while not (os.path.exists(port_file) and os.path.getsize(port_file) > 0):
            if server.poll() is not None or time.time() > end:
                raise SystemExit("client_picture_memory: the demonstration server did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            port = f.read().strip()
        folder = os.path.join(work, "folder")
        compare.run([tools["make_demo_folder"], folder, "--port", port, "--version", "2.5"])
        if picture is not None:
            replaced = 0
            for root, _, files in os.walk(os.path.join(folder, "Themes")):
                for f in files:
                    if f.lower() == "serveur.png" and os.path.basename(root).lower() == "login":
                        shutil.copyfile(picture, os.path.join(root, f))
                        replaced += 1
            if replaced == 0:
                raise SystemExit("client_picture_memory: no Login/Serveur.png in the demonstration folder")
        shutil.copy(tools["KavrenGame"], os.path.join(folder, "KavrenGame"))

        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        client = subprocess.Popen(["taskset", "-c", cpus, "sh", compare.WITH_XVFB, "1024x768x24", "./KavrenGame"],
                                  cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  start_new_session=True)
        said = []
        reader = threading.Thread(target=lambda: said.extend(client.stderr.read().decode(errors="replace")
                                                             .splitlines()), daemon=True)
        reader.start()
        pid, cpu, peak, asked = None, 0.0, 0.0, False
        while time.time() < end and client.poll() is None:
            if pid is None:
                found = subprocess.run(["pgrep", "-s", str(client.pid), "-f", "^./KavrenGame"],
                                       capture_output=True, text=True).stdout.split()
                pid = found[0] if found else None
            if pid is not None:
                # The log first: figures read once the request is there
                # include all of the picture's load.
                with open(server_log, "rb") as log:
                    asked = b"received serverresults" in log.read()
                try:
                    cpu, peak = cpu_and_peak(pid)
                except (FileNotFoundError, ProcessLookupError):
                    break
                if asked:
                    break
            time.sleep(0.05)
        ended = client.poll() is not None or (pid is not None and not os.path.exists(f"/proc/{pid}"))
        os.killpg(client.pid, signal.SIGTERM)
        client.wait()
        reader.join(5)
        display = next((m.group(1) for m in map(re.compile(r"took display (:\d+)").search, said) if m), "?")
        problems = [line for line in said if line.startswith("KavrenGame:") and "Serveur" in line]
        if asked:
            outcome = "refused" if problems else "loaded"
        else:
            outcome = "ENDED" if ended else f"no request in {timeout:.0f} s"
        return cpu, peak, outcome, display
    finally:
        if client is not None and client.poll() is None:
            os.killpg(client.pid, signal.SIGKILL)
            client.wait()
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpus", default=None, help="CPUs to pin to (taskset list); default the last two")
    parser.add_argument("--files", default=",".join(list(MAKERS) + picture_cost.JPEG_FILES),
                        help="comma-separated names among the files above")
    parser.add_argument("--add", nargs="*", default=[], help="other picture files to try as well")
    parser.add_argument("--work", default="/work/perfbuild")
    parser.add_argument("--timeout", type=float, default=180, help="seconds a run may take before it is ended")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    n = os.cpu_count() or 1
    cpus = args.cpus or (f"{n - 2},{n - 1}" if n >= 2 else "0")

    tools, labels = {}, {}
    for program, spec in (("old", args.old), ("new", args.new)):
        tools[program], labels[program] = build(spec, args.work)
        compare.say(f"{program}: {labels[program]}")

    files_dir = os.path.join(args.work, "client-picture-files")
    os.makedirs(files_dir, exist_ok=True)
    pictures = {"none": None}
    wanted = list(filter(None, args.files.split(",")))
    bench_files = os.path.join(args.work, "picture-files")
    if any(name in picture_cost.JPEG_FILES for name in wanted):
        out, label = picture_cost.build(args.new, args.work)
        maker = compare.find(out, "bench_picture_load")
        if maker is None:
            raise SystemExit(f"client_picture_memory: no bench_picture_load in {out}")
        if not all(os.path.exists(os.path.join(bench_files, f)) for f in picture_cost.FILES + picture_cost.JPEG_FILES):
            os.makedirs(bench_files, exist_ok=True)
            compare.say(f"writing the files of {label}'s bench_picture_load into {bench_files} ...")
            compare.run([maker, "make", bench_files])
    for name in wanted:
        if name in picture_cost.JPEG_FILES:
            pictures[name] = os.path.join(bench_files, name)
            continue
        if name not in MAKERS:
            known = ", ".join(list(MAKERS) + picture_cost.JPEG_FILES)
            raise SystemExit(f"client_picture_memory: no file {name} (known: {known})")
        path = os.path.join(files_dir, name)
        if not os.path.exists(path):
            compare.say(f"writing {path} ...")
            with open(path + ".part", "wb") as out:
                out.write(MAKERS[name]())
            os.replace(path + ".part", path)
        pictures[name] = path
    for path in args.add:
        pictures[os.path.basename(path)] = os.path.abspath(path)

    cpu, memory, outcomes = compare.Figures(), compare.Figures(), {}

    def body(program):
        base = None
        for name, path in pictures.items():
            seconds, peak, outcome, display = run_client(tools[program], path, cpus, args.timeout)
            compare.say(f"    {program} {name}: {outcome}, {peak:.1f} MiB peak, {seconds:.2f} s of CPU "
                        f"(display {display})")
            outcomes.setdefault(name, {}).setdefault(program, set()).add(outcome)
            cpu.add(name, program, seconds)
            memory.add(name, program, peak)
            if path is None:
                base = (seconds, peak)
            elif base is not None:
                cpu.add(f"  {name}: over none", program, seconds - base[0])
                memory.add(f"  {name}: over none", program, peak - base[1])

    compare.say(f"\n== the chooser's background, client pinned to CPUs {cpus}; "
                f"machine: {n} CPUs, load average {compare.load()} ==")
    compare.rounds_of(args, body)
    compare.say("\nprocessor time of the client up to the chooser's request (s)")
    cpu.table("s")
    compare.say("\npeak resident memory of the client (MiB)")
    memory.table("Mi")
    compare.say("\nwhat became of each file")
    for name, per in outcomes.items():
        compare.say(f"  {name:20} " + "   ".join(f"{p}: {', '.join(sorted(per.get(p, ())))}" for p in ("old", "new")))


if __name__ == "__main__":
    main()
