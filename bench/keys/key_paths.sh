#!/bin/sh
# Plays the table of key paths once, with one build of the client, on the X
# server it is started on (tests/e2e/with_xvfb.sh): the real client in a
# demonstration folder against the demonstration server, which records
# every packet it receives in the game; the keys go through the X server
# (XTEST) as a person's would. key_paths.py runs it for two builds and
# compares what the server received.
#
# Each row ends with a line typed and sent ("fin N"), so the packets of a
# row are those the server recorded between the end of the row before and
# that line. Written: OUTPUT_FOLDER/record.txt (the server's record) and
# OUTPUT_FOLDER/rows.txt (each row's name, the record's line numbers after
# which it began and at which it ended, and "ctrl" for a row that holds Ctrl
# for a clipboard key; tab-separated).
#
#   key_paths.sh KAVRENGAME MAKE_DEMO_FOLDER DEMO_SERVER CHECK X_INPUT OUTPUT_FOLDER
set -eu
game=$1
make_folder=$2
server=$3
check=$4
xinput=$5
out=$6
name=key_paths
folder_kind=demo
# A plain map with nobody about: every step the keys ask for is taken.
server_args="--character Arthur --map-size 40 30 --record $out/record.txt"
. "$(dirname "$0")/../../tests/e2e/common.sh"

start_game "$game" "$make_folder" "$server" 1
enter_game
: > "$out/rows.txt"

fence=0
# row NAME FUNCTION [ctrl]: plays the row, then types and sends its
# closing line.
row() {
  start=$(recorded)
  "$2"
  fence=$((fence + 1))
  input type "fin $fence"
  input key Return
  wait_recorded "$start" "^saymsg\|fin $fence\|\$"
  end=$(grep -n -x -F "saymsg|fin $fence|" "$out/record.txt" | cut -d: -f1)
  printf '%s\t%s\t%s\t%s\n' "$1" "$start" "$end" "${3:-}" >> "$out/rows.txt"
  echo "$name: $1"
}

# Sends the line typed ($1) with Enter.
send_line() {
  input type "$1"
  input key Return
}
# A chat line typed, a key held five times (300 ms each), "!" and Enter.
while_typing() {
  input type "Bonjour a tous"
  [ "$1" = Right ] && input key Home
  for press in 1 2 3 4 5; do input hold "$2" 300; done
  send_line "!"
}

walk() { press_until Right 300 playermove; }
run() { press_until shift+Right 300 playermove; }
run_typing() { while_typing Right shift+Right; }
walk_typing() { while_typing Left Left; }
pick_up() { input key Return; }
enter_text() { send_line "Salut"; }
paste_insert() {
  input offer "Coucou à tous"
  input key shift+Insert
  input key Return
}
paste_ctrl_v() {
  input offer "Coucou à tous"
  input key ctrl+v
  input key Return
}
attack() { press_until Control_L 400 attack; }
cast() { input key Insert; }
turn() { press_until End 100 playerdir; }
escape() {
  input key Escape
  input key Escape
}
# The inventory (its button at 468, 20 of the bar) opens; then a click on
# its first slot (812, -164 of the bar) before each of these rows.
open_inventory() { click_at "$bar_x" "$bar_y" 468 20; }
slot() { click_at "$bar_x" "$bar_y" 812 -164; }
slot_typing() {
  slot
  send_line "Salut"
}
slot_ctrl_v() {
  slot
  input offer "Salut depuis l'inventaire"
  input key ctrl+v
  input key Return
}
slot_insert() {
  slot
  input offer "Salut depuis l'inventaire"
  input key shift+Insert
  input key Return
}
# The chat history (8, 3 of the bar) pressed, then the arrows walk.
history_walk() {
  click_at "$bar_x" "$bar_y" 100 50
  press_until Up 300 playermove
  press_until Down 300 playermove
  press_until shift+Left 300 playermove
}

click_at "$bar_x" "$bar_y" 100 118
row "walk" walk
row "run" run
row "run while typing" run_typing
row "walk while typing" walk_typing
row "Enter, empty chat line (pick-up)" pick_up
row "Enter with text" enter_text
row "paste (Shift+Insert) then Enter" paste_insert
row "paste (Ctrl+V) then Enter" paste_ctrl_v ctrl
row "Ctrl (attack)" attack
row "Insert (cast)" cast
row "End (turn)" turn
row "Escape twice (menu)" escape
open_inventory
row "typing after a click on an inventory slot" slot_typing
row "Ctrl+V after a click on an inventory slot" slot_ctrl_v ctrl
row "Shift+Insert after a click on an inventory slot" slot_insert
row "walking with the chat history pressed" history_walk

kill -USR1 "$server_pid"
game_ends "the server's hang-up"
echo "$name: played"
