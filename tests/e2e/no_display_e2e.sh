#!/bin/sh
# Started with DISPLAY naming an X display no server holds (a stale variable,
# ssh without X forwarding), the client says so in one line that names the
# display and exits with a failure, rather than running unseen; and
# tools/run-client says so before it builds anything.
#
#   no_display_e2e.sh KAVRENGAME REPOSITORY OUTPUT_FOLDER
set -eu
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repository=$2
out=$3
fail() {
  echo "no_display_e2e: $*" >&2
  exit 1
}
rm -rf "$out"
mkdir -p "$out"

# A display number with no socket (on disk or abstract) and no lock: high,
# where the tests' X servers, which count up from 0, never reach.
n=$((1000 + $$ % 1000))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix; do
  n=$((n + 1))
done
echo "no_display_e2e: display :$n has no X server"

# Whatever says it must be one line naming the display, and end with a
# failure; the time limit only stops a client that would run forever.
check() { # WHAT STATUS ERROR_FILE
  [ "$2" -ne 124 ] || fail "$1 was still running after two minutes"
  [ "$2" -ne 0 ] || fail "$1 ended with success"
  cat "$3"
  [ "$(wc -l < "$3")" -eq 1 ] || fail "$1 said $(wc -l < "$3") lines, not one"
  grep -q "DISPLAY=:$n)" "$3" || fail "$1 did not name the display :$n"
}

status=0
(cd "$out" && env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=":$n" timeout 120 "$game") \
  > "$out/client.out" 2> "$out/client.err" || status=$?
check "the client" "$status" "$out/client.err"

# run-client in a copy of the repository that holds only the scripts: had it
# gone on to build, it would have made build/.
mkdir -p "$out/repository/tools"
cp "$repository/tools/run-client" "$repository/tools/deps.sh" "$out/repository/tools/"
status=0
env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=":$n" timeout 120 "$out/repository/tools/run-client" \
  > "$out/run-client.out" 2> "$out/run-client.err" || status=$?
check "run-client" "$status" "$out/run-client.err"
[ ! -e "$out/repository/build" ] || fail "run-client began to build"
echo "no_display_e2e: passed"
