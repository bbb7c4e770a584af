#!/bin/sh
# Editing the text boxes through the real backend, end to end on an X server
# of its own: the real client in a demonstration folder against the
# demonstration server, driven through the X server (XTEST) as a person
# would, with the desktop's clipboard held and read by x_input.
#
# In the title window, a wrong account name is selected with Shift+Home
# (the selection shows) and typed over, and the password is pasted with
# Ctrl+V: the server lets the account in. In the game, the chat line's text
# is selected with Shift+Home (shown) and typed over, a text is pasted after
# it with Shift+Insert (one character of it has no Windows-1252 code and
# arrives as "?"), and Enter sends what the line then holds. Last, the chat
# history, selected whole with Ctrl+A, is copied with Ctrl+C: the desktop's
# clipboard holds its lines in UTF-8, each ended by a line feed.
#
#   text_edit_e2e.sh KAVRENGAME MAKE_DEMO_FOLDER DEMO_SERVER CHECK X_INPUT OUTPUT_FOLDER
set -eu
game=$1
make_folder=$2
server=$3
check=$4
xinput=$5
out=$6
name=text_edit_e2e
folder_kind=demo
server_args="--character Arthur"
. "$(dirname "$0")/common.sh"

start_game "$game" "$make_folder" "$server" 1

# The chooser, then the title window.
wait_for "$check" "$out/chooser.png" chooser
set -- $(corner chooser)
click_ok_until_taken "$1" "$2" chooser_shows "$1" "$2"
wait_for "$check" "$out/login.png" login
set -- $(corner login)
login_x=$1
login_y=$2

# The account box (110, 52 of the login panel, 160 x 20): a wrong name,
# selected back to its start, shows selected, and "demo" typed over it.
click_at "$login_x" "$login_y" 190 62
input key End
input type nobody
input key shift+Home
wait_for "$check" "$out/account_selected.png" selection $((login_x + 110)) $((login_y + 52)) 160 20 40
cat "$out/check.txt"
input type demo
wait_for "$check" "$out/account_typed.png" selection $((login_x + 110)) $((login_y + 52)) 160 20 none

# The password, pasted from the clipboard over whatever the box held.
input offer demo
click_at "$login_x" "$login_y" 190 96
input key ctrl+a
input key ctrl+v
click_at "$login_x" "$login_y" 150 160
wait_server logination
wait_for "$check" "$out/characters.png" characters
set -- $(corner characters)
click_at "$1" "$2" 60 38
click_at "$1" "$2" 60 134
wait_logged "map 1 sent"
wait_for "$check" "$out/bar.png" bar
set -- $(corner bar)
bar_x=$1
bar_y=$2

# The chat line (4, 110 of the bar, 371 x 17): typed, selected back to its
# start (shown), typed over; a text pasted after it; Enter sends it.
click_at "$bar_x" "$bar_y" 100 118
input type "Bonjour Kavren"
input key shift+Home
wait_for "$check" "$out/chatline_selected.png" selection $((bar_x + 4)) $((bar_y + 110)) 371 17 40
cat "$out/check.txt"
input type Salut
input offer " à tous ☺"
input key shift+Insert
input key Return
wait_logged "the player says Salut à tous ?"

# The chat history (8, 3 of the bar, 369 x 101): the server's lines and the
# echo of the line sent, selected whole (shown) and copied.
click_at "$bar_x" "$bar_y" 100 50
input key ctrl+a
wait_for "$check" "$out/history_selected.png" selection $((bar_x + 8)) $((bar_y + 3)) 369 101 500
cat "$out/check.txt"
input key ctrl+c
tries=0
until "$xinput" clipboard > "$out/clipboard.txt" 2>/dev/null && grep -qF "Arthur : Salut à tous ?" "$out/clipboard.txt"; do
  [ "$tries" -ge 300 ] && fail "the chat history was not copied; the clipboard holds: $(cat "$out/clipboard.txt")"
  kill -0 "$game_pid" 2>/dev/null || fail "KavrenGame ended early"
  sleep 1
  tries=$((tries + 1))
done
grep -qxF "Bienvenue à Kavren !" "$out/clipboard.txt" || fail "the welcome line is not on the clipboard as UTF-8: $(cat "$out/clipboard.txt")"
if grep -q "$(printf '\r')" "$out/clipboard.txt"; then fail "the clipboard's lines end with a carriage return"; fi
echo "$name: the clipboard holds:"
cat "$out/clipboard.txt"

kill -USR1 "$server_pid"
game_ends "the server's hang-up"
echo "$name: passed"
