# What the KavrenGame end-to-end scripts share, sourced by them after they
# set `name` (their own name, for messages) and `out` (their output folder):
# the demonstration server on a port of its own choosing, a demonstration
# program folder pointing at it with the client started from it, both
# stopped when the script exits, and the client's own end checked.
#
# Every wait here ends as soon as what it waits for happens; the limits are
# only there to end a test that will never pass, and are long enough for a
# machine loaded several times over its cores.

# fail MESSAGE...: ends the test with the message and both logs.
fail() {
  echo "$name: $*" >&2
  cat "$out/server.log" "$out/client.log" >&2 2>/dev/null || true
  exit 1
}

# start_game KAVRENGAME MAKE_DEMO_FOLDER DEMO_SERVER PLAYERS: an empty $out,
# the server there (it shows PLAYERS players online; its log is
# $out/server.log), the folder $out/folder and KavrenGame running in it
# (its output in $out/client.log). Sets server_pid and game_pid. The folder
# holds the test fixture's pictures unless the script set folder_kind to
# "demo" (the demonstration's own art); server_args are given to the server.
# With first_start set to "yes" the folder has no Config/Account.ini, as
# before the client's first start there; KavrenGame is started through
# launcher (a program and its arguments) when the script set one.
start_game() {
  rm -rf "$out"
  mkdir -p "$out"

  # The server lives as long as this script (--parent), however slow the
  # machine: it stops by itself only once the script has gone.
  # shellcheck disable=SC2086
  "$3" --port 0 --port-file "$out/port" --players "$4" --version 2.5 --parent $$ ${server_args:-} \
    > "$out/server.log" 2>&1 &
  server_pid=$!
  game_pid=
  trap stop_game EXIT

  while [ ! -s "$out/port" ]; do
    kill -0 "$server_pid" 2>/dev/null || fail "the server did not start"
    sleep 0.1
  done

  fixture=--fixture
  [ "${folder_kind:-fixture}" = demo ] && fixture=
  # shellcheck disable=SC2086
  "$2" "$out/folder" --port "$(cat "$out/port")" --version 2.5 $fixture >/dev/null
  if [ "${first_start:-}" = yes ]; then rm "$out/folder/Config/Account.ini"; fi
  cp "$1" "$out/folder/KavrenGame"
  # shellcheck disable=SC2086
  (cd "$out/folder" && exec ${launcher:-} ./KavrenGame) > "$out/client.log" 2>&1 &
  game_pid=$!
}

stop_game() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
}

# game_ends WHY: KavrenGame must end by itself within 5 minutes (WHY says
# what should have ended it), with status 0, its shutdown having run (Fin=0).
game_ends() {
  waited=0
  while kill -0 "$game_pid" 2>/dev/null; do
    [ "$waited" -ge 3000 ] && fail "$1 did not end the client"
    sleep 0.1
    waited=$((waited + 1))
  done
  game_rc=0
  wait "$game_pid" || game_rc=$?
  game_pid=
  [ "$game_rc" -eq 0 ] || fail "KavrenGame ended with status $game_rc"
  grep -q "^Fin=0" "$out/folder/Config/Updater.ini" || fail "the shutdown did not run"
}

# wait_for CHECK-ARGS...: runs the screen check until it finds what it looks
# for (for 5 minutes, checks half a second apart); its last output is in
# $out/check.txt. Fails at once when KavrenGame ends or the check says the
# screen is wrong (status 2).
wait_for() {
  tries=0
  while [ "$tries" -lt 600 ]; do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      game_rc=0
      wait "$game_pid" || game_rc=$?
      game_pid=
      fail "KavrenGame ended early, with status $game_rc"
    fi
    rc=0
    "$@" > "$out/check.txt" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] && return 0
    [ "$rc" -eq 2 ] && fail "$(cat "$out/check.txt")"
    sleep 0.5
    tries=$((tries + 1))
  done
  fail "waited in vain: $(cat "$out/check.txt")"
}

