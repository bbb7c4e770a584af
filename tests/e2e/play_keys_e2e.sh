#!/bin/sh
# The keys that play, pressed while the player types or reads the chat, end
# to end on an X server of its own: the real client in a demonstration
# folder against the demonstration server (which records every packet it
# receives in the game), driven through the X server (XTEST), the clipboard
# held by x_input.
#
# A line typed in the chat line, a run to the left with Shift and the
# arrow, "!" and Enter: the player ran, and the server gets the whole line
# with the "!" where the caret was left. A line pasted into the empty chat
# line with Shift+Insert, then Enter: the server gets the line, and no
# pick-up. After a click on an inventory slot, Ctrl+V pastes into the chat
# line, and Enter sends it. Last, the chat history, filled past what it
# shows and scrolled back by its bar's arrow, keeps its view, pixel for
# pixel, while the player walks, runs and turns.
#
#   play_keys_e2e.sh KAVRENGAME MAKE_DEMO_FOLDER DEMO_SERVER CHECK X_INPUT OUTPUT_FOLDER
set -eu
game=$1
make_folder=$2
server=$3
check=$4
xinput=$5
out=$6
name=play_keys_e2e
folder_kind=demo
# A plain map with nobody about: every step the keys ask for is taken.
server_args="--character Arthur --map-size 40 30 --record $out/record.txt"
. "$(dirname "$0")/common.sh"

start_game "$game" "$make_folder" "$server" 1
enter_game

# The chat line (4, 110 of the bar): a line typed, then Shift with Left
# held until the server has seen a running step to the left (5 presses at
# least), each press moving the caret one character, never selecting.
click_at "$bar_x" "$bar_y" 100 118
line="Bonjour a tous"
input type "$line"
mark=$(recorded)
presses=0
while [ "$presses" -lt 5 ] || ! recorded_after "$mark" | grep -q '^playermove|2|2|'; do
  [ "$presses" -ge ${#line} ] && fail "Shift with Left never made the player run to the left"
  input hold shift+Left 300
  presses=$((presses + 1))
done
echo "$name: $presses presses of Shift with Left; the server got:"
recorded_after "$mark" | grep '^playermove' | sort | uniq -c
keep=$((${#line} - presses))
wanted="$(printf '%s' "$line" | cut -c1-"$keep")!$(printf '%s' "$line" | cut -c"$((keep + 1))"-)"
mark=$(recorded)
input type "!"
input key Return
wait_recorded "$mark" '^saymsg\|'
recorded_after "$mark" | grep -qxF "saymsg|$wanted|" ||
  fail "the line sent after the run is not \"$wanted\": $(recorded_after "$mark")"

# A line pasted into the empty chat line with Shift+Insert (its "à" travels
# as 0xE0), then Enter: the line goes, and no pick-up before it.
input offer "Coucou à tous"
mark=$(recorded)
input key shift+Insert
input key Return
wait_recorded "$mark" '^saymsg\|'
[ "$(recorded_after "$mark" | grep -E '^(saymsg|mapgetitem)\|' | head -n 1)" = 'saymsg|Coucou \xe0 tous|' ] ||
  fail "Enter after the pasted line did not send it alone: $(recorded_after "$mark")"

# The inventory (its button at 468, 20 of the bar) and a click on its
# first slot (at 812, -164 of the bar): Ctrl+V then pastes into the chat
# line (Ctrl attacks too), and Enter sends the line, with no pick-up.
click_at "$bar_x" "$bar_y" 468 20
click_at "$bar_x" "$bar_y" 812 -164
input offer "Salut depuis l'inventaire"
mark=$(recorded)
input key ctrl+v
input key Return
wait_recorded "$mark" '^(saymsg|mapgetitem)\|'
[ "$(recorded_after "$mark" | grep -E '^(saymsg|mapgetitem)\|' | head -n 1)" = "saymsg|Salut depuis l'inventaire|" ] ||
  fail "Ctrl+V after a click on an inventory slot did not reach the chat line: $(recorded_after "$mark")"

# The chat history (8, 3 of the bar, 369 x 101), filled past what it shows,
# then scrolled back by six presses on its bar's upper arrow (its top right
# corner), which gives it the focus.
n=1
while [ "$n" -le 24 ]; do
  input type "ligne $n"
  input key Return
  n=$((n + 1))
done
wait_logged "the player says ligne 24"
hx=$((bar_x + 8))
hy=$((bar_y + 3))
settled "$out/history_end.png" "$hx" "$hy" 369 101
for press in 1 2 3 4 5 6; do input click $((hx + 359)) $((hy + 10)); done
wait_for "$check" "$out/history_back.png" region "$hx" "$hy" 369 101 differs "$out/history_end.png"
settled "$out/history_back.png" "$hx" "$hy" 369 101

# The player walks up twice and down, runs right and turns; the history's
# view stays where it was put.
press_until Up 300 playermove
press_until Up 300 playermove
press_until Down 300 playermove
press_until shift+Right 300 playermove
before=$(server_saw playerdir)
input key End
wait_server playerdir $((before + 1))
settled "$out/history_after.png" "$hx" "$hy" 369 101
"$check" "$out/history_compared.png" region "$hx" "$hy" 369 101 same "$out/history_back.png" > "$out/check.txt" ||
  fail "the chat history's view moved while the player walked: $(cat "$out/check.txt") (see $out/history_back.png and $out/history_after.png)"
cat "$out/check.txt"

kill -USR1 "$server_pid"
game_ends "the server's hang-up"
echo "$name: passed"
