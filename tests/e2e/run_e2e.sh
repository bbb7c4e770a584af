#!/bin/sh
# Runs the demonstration program on the X display of this session (the test
# starts an X server of its own): the program replays its first input through
# SDL's queue, then this script clicks and types as a person would through
# the X server (XTEST), the screen is checked, and the program closes its
# window.
#
#   run_e2e.sh DEMO_PROGRAM SCREEN_CHECK X_INPUT OUTPUT_FOLDER GAME_SCREEN_CHECK
set -eu
demo=$1
check=$2
xinput=$3
out=$4
game_check=$5
rm -rf "$out"
mkdir -p "$out"

# The demo window's place on the screen and the points the person clicks
# (the button's centre, the text box's right end), as in demo_layout.h.
left=100
top=80
button_x=$((left + 96 + 50))
button_y=$((top + 84 + 14))
text_x=$((left + 96 + 190))
text_y=$((top + 48 + 12))
# The list (kListLeft, kListTop, 120 x 72): its thumb, at the top of the
# bar's track, is dragged to the window's bottom edge (the last rows); the
# wheel turns over its rows.
list_left=$((left + 16))
list_top=$((top + 120))
thumb_x=$((list_left + 120 - 2 - 8))
thumb_y=$((list_top + 2 + 16 + 4))
# The chat history beside it (kChatLeft, kChatTop, 156 x 72): the wheel
# turns over its lines.
chat_x=$((left + 148 + 60))
chat_y=$((top + 120 + 36))

"$demo" --replay --report "$out/report.txt" --stage "$out/stage" --go "$out/go" \
  --ready "$out/ready" --quit "$out/quit" &
pid=$!

# Waits for a file the program writes; fails when the program ends first.
wait_for() {
  waited=0
  while [ ! -e "$1" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || true
      echo "run_e2e: the demo program ended before writing $(basename "$1")" >&2
      exit 1
    fi
    if [ "$waited" -ge 3000 ]; then
      echo "run_e2e: the demo program did not write $(basename "$1") within 300 s" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

wait_for "$out/stage"
how=x
rc=0
"$xinput" click "$button_x" "$button_y" || rc=$?
if [ "$rc" -eq 77 ]; then
  echo "run_e2e: no XTEST on this X server: the second stage goes through SDL's queue" >&2
  how=push
elif [ "$rc" -ne 0 ]; then
  echo "run_e2e: the click on the button failed" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
else
  "$xinput" click "$text_x" "$text_y" && "$xinput" type " okx" && "$xinput" key BackSpace || {
    echo "run_e2e: typing through the X server failed" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  }
  "$xinput" drag "$thumb_x" "$thumb_y" "$thumb_x" $((list_top + 78)) &&
    "$xinput" wheel $((list_left + 50)) $((list_top + 36)) -2 &&
    "$xinput" wheel "$chat_x" "$chat_y" -2 &&
    "$xinput" click "$text_x" "$text_y" || {
    echo "run_e2e: scrolling the list through the X server failed" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  }
fi
echo "$how" > "$out/go"

if [ "$how" = x ]; then
  # The message box: both lines shown; Enter closes it; the keys typed next
  # reach the window that opened it.
  wait_for "$out/stage.box"
  tries=0
  until "$game_check" "$out/box.png" box 2 > "$out/box.txt"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 600 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "run_e2e: the message box does not show both lines: $(cat "$out/box.txt")" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.5
  done
  "$xinput" key Return || {
    echo "run_e2e: Enter on the message box failed" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  }
  # The keys typed next go to the window once the box is gone and the
  # window has the keyboard back (the box leaves the screen first).
  tries=0
  until "$game_check" "$out/boxgone.png" nobox >/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -ge 600 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "run_e2e: the message box did not close" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.5
  done
  tries=0
  while :; do
    rc=0
    "$xinput" focused "$text_x" "$text_y" || rc=$?
    [ "$rc" -eq 0 ] && break
    tries=$((tries + 1))
    if [ "$rc" -ne 3 ] || [ "$tries" -ge 3000 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "run_e2e: the window did not take the keyboard back from the message box" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  "$xinput" type zz || {
    echo "run_e2e: typing after the message box failed" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  }
  touch "$out/go.box"
fi

wait_for "$out/ready"
status=0
"$check" "$out/report.txt" "$out" || status=1
touch "$out/quit"
if ! wait "$pid"; then
  echo "run_e2e: the demo program failed" >&2
  status=1
fi
cat "$out/report.txt"
exit $status
