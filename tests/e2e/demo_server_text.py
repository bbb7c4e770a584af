#!/usr/bin/env python3
"""The demonstration server speaks Windows-1252 on the wire: its own texts
arrive with their accents as single bytes, and a player's chat line comes
back byte for byte, whatever bytes it holds.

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


def main():
    with tempfile.TemporaryDirectory() as tmp:
        port_file = os.path.join(tmp, "port")
        server = subprocess.Popen([server_path, "--port", "0", "--port-file", port_file, "--seconds", "60"],
                                  stdout=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 10
            while not (os.path.exists(port_file) and open(port_file).read().strip()):
                if time.monotonic() > deadline:
                    sys.exit("the demonstration server wrote no port")
                time.sleep(0.05)
            conn = socket.create_connection(("127.0.0.1", int(open(port_file).read())), timeout=5)

            def ask(*fields, until):
                """Sends one request and reads until the answer holds `until`."""
                conn.sendall(packet(*fields))
                data = b""
                end = time.monotonic() + 10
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
            ask(b"addachara", b"Arthur", b"0", b"0", b"1", until=b"allchars")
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


main()
