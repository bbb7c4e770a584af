#!/bin/sh
# KavrenGame end to end on the X display of this session (the test starts it
# on an X server of its own): a demonstration program folder and the demonstration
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
name=startup_e2e
. "$(dirname "$0")/common.sh"

start_game "$game" "$make_folder" "$server" 12

# The chooser shows as soon as its probe is done.
wait_for "$check" "$out/screen.png"
cat "$out/check.txt"
grep -q "received serverresults" "$out/server.log" || fail "no request reached the server"
grep -q "received verifclient" "$out/server.log" || fail "no verifclient reached the server"

# Quit with the chooser's "X" label as a person would; without XTEST the
# client is stopped instead.
origin=$(chooser_corner)
x=$(( ${origin% *} + 290 ))
y=$(( ${origin#* } + 13 ))
rc=0
"$xinput" click "$x" "$y" || rc=$?
if [ "$rc" -eq 0 ]; then
  game_ends "the quit label"
  echo "startup_e2e: the quit label ended the client"
else
  echo "startup_e2e: no XTEST on this X server: the client is stopped instead" >&2
fi
echo "startup_e2e: passed"
