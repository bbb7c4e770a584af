#!/usr/bin/env python3
"""The demonstration server speaks Windows-1252 on the wire: its own texts
arrive with their accents as single bytes, and a player's chat line comes
back byte for byte, whatever bytes it holds. What it defines is what the
game means: every item it sells is for any class (-1, where 0 is the
warrior), and each class's woman has a look of her own, which a woman of
that class is given in the game. Started with --parent, it stops once the
process that started it has gone, even killed, and says why.

Usage: demo_server_text.py DEMO_SERVER LOGIN_CHECK_CODE LOGIN_CLIENT_MARKER
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

server_path, check_code, marker = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()


def packet(*fields):
    return b"\0".join(fields) + b"\0\xed"


def fields_of(data, name):
    """The fields (name first) of every packet `name` in `data`."""
    found = []
    for raw in data.split(b"\xed"):
        fields = raw.split(b"\0")
        if fields[0] == name:
            found.append(fields)
    return found


def main():
    with tempfile.TemporaryDirectory() as tmp:
        port_file = os.path.join(tmp, "port")
        # The server lives as long as this script, however slow the machine.
        server = subprocess.Popen([server_path, "--port", "0", "--port-file", port_file,
                                   "--parent", str(os.getpid())], stdout=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while not (os.path.exists(port_file) and open(port_file).read().strip()):
                if time.monotonic() > deadline:
                    sys.exit("the demonstration server wrote no port")
                time.sleep(0.05)
            conn = socket.create_connection(("127.0.0.1", int(open(port_file).read())), timeout=60)

            def ask(*fields, until):
                """Sends one request and reads until the answer holds `until`."""
                conn.sendall(packet(*fields))
                data = b""
                end = time.monotonic() + 60
                while until not in data:
                    if time.monotonic() > end:
                        sys.exit("no %r after %r; got %r" % (until, fields[0], data[:300]))
                    chunk = conn.recv(1 << 20)
                    if not chunk:
                        sys.exit("the server closed the connection after %r" % fields[0])
                    data += chunk
                return data

            ask(b"newfaccountied", b"probe", b"secret", until=b"plainmsg")
            ask(b"logination", b"probe", b"secret", check_code, b"", marker, until=b"allchars")
            classes = fields_of(ask(b"gatglasses", until=b"newcharclasses"), b"newcharclasses")[0]
            # The class count less one, then per class: its name, seven numbers,
            # the man's and the woman's sprite, the locked flag.
            looks = {}
            for i in range(int(classes[1]) + 1):
                row = classes[2 + 11 * i: 2 + 11 * (i + 1)]
                if row[10] == b"0":
                    looks[row[0]] = (row[8], row[9])
            if len(looks) < 2:
                sys.exit("fewer than two classes offered: %r" % classes)
            sprites = [s for pair in looks.values() for s in pair]
            if len(set(sprites)) != len(sprites):
                sys.exit("two looks of the offered classes share a sprite: %r" % looks)
            # Arthur, a man, and Morgane, a woman, both warriors (the first class).
            ask(b"addachara", b"Arthur", b"0", b"0", b"1", until=b"allchars")
            ask(b"addachara", b"Morgane", b"1", b"0", b"2", until=b"allchars")
            woman = ask(b"usagakarim", b"2", until=b"checkformap")
            warrior = looks[b"Guerrier"]
            player = fields_of(woman, b"playerdata")[0]
            if player[3] != warrior[1]:
                sys.exit("a woman warrior plays with sprite %r, not her class's %r" % (player[3], warrior[1]))
            items = fields_of(woman, b"updateitem")
            if not items or any(item[11] != b"-1" for item in items):
                sys.exit("an item is not for any class: %r" % [(item[2], item[11]) for item in items])
            conn.close()
            conn = socket.create_connection(("127.0.0.1", int(open(port_file).read())), timeout=60)
            ask(b"logination", b"probe", b"secret", check_code, b"", marker, until=b"allchars")
            ask(b"usagakarim", b"1", until=b"checkformap")
            welcome = ask(b"needmap", b"yes", until=b"Kavren !")
            # "Bienvenue à Kavren !": à is the one byte 0xE0, not UTF-8.
            if b"Bienvenue \xe0 Kavren !" not in welcome:
                sys.exit("the welcome line is not in Windows-1252: %r" % welcome[:300])
            # é, then "Ã©" typed as two characters: both must come back as sent.
            line = b"Caf\xe9 \xc3\xa9 fin"
            echo = ask(b"saymsg", line, until=b"mapmsg2")
            if b"Arthur : " + line + b"\0" not in echo:
                sys.exit("the chat line came back changed: %r" % echo[:300])
            print("demo server text: the server's accents and a player's bytes travel as Windows-1252")
        finally:
            server.kill()
            server.wait()


def ends_with_its_parent():
    with tempfile.TemporaryDirectory() as tmp:
        port_file = os.path.join(tmp, "port")
        log = os.path.join(tmp, "server.log")
        # A shell starts the server as its own child, says its number and
        # waits for a line that never comes: killing the shell ends the parent.
        holder = subprocess.Popen(
            ["sh", "-c", '"$0" --port 0 --port-file "$1" --parent $$ > "$2" 2>&1 & echo $!; read line',
             server_path, port_file, log], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            server_pid = int(holder.stdout.readline())
            while not (os.path.exists(port_file) and open(port_file).read().strip()):
                if holder.poll() is not None:
                    sys.exit("the shell holding the server ended early")
                time.sleep(0.05)
            conn = socket.create_connection(("127.0.0.1", int(open(port_file).read())), timeout=60)
            conn.sendall(packet(b"serverresults"))
            if not conn.recv(1 << 16):
                sys.exit("the server with a living parent hung up")
            holder.kill()
            holder.wait()
            # The server stops and hangs up: the connection ends.
            try:
                while conn.recv(1 << 16):
                    pass
            except socket.timeout:
                sys.exit("the server kept the connection after its parent was killed")
            # Ended (gone, or a zombie of whoever adopted it), its log closed.
            while True:
                try:
                    with open("/proc/%d/stat" % server_pid) as stat:
                        if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                            break
                except FileNotFoundError:
                    break
                time.sleep(0.05)
            said = open(log).read()
            if "stopped, the process that started it ended" not in said:
                sys.exit("the server did not say why it stopped: %r" % said[-300:])
        finally:
            if holder.poll() is None:
                holder.kill()
                holder.wait()
    print("demo server parent: the server ends with the process that started it")


main()
ends_with_its_parent()
