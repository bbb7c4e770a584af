#!/bin/sh
# KavrenGame from the server chooser into the game, end to end on the X
# display of this session (the test starts an X server of its own): the real
# client in a demonstration folder against the demonstration server, driven
# through the X server as a person would: OK on the chooser, log in with the
# demonstration account, create a character, play it; a held arrow key must
# send a step, the screen must show the map's tile colours; then the server
# hangs up and the client must end by itself with status 0 and Fin=0. On the
# way: a refused name's message box shows its whole text and gives the
# keyboard back when Enter closes it; the bottom bar shows a tooltip.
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
name=game_e2e
. "$(dirname "$0")/common.sh"

start_game "$game" "$make_folder" "$server" 1

# The chooser: OK once the server shows online.
wait_for "$startup_check" "$out/chooser.png"
origin=$(chooser_corner)
# shows_chooser: whether the chooser is still on the screen where it was,
# online or not (the title window's buttons have the same face); stops the
# test when the screen cannot be read.
shows_chooser() {
  rc=0
  "$startup_check" "$out/chooser_again.png" > "$out/chooser.txt" 2>&1 || rc=$?
  [ "$rc" -eq 2 ] && fail "$(cat "$out/chooser.txt")"
  grep -qF "chooser at (${origin% *}, ${origin#* });" "$out/chooser.txt"
}
click_ok_until_taken "${origin% *}" "${origin#* }" shows_chooser

# The title window: the demonstration account.
log_in_as_demo

# The character list: a new character in the first (free) slot.
wait_for "$check" "$out/characters.png" characters
set -- $(corner characters)
click_at "$1" "$2" 150 134
wait_server gatglasses
wait_for "$check" "$out/newchar.png" newchar
set -- $(corner newchar)
click_at "$1" "$2" 190 60
# Too short a name first: the box says why, whole; Enter closes it and the
# keyboard is back in the name box, without a click, for the rest.
input type Ar
click_at "$1" "$2" 160 276
wait_for "$check" "$out/shortname.png" box 1
cat "$out/check.txt"
input key Return
wait_for "$check" "$out/boxgone.png" nobox
wait_focus $(($1 + 190)) $(($2 + 60))
input type thur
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

# The pointer resting on the bottom bar's "Inventaire" zone shows its
# tooltip. The game window (960 x 900) is centred on the 1024 x 768 screen;
# the zone lies at (416, 776) of it, 104 x 24.
wait_for "$check" "$out/notip.png" notooltip
tip_x=$(( (1024 - 960) / 2 + 416 + 52 ))
tip_y=$(( (768 - 900) / 2 + 776 + 12 ))
input move "$tip_x" "$tip_y"
wait_for "$check" "$out/tooltip.png" tooltip "$tip_x" "$tip_y"
cat "$out/check.txt"
input move "$tip_x" 300
wait_for "$check" "$out/tipgone.png" notooltip

# A held arrow key walks.
press_until Right 600 playermove
wait_for "$check" "$out/walked.png" map

# The server goes: the client ends by itself.
kill -USR1 "$server_pid"
game_ends "the server's hang-up"
echo "game_e2e: passed"
