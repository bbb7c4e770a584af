#!/bin/sh
# The demonstration world end to end on an X server of its own, with a
# screen large enough for the whole game window: the real client in a
# demonstration folder with the demonstration's own pictures, against the
# demonstration server, driven through the X server as a person would. The
# account "demo" already has a character. A new woman's preview shows her
# class's own look, warrior and mage. In the village: the bottom bar's
# buttons show; the chat line's text and the status line read on their
# strips; a chat line comes back into the chat box; Enter picks up the
# coins at the player's feet and the inventory shows them; typed after a
# click on their slot, a line still goes to the chat line; Ctrl towards the
# merchant opens the shop, whose details give "Toute" as the sword's class
# and whose "Acheter" buys it; Ctrl towards the house's door opens it and
# walking in opens the roof; the road east leads across the edge to the
# forest (the map is sent) and back (the client's cached map is used).
# Laid out again, the folder keeps the settings the client wrote.
#
#   demo_world_e2e.sh KAVRENGAME MAKE_DEMO_FOLDER DEMO_SERVER CHECK X_INPUT OUTPUT_FOLDER
set -eu
game=$1
make_folder=$2
server=$3
check=$4
xinput=$5
out=$6
name=demo_world_e2e
folder_kind=demo
server_args="--character Arthur"
. "$(dirname "$0")/common.sh"

start_game "$game" "$make_folder" "$server" 1

# The game's logic runs on its own clock: a moment for what was asked to
# be drawn.
settle() { sleep 0.5; }
# walk_to KEY X Y: holds an arrow key, a while at a time, until the server
# has the player step onto (X, Y) once more (a busy machine walks slower).
walk_to() {
  tries=0
  before=$(server_logged "the player steps to $2 $3")
  while [ "$(server_logged "the player steps to $2 $3")" -le "$before" ]; do
    [ "$tries" -ge 60 ] && fail "walking $1 never led to $2 $3"
    input hold "$1" 600
    tries=$((tries + 1))
  done
}
# walk_across KEY LOG: walks towards a map edge until the server logs LOG.
walk_across() {
  tries=0
  while [ "$(server_logged "$2")" -lt 1 ]; do
    [ "$tries" -ge 60 ] && fail "walking $1 never led to: $2"
    input hold "$1" 1500
    tries=$((tries + 1))
  done
}

# The chooser, the title window, the character list.
wait_for "$check" "$out/chooser.png" chooser
wait_server verifclient
set -- $(corner chooser)
click_ok_until_taken "$1" "$2" chooser_shows "$1" "$2"
log_in_as_demo
wait_for "$check" "$out/characters.png" characters
set -- $(corner characters)
chars_x=$1
chars_y=$2

# A new character in the second slot: a woman, whose preview shows her
# class's own look, the warrior's and then the mage's; then back.
click_at "$chars_x" "$chars_y" 60 54
click_at "$chars_x" "$chars_y" 150 134
wait_server gatglasses
wait_for "$check" "$out/newchar.png" newchar
set -- $(corner newchar)
click_at "$1" "$2" 205 89
wait_for "$check" "$out/warrior_woman.png" sprite 6
cat "$out/check.txt"
click_at "$1" "$2" 190 118
input type m
input key Return
wait_for "$check" "$out/mage_woman.png" sprite 7
cat "$out/check.txt"
click_at "$1" "$2" 270 276
wait_for "$check" "$out/characters_again.png" characters

# Arthur, in the first slot, plays.
click_at "$chars_x" "$chars_y" 60 38
click_at "$chars_x" "$chars_y" 60 134
wait_logged "map 1 sent"

# The village: its tiles, the roofed house, the bottom bar and its buttons.
wait_for "$check" "$out/village.png" cells "grass>=100" "path>=10" "roof>=10" "floor<=0" "wall>=4" "door>=1"
cat "$out/check.txt"
wait_for "$check" "$out/bar.png" bar "white<=0"
cat "$out/check.txt"
set -- $(corner bar)
bar_x=$1
bar_y=$2

# The status line (name, class, level) reads on its strip.
wait_for "$check" "$out/status.png" bar status
cat "$out/check.txt"

