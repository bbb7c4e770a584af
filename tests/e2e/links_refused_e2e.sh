#!/bin/sh
# The client's saves where links are refused, end to end on an X server of
# its own: the real client, started through refuse_links (every link
# refused with ERROR, as a confinement profile or a file system without
# hard links refuses them; or with "proc" only the links made through
# /proc, as a profile that cannot name a file without a name refuses
# them), in a demonstration folder it has never started in, against the
# demonstration server, driven through the X server. Its first start
# writes its settings' defaults (a write that fails stops it there with an
# "Erreur" box); the log-in keeps the account and the password (sealed with
# a protection key the client makes); the game saves the map it receives;
# F12 saves a screenshot; the server's hang-up ends the client, which notes
# it in Config/Updater.ini. Every one of these files is then there, whole,
# under its own name, no temporary file is left, and the client logged no
# error nor a setting it could not save.
#
#   links_refused_e2e.sh KAVRENGAME MAKE_DEMO_FOLDER DEMO_SERVER CHECK X_INPUT OUTPUT_FOLDER
#                        REFUSE_LINKS ERROR all|proc
set -eu
game=$1
make_folder=$2
server=$3
check=$4
xinput=$5
out=$6
name="links_refused_e2e ($8, $9)"
folder_kind=demo
server_args="--character Arthur"
first_start=yes
remember_password=yes
launcher="$7 $8 $9"
# The protection key goes to a configuration folder of the test's own.
XDG_CONFIG_HOME=$out/config
export XDG_CONFIG_HOME
. "$(dirname "$0")/common.sh"

folder=$out/folder
# Whatever stopped the client, or a setting it could not save, is a line of
# its log.
logged_errors() { grep -E "Erreur [0-9]|cannot save" "$out/client.log" || true; }
# started CHECK-ARGS...: the screen check, but status 2 (the wait ends at
# once) when the client has logged an error: a failed write at start-up
# leaves it waiting on its error box.
started() {
  if [ -n "$(logged_errors)" ]; then
    logged_errors
    return 2
  fi
  "$@"
}
# wait_file PATH: waits up to 5 minutes until the client has given PATH
# its name.
wait_file() {
  waited=0
  until [ -f "$1" ]; do
    [ "$waited" -ge 3000 ] && fail "the client never saved $1"
    kill -0 "$game_pid" 2>/dev/null || fail "KavrenGame ended before saving $1"
    sleep 0.1
    waited=$((waited + 1))
  done
}

start_game "$game" "$make_folder" "$server" 1
wait_for started "$check" "$out/chooser.png" chooser
enter_game

# The map the server sent, saved once it has arrived whole.
wait_logged "map 1 sent"
wait_file "$folder/Maps/map1.zqm"

# A screenshot of the game window (F12), the keyboard given to the window
# first; pressed again every 5 s until one is saved.
input focus $((bar_x + 100)) $((bar_y - 300))
tries=0
until [ -f "$folder/Screenshot0.bmp" ]; do
  [ "$tries" -ge 60 ] && fail "F12 never saved a screenshot"
  input key F12
  waited=0
  while [ ! -f "$folder/Screenshot0.bmp" ] && [ "$waited" -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  tries=$((tries + 1))
done

kill -USR1 "$server_pid"
game_ends "the server's hang-up"

errors=$(logged_errors)
[ -z "$errors" ] || fail "the client logged: $errors"
# Each file whole under its own name, and no second one.
for file in Maps/map1.zqm Screenshot0.bmp Config/Account.ini Config/Updater.ini; do
  [ "$(stat -c %h "$folder/$file")" -eq 1 ] || fail "$file has more than one name"
done
[ "$(stat -c %s "$folder/Maps/map1.zqm")" -gt 512 ] || fail "Maps/map1.zqm is not a whole map"
[ "$(head -c 2 "$folder/Screenshot0.bmp")" = BM ] || fail "Screenshot0.bmp is no bitmap"
cfg=$folder/Config
grep -q "^SpeechBubbles=1" "$cfg/Account.ini" || fail "the first start wrote no defaults into Config/Account.ini"
grep -q "^Account=demo" "$cfg/Account.ini" || fail "the log-in did not keep the account in Config/Account.ini"
grep -q "^Password=." "$cfg/Account.ini" || fail "the log-in did not keep the password in Config/Account.ini"
key=$XDG_CONFIG_HOME/KavrenGame/protect.key
[ "$(stat -c %s:%a "$key")" = 32:600 ] || fail "no private 32-byte protection key at $key"
left=$(find "$folder" "$XDG_CONFIG_HOME" -name '.*.KavrenGame-*')
[ -z "$left" ] || fail "temporary files were left: $left"
echo "$name: passed"
