#!/bin/sh
# KavrenGame from the server chooser into the game, end to end on the X
# display of this session (the test starts it under xvfb-run): the real
# client in a demonstration folder against the demonstration server, driven
# through the X server as a person would: OK on the chooser, log in with the
# demonstration account, create a character, play it; a held arrow key must
# send a step, the screen must show the map's tile colours; then the server
# hangs up and the client must end by itself with status 0 and Fin=0.
#
#   game_e2e.sh KAVRENGAME MAKE_DEMO_FOLDER DEMO_SERVER STARTUP_CHECK GAME_CHECK X_INPUT OUTPUT_FOLDER
set -eu
game=$1
make_folder=$2
server=$3
startup_check=$4
check=$5
xinput=$6
out=$7
rm -rf "$out"
mkdir -p "$out"

"$server" --port 0 --port-file "$out/port" --players 1 --version 2.5 --seconds 170 > "$out/server.log" 2>&1 &
server_pid=$!
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "game_e2e: $*" >&2
  cat "$out/server.log" "$out/client.log" >&2 || true
  exit 1
}

waited=0
while [ ! -s "$out/port" ]; do
  [ "$waited" -ge 100 ] && fail "the server did not start"
  sleep 0.1
  waited=$((waited + 1))
done
port=$(cat "$out/port")

"$make_folder" "$out/folder" --port "$port" --version 2.5 >/dev/null
cp "$game" "$out/folder/KavrenGame"
(cd "$out/folder" && exec ./KavrenGame) > "$out/client.log" 2>&1 &
game_pid=$!

# wait_for CHECK-ARGS...: runs the screen check until it finds what it looks
# for (30 s at most); its last line is in $out/check.txt.
wait_for() {
  tries=0
  while [ "$tries" -lt 60 ]; do
    kill -0 "$game_pid" 2>/dev/null || fail "KavrenGame ended early"
    rc=0
    "$@" > "$out/check.txt" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] && return 0
    [ "$rc" -eq 2 ] && fail "$(cat "$out/check.txt")"
    sleep 0.5
    tries=$((tries + 1))
  done
  fail "waited in vain: $(cat "$out/check.txt")"
}
# at NAME: the corner printed by the last check of NAME.
corner() { sed -n "s/.*$1 at \([0-9-]*\) \([0-9-]*\).*/\1 \2/p" "$out/check.txt"; }
input() {
  rc=0
  "$xinput" "$@" || rc=$?
  if [ "$rc" -eq 77 ]; then
    echo "game_e2e: no XTEST on this X server: the test cannot play" >&2
    exit 0
  fi
  [ "$rc" -eq 0 ] || fail "x_input $* failed"
}
click_at() { input click $(( $1 + $3 )) $(( $2 + $4 )); }
server_saw() { grep -c "received $1\$" "$out/server.log" || true; }
wait_server() {
  waited=0
  while [ "$(server_saw "$1")" -lt "${2:-1}" ]; do
    [ "$waited" -ge 300 ] && fail "the server never received $1"
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The chooser: OK once the server shows online.
wait_for "$startup_check" "$out/chooser.png"
origin=$(sed -n 's/.*chooser at (\([0-9-]*\), \([0-9-]*\)).*/\1 \2/p' "$out/check.txt")
click_at ${origin% *} ${origin#* } 151 105

# The title window: the demonstration account.
wait_for "$check" "$out/login.png" login
set -- $(corner login)
click_at "$1" "$2" 190 62
input type demo
click_at "$1" "$2" 190 96
input type demo
click_at "$1" "$2" 150 160
wait_server logination

# The character list: a new character in the first (free) slot.
wait_for "$check" "$out/characters.png" characters
set -- $(corner characters)
click_at "$1" "$2" 150 134
wait_server gatglasses
wait_for "$check" "$out/newchar.png" newchar
set -- $(corner newchar)
click_at "$1" "$2" 190 60
input type Arthur
click_at "$1" "$2" 160 276
wait_server addachara
if [ "$(server_saw addachara)" -ne 1 ]; then fail "one click sent addachara $(server_saw addachara) times"; fi

# Play it.
wait_for "$check" "$out/characters2.png" characters
set -- $(corner characters)
click_at "$1" "$2" 60 134
wait_server usagakarim
wait_server needmap
wait_for "$check" "$out/game.png" map
cat "$out/check.txt"

# A held arrow key walks.
input hold Right 600
wait_server playermove
wait_for "$check" "$out/walked.png" map

# The server goes: the client ends by itself.
kill -USR1 "$server_pid"
waited=0
while kill -0 "$game_pid" 2>/dev/null; do
  [ "$waited" -ge 300 ] && fail "the client did not end when the server hung up"
  sleep 0.1
  waited=$((waited + 1))
done
game_rc=0
wait "$game_pid" || game_rc=$?
game_pid=
[ "$game_rc" -eq 0 ] || fail "KavrenGame ended with status $game_rc"
grep -q "^Fin=0" "$out/folder/Config/Updater.ini" || fail "the shutdown did not run"
echo "game_e2e: passed"
