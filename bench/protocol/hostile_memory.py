#!/usr/bin/env python3
"""Peak resident memory of the real client against a hostile game server.

Lays out a fixture folder (make_demo_folder --fixture) whose only server is
a local one that, as soon as the server chooser connects, sends one of
these streams; runs KavrenGame on an X server of its own
(tests/e2e/with_xvfb.sh) and reports its peak resident memory (VmHWM),
whether it is still running and the CPU time it used (a client stuck in a
loop uses all of it).

  none              nothing (the client's own baseline)
  maxinfo           a small "maxinfo" (1000 maps) every 3 ms for 40 s
  nested            ten "maxinfo" of 64 MiB each (padding after the limits)
  separators        "112258" and just under 64 MiB of field separators
  separators_exact  "112258" and 64 MiB of separators: over the limit of an
                    unfinished packet, so the client closes the connection
  gif               a 48-byte GIF asking for 49768 x 53914 pixels in place
                    of every login picture of the theme
  png               a 16 x 16 palette PNG cut inside its tRNS chunk as the
                    cursor file

  hostile_memory.py BUILD_DIR SCENARIO [SECONDS]

BUILD_DIR is a Release build with the demonstration tools (configured
with -DKAVREN_DEMO=ON, or with the tests).
"""
import base64
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

MAXINFO = base64.b64decode('bWF4aW5mbwBIb3N0aWxlADEAMQAxADEAMQAxMDAwADEAMQAxADAAOTkAMQAxAO0=')
HUGE_GIF = base64.b64decode('R0lGODlhCAAGAPAAAP8AAAAA/yH5BAAAAAAALAEAf/xowprSAAIHhH+By+1eAAA7')
CUT_PNG = bytes.fromhex(
    '89504e470d0a1a0a0000000d49484452000000100000001008030000'
    '00282d0f5300000030504c5445000102030405060708090a0b0c0d0e'
    '0f101112131415161718191a1b1c1d1e1f202122232425262728292a'
    '2b2c2d2e2fad978eef0000000274524e530080')
MIB = 1 << 20
WITH_XVFB = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e', 'with_xvfb.sh')


def stream(conn, name):
    try:
        if name == 'maxinfo':
            end = time.time() + 40
            while time.time() < end:
                conn.sendall(MAXINFO)
                time.sleep(0.003)
        elif name == 'nested':
            head = MAXINFO[:-1]
            pad = b'\x00' + b'x' * (64 * MIB - len(head) - 2)
            for _ in range(10):
                conn.sendall(head + pad + b'\xed')
        elif name == 'separators':
            conn.sendall(b'112258' + b'\x00' * (64 * MIB - 64) + b'\xed')
        elif name == 'separators_exact':
            conn.sendall(b'112258' + b'\x00' * (64 * MIB) + b'\xed')
        time.sleep(3600)
    except OSError:
        pass


def serve(listener, name):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=stream, args=(conn, name), daemon=True).start()


def show_x_server(stream):
    for line in stream:
        if line.startswith(b'with_xvfb:'):
            sys.stderr.write(line.decode(errors='replace'))


def main():
    build, name = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else (50 if name == 'maxinfo' else 30)
    listener = socket.socket()
    listener.bind(('127.0.0.1', 0))
    listener.listen(4)
    threading.Thread(target=serve, args=(listener, name), daemon=True).start()

    work = tempfile.mkdtemp(prefix='kavren-hostile-')
    folder = os.path.join(work, 'folder')
    subprocess.check_call([os.path.join(build, 'tools/demo/make_demo_folder'), folder, '--fixture',
                           '--port', str(listener.getsockname()[1])], stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(build, 'Client/KavrenGame'), os.path.join(folder, 'KavrenGame'))
    if name == 'gif':
        for root, _, files in os.walk(os.path.join(folder, 'Themes')):
            for f in files:
                if f.lower().endswith(('.gif', '.jpg', '.bmp', '.png')):
                    for target in (f, os.path.splitext(f)[0] + '.gif'):
                        with open(os.path.join(root, target), 'wb') as out:
                            out.write(HUGE_GIF)
    if name == 'png':
        gfx = next(d for d in os.listdir(folder) if d.lower() == 'gfx')
        with open(os.path.join(folder, gfx, 'curseur.cur'), 'wb') as out:
            out.write(CUT_PNG)

    env = dict(os.environ, SDL_AUDIODRIVER='dummy')
    # An X server of its own that reports the display it took, so a run
    # beside the tests never races them for a display number.
    client = subprocess.Popen(['sh', WITH_XVFB, '1024x768x24', './KavrenGame'], cwd=folder,
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              start_new_session=True)
    # The X server's line (which display it took) is shown; the client's own
    # output is read and dropped.
    threading.Thread(target=show_x_server, args=(client.stderr,), daemon=True).start()
    pid, peak, cpu, start = None, 0, 0.0, time.time()
    while time.time() - start < seconds:
        if pid is None:
            found = subprocess.run(['pgrep', '-s', str(client.pid), '-f', '^./KavrenGame'],
                                   capture_output=True, text=True).stdout.split()
            pid = found[0] if found else None
        if pid is not None:
            try:
                with open('/proc/%s/status' % pid) as status:
                    for line in status:
                        if line.startswith('VmHWM'):
                            peak = max(peak, int(line.split()[1]))
                with open('/proc/%s/stat' % pid) as stat:
                    fields = stat.read().rsplit(')', 1)[1].split()
                    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')
            except (FileNotFoundError, ProcessLookupError):
                break
        time.sleep(0.1)
    alive = pid is not None and os.path.exists('/proc/%s' % pid)
    print('%s: peak resident %.1f MB, client %s after %.0f s, %.1f s of CPU'
          % (name, peak / 1024, 'running' if alive else 'ENDED', time.time() - start, cpu))
    os.killpg(client.pid, signal.SIGTERM)
    client.wait()
    shutil.rmtree(work, ignore_errors=True)
    return 0 if alive else 1


if __name__ == '__main__':
    sys.exit(main())
