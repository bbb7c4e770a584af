#!/bin/sh
# KavrenGame end to end on the X display of this session (the test starts it
# under xvfb-run): a demonstration program folder and the demonstration
# server on 127.0.0.1, the real client started from that folder, its server
# chooser checked on the screen by its pixels, then the chooser's quit label
# clicked through the X server (the client must end by itself).
#
#   startup_e2e.sh KAVRENGAME MAKE_DEMO_FOLDER DEMO_SERVER SCREEN_CHECK X_INPUT OUTPUT_FOLDER
set -eu
game=$1
make_folder=$2
server=$3
check=$4
xinput=$5
out=$6
rm -rf "$out"
mkdir -p "$out"

"$server" --port 0 --port-file "$out/port" --players 12 --version 2.5 --seconds 170 > "$out/server.log" 2>&1 &
server_pid=$!
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT

waited=0
while [ ! -s "$out/port" ]; do
  [ "$waited" -ge 100 ] && { echo "startup_e2e: the server did not start" >&2; exit 1; }
  sleep 0.1
  waited=$((waited + 1))
done
port=$(cat "$out/port")

"$make_folder" "$out/folder" --port "$port" --version 2.5 >/dev/null
cp "$game" "$out/folder/KavrenGame"
(cd "$out/folder" && exec ./KavrenGame) > "$out/client.log" 2>&1 &
game_pid=$!

# The chooser shows as soon as its probe is done.
status=1
tries=0
while [ "$tries" -lt 120 ]; do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    echo "startup_e2e: KavrenGame ended early" >&2
    cat "$out/client.log" >&2
    exit 1
  fi
  rc=0
  "$check" "$out/screen.png" > "$out/check.txt" 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then status=0; break; fi
  if [ "$rc" -eq 2 ]; then cat "$out/check.txt" >&2; exit 1; fi
  sleep 0.5
  tries=$((tries + 1))
done
cat "$out/check.txt"
if [ "$status" -ne 0 ]; then
  echo "startup_e2e: the chooser never showed the server online" >&2
  cat "$out/server.log" "$out/client.log" >&2
  exit 1
fi
grep -q "received serverresults" "$out/server.log" || { echo "startup_e2e: no request reached the server" >&2; exit 1; }
grep -q "received verifclient" "$out/server.log" || { echo "startup_e2e: no verifclient reached the server" >&2; exit 1; }

# Quit with the chooser's "X" label as a person would; without XTEST the
# client is stopped instead.
origin=$(sed -n 's/.*chooser at (\([0-9-]*\), \([0-9-]*\)).*/\1 \2/p' "$out/check.txt")
x=$(( ${origin% *} + 290 ))
y=$(( ${origin#* } + 13 ))
rc=0
"$xinput" click "$x" "$y" || rc=$?
if [ "$rc" -eq 0 ]; then
  waited=0
  while kill -0 "$game_pid" 2>/dev/null; do
    [ "$waited" -ge 300 ] && { echo "startup_e2e: the quit label did not end the client" >&2; exit 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
  game_rc=0
  wait "$game_pid" || game_rc=$?
  game_pid=
  [ "$game_rc" -eq 0 ] || { echo "startup_e2e: KavrenGame ended with status $game_rc" >&2; cat "$out/client.log" >&2; exit 1; }
  grep -q "^Fin=0" "$out/folder/Config/Updater.ini" || { echo "startup_e2e: the shutdown did not run" >&2; exit 1; }
  echo "startup_e2e: the quit label ended the client"
else
  echo "startup_e2e: no XTEST on this X server: the client is stopped instead" >&2
fi
echo "startup_e2e: passed"