# A chat line: readable while it is typed, then back in bright white on the
# dark chat box.
click_at "$bar_x" "$bar_y" 100 118
input type "Bonjour Kavren"
wait_for "$check" "$out/chatline.png" bar chatline
cat "$out/check.txt"
input key Return
wait_server saymsg
wait_for "$check" "$out/chat.png" bar "white>=40"
cat "$out/check.txt"

# The inventory: empty, then the coins picked up at the player's feet.
click_at "$bar_x" "$bar_y" 468 20
settle
"$check" "$out/inventory_empty.png" cells "gold<=0" > "$out/check.txt" || fail "gold before the pick-up: $(cat "$out/check.txt")"
input key Return
wait_server mapgetitem
wait_for "$check" "$out/inventory.png" cells "gold>=1"
cat "$out/check.txt"

# A click on the coins' slot takes the keyboard's focus there; what is
# typed next still goes into the chat line, and Enter sends it. The slot
# lies at (796, 588) of the window, 32 x 32; the bar at (0, 768).
click_at "$bar_x" "$bar_y" 812 -164
input type "Salut"
wait_for "$check" "$out/chatline_after_slot.png" bar chatline
cat "$out/check.txt"
input key Return
wait_server saymsg 2

# The shop: up to the merchant, Ctrl; the sword is for any class;
# "Acheter" buys it.
walk_to Up 30 12
press_until Control_L 400 attack
wait_for "$check" "$out/shop.png" shop
cat "$out/check.txt"
set -- $(corner shop)
shop_x=$(($1 - 3))
shop_y=$(($2 - 24))
wait_for "$check" "$out/shopclass.png" shopclass Toute
cat "$out/check.txt"
click_at "$shop_x" "$shop_y" 449 326
wait_server traderequest
click_at "$shop_x" "$shop_y" 708 12
# The keyboard back to the game window: the closed shop had it, and there
# is no window manager to hand it back on the click.
click_at "$bar_x" "$bar_y" 100 50
input focus $((bar_x + 100)) $((bar_y + 50))
wait_for "$check" "$out/bought.png" cells "sword>=1" "gold>=1"
cat "$out/check.txt"

# The house: down to its door, Ctrl opens it, walking in opens the roof.
walk_to Down 30 16
press_until Control_L 400 attack
wait_for "$check" "$out/door_open.png" cells "door<=0" "floor<=0"
cat "$out/check.txt"
walk_to Down 30 21
wait_for "$check" "$out/house.png" cells "floor>=12"
cat "$out/check.txt"

# Out again, along the road east and across the edge to the forest.
walk_to Up 30 12
wait_for "$check" "$out/outside.png" cells "roof>=10" "floor<=0"
walk_across Right "map 2 sent"
wait_for "$check" "$out/forest.png" cells "forest>=100"
cat "$out/check.txt"
walk_across Left "map 1 from the client's cache"
wait_for "$check" "$out/back.png" cells "grass>=100" "roof>=10"
cat "$out/check.txt"
if [ "$(server_logged "map 1 sent")" -ne 1 ]; then fail "the village was sent again instead of read from the cache"; fi

kill -USR1 "$server_pid"
game_ends "the server's hang-up"

# Laid out again for a second start, the folder keeps what the player and
# the client wrote; only the server's address and port change.
cfg="$out/folder/Config"
[ -f "$cfg/Account.ini" ] || fail "the client wrote no Config/Account.ini"
cp "$cfg/Client.ini" "$out/Client.ini.first"
cp "$cfg/Account.ini" "$out/Account.ini.first"
"$make_folder" "$out/folder" --port 4321 --version 2.5 >/dev/null
cmp -s "$cfg/Client.ini" "$out/Client.ini.first" || fail "a second layout changed Config/Client.ini"
cmp -s "$cfg/Account.ini" "$out/Account.ini.first" || fail "a second layout changed Config/Account.ini"
grep -q "^PORT=4321" "$cfg/IpConfig.ini" || fail "a second layout kept the old port in Config/IpConfig.ini"
grep -q "^Port=4321" "$cfg/Serveur.ini" || fail "a second layout kept the old port in Config/Serveur.ini"
echo "$name: passed"
