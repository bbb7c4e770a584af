#!/bin/sh
# Runs a command on an X server of its own: Xvfb picks a free display itself
# and reports which one it took (-displayfd), so test runs side by side never
# race for a display number. The server stops when the command ends.
#
#   with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]
set -eu
screen=$1
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/kavren-xvfb.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkfifo "$dir/display"
# -noreset: by default the server resets itself whenever its last client
# leaves, and drops a client arriving at that moment; a test's screen checker
# leaving as the program under test starts would cost the program its display.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
# The read ends when Xvfb writes the display number, or with nothing when it
# exits without one.
display=
read -r display < "$dir/display" || true
if [ -z "$display" ]; then
  echo "with_xvfb: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
echo "with_xvfb: the X server took display :$display" >&2
DISPLAY=:$display
export DISPLAY
status=0
"$@" || status=$?
if [ "$status" -ne 0 ] && [ -s "$dir/xvfb.log" ]; then
  echo "with_xvfb: the command failed ($status); the X server said:" >&2
  cat "$dir/xvfb.log" >&2
fi
exit $status
