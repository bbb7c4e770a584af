#!/bin/sh
# Runs the demonstration program on the X display of this session (the test
# starts it under xvfb-run), waits until its windows are drawn and its input
# replayed, checks the screen, then lets the program close its window.
#
#   run_e2e.sh DEMO_PROGRAM SCREEN_CHECK OUTPUT_FOLDER
set -eu
demo=$1
check=$2
out=$3
rm -rf "$out"
mkdir -p "$out"

"$demo" --replay --report "$out/report.txt" --ready "$out/ready" --quit "$out/quit" &
pid=$!

waited=0
while [ ! -e "$out/ready" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || true
    echo "run_e2e: the demo program ended before its windows were ready" >&2
    exit 1
  fi
  if [ "$waited" -ge 600 ]; then
    echo "run_e2e: the demo program was not ready within 60 s" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done

status=0
"$check" "$out/report.txt" "$out" || status=1
touch "$out/quit"
if ! wait "$pid"; then
  echo "run_e2e: the demo program failed" >&2
  status=1
fi
[ -f "$out/report.txt" ] && cat "$out/report.txt"
exit $status