# chooser_corner: "X Y", the chooser's top-left corner on the screen as the
# start-up screen check last printed it into $out/check.txt.
chooser_corner() {
  sed -n 's/.*chooser at (\([0-9-]*\), \([0-9-]*\)).*/\1 \2/p' "$out/check.txt"
}

# What the scripts that play through the X server share.
# corner NAME: "X Y", the corner printed by the last check of NAME.
corner() { sed -n "s/.*$1 at \([0-9-]*\) \([0-9-]*\).*/\1 \2/p" "$out/check.txt"; }
# input ARGS...: x_input ($xinput) with ARGS; without XTEST the test cannot
# play and ends as passed.
input() {
  rc=0
  "$xinput" "$@" || rc=$?
  if [ "$rc" -eq 77 ]; then
    echo "$name: no XTEST on this X server: the test cannot play" >&2
    exit 0
  fi
  [ "$rc" -eq 0 ] || fail "x_input $* failed"
}
# click_at X Y DX DY: a click at (X + DX, Y + DY).
click_at() { input click $(( $1 + $3 )) $(( $2 + $4 )); }
# server_logged TEXT: how many lines of the server's log end with TEXT;
# server_saw NAME: how many packets NAME it received.
server_logged() { grep -c "$1\$" "$out/server.log" || true; }
server_saw() { server_logged "received $1"; }
# wait_logged TEXT [N]: waits up to 5 minutes for the N-th (1st) such log
# line; wait_server NAME [N]: the same for a packet received.
wait_logged() {
  waited=0
  while [ "$(server_logged "$1")" -lt "${2:-1}" ]; do
    [ "$waited" -ge 3000 ] && fail "the server never logged: $1"
    sleep 0.1
    waited=$((waited + 1))
  done
}
wait_server() { wait_logged "received $1" "${2:-1}"; }
# press_until KEY MS NAME: holds KEY for MS, again until the server has
# received one more packet NAME. The client looks at held keys once a
# frame, so on a busy machine a press can begin and end between two frames.
# Each press gets 5 s to reach the server before the next; callers use it
# where a second press is harmless.
press_until() {
  tries=0
  before=$(server_saw "$3")
  while [ "$(server_saw "$3")" -le "$before" ]; do
    [ "$tries" -ge 60 ] && fail "$1 never made the client send $3"
    input hold "$1" "$2"
    waited=0
    while [ "$(server_saw "$3")" -le "$before" ] && [ "$waited" -lt 50 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    tries=$((tries + 1))
  done
}
# click_ok_until_taken X Y SHOWS_CHOOSER...: clicks the chooser's OK (its
# corner at X Y) until the chooser has taken a click. The chooser shows the
# server's answer a moment before it has probed every server, and until
# then OK takes no click: a click made then is lost. A click taken unloads
# the chooser, so another is made only while the chooser still shows (the
# command SHOWS_CHOOSER... says so) at least 5 s after the last. A click on
# the chooser's window that it no longer reads (it was unloading) is
# dropped with the window.
click_ok_until_taken() {
  ok_x=$(($1 + 151))
  ok_y=$(($2 + 105))
  shift 2
  clicks=0
  while :; do
    [ "$clicks" -ge 60 ] && fail "the chooser never took a click on OK"
    input click "$ok_x" "$ok_y"
    clicks=$((clicks + 1))
    polls=0
    while "$@"; do
      kill -0 "$game_pid" 2>/dev/null || fail "KavrenGame ended at the chooser"
      [ "$polls" -ge 10 ] && break
      sleep 0.5
      polls=$((polls + 1))
    done
    "$@" || break
  done
  echo "$name: the chooser took click $clicks on OK"
}
# chooser_shows X Y: whether the game's screen check ($check) still finds
# the chooser with its corner at X Y; stops the test when the screen cannot
# be read. For click_ok_until_taken.
chooser_shows() {
  rc=0
  "$check" "$out/chooser_again.png" chooser > "$out/chooser.txt" 2>&1 || rc=$?
  [ "$rc" -eq 2 ] && fail "$(cat "$out/chooser.txt")"
  grep -q "chooser at $1 $2\$" "$out/chooser.txt"
}
# wait_focus X Y: waits up to 5 minutes until the keyboard goes to the window
# at (X, Y). A box that closes leaves the screen before the window it spoke
# for takes the keyboard back: keys typed in between would be lost.
wait_focus() {
  waited=0
  while :; do
    rc=0
    "$xinput" focused "$1" "$2" || rc=$?
    [ "$rc" -eq 0 ] && return 0
    if [ "$rc" -eq 77 ]; then
      echo "$name: no XTEST on this X server: the test cannot play" >&2
      exit 0
    fi
    [ "$rc" -eq 3 ] || fail "x_input focused $1 $2 failed"
    [ "$waited" -ge 3000 ] && fail "the keyboard never went to the window at $1 $2"
    sleep 0.1
    waited=$((waited + 1))
  done
}
# log_in_as_demo: waits for the title window's login panel, logs in with the
# demonstration account (demo / demo) and waits until the server has it.
# With remember_password set to "yes", "Save Password" is ticked first.
log_in_as_demo() {
  wait_for "$check" "$out/login.png" login
  set -- $(corner login)
  click_at "$1" "$2" 190 62
  input type demo
  click_at "$1" "$2" 190 96
  input type demo
  if [ "${remember_password:-}" = yes ]; then click_at "$1" "$2" 118 124; fi
  click_at "$1" "$2" 150 160
  wait_server logination
}
# enter_game: from the chooser into the game, as the demonstration's account
# (demo / demo) with its first character (the server's --character); sets
# bar_x and bar_y, the corner of the game window's bottom bar on the screen.
enter_game() {
  wait_for "$check" "$out/chooser.png" chooser
  set -- $(corner chooser)
  click_ok_until_taken "$1" "$2" chooser_shows "$1" "$2"
  log_in_as_demo
  wait_for "$check" "$out/characters.png" characters
  set -- $(corner characters)
  click_at "$1" "$2" 60 38
  click_at "$1" "$2" 60 134
  wait_for "$check" "$out/bar.png" bar
  set -- $(corner bar)
  bar_x=$1
  bar_y=$2
}
# What the server recorded (its --record FILE, $out/record.txt): one packet
# a line. recorded: how many so far; recorded_after N: those after the
# first N; wait_recorded N PATTERN: waits up to 5 minutes until one after
# the first N matches PATTERN (grep -E).
recorded() { wc -l < "$out/record.txt"; }
recorded_after() { tail -n +"$(($1 + 1))" "$out/record.txt"; }
wait_recorded() {
  waited=0
  until recorded_after "$1" | grep -qE "$2"; do
    [ "$waited" -ge 3000 ] && fail "the server never received a packet like $2"
    kill -0 "$game_pid" 2>/dev/null || fail "KavrenGame ended early"
    sleep 0.1
    waited=$((waited + 1))
  done
}
# settled SHOT X Y W H: screenshots into SHOT until two in a row, a second
# apart, show the same pixels in the rectangle at (X, Y), W x H.
settled() {
  wait_for "$check" "$1" bar
  tries=0
  while :; do
    cp "$1" "$1.before.png"
    sleep 1
    rc=0
    "$check" "$1" region "$2" "$3" "$4" "$5" same "$1.before.png" > "$out/check.txt" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] && return 0
    [ "$rc" -eq 2 ] && fail "$(cat "$out/check.txt")"
    kill -0 "$game_pid" 2>/dev/null || fail "KavrenGame ended early"
    tries=$((tries + 1))
    [ "$tries" -ge 300 ] && fail "the screen never settled at $2 $3 ($4 x $5)"
  done
}
