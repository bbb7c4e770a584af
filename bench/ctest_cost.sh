#!/usr/bin/env bash
# Old against new: what the sanitized test suite costs in two test builds
# (folders configured with the "tests" preset and built).
#
#   bench/ctest_cost.sh suite OLD NEW [ROUNDS] [CPUS] [REGEX]
#       ctest over the tests whose names match REGEX (default: all), with as
#       many jobs as CPUS (default 6,7) holds, OLD and NEW in turns (the
#       order swapped every round).
#   bench/ctest_cost.sh start OLD NEW [ROUNDS] [CPU] [BINARY]
#       one start of a test binary (BINARY relative to the build folder,
#       default tests/windows_menu/test_windows_menu) listing its cases, with
#       the leak check at exit, as every test process pays it.
#   bench/ctest_cost.sh link OLD NEW [ROUNDS] [CPUS]
#       every program and library of the build linked again (the linked
#       files removed, then the build run with as many jobs as CPUS holds,
#       default 6,7): what the linker costs a cold build.
#
# Each line: which build, wall seconds, user and system CPU seconds (of
# every process the run started), and the load average before the run:
# the figures are only as quiet as the machine.
set -euo pipefail
mode=${1:?suite, start or link}
old=$(cd "${2:?old build folder}" && pwd)
new=$(cd "${3:?new build folder}" && pwd)
rounds=${4:-3}
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {  # label folder
  local label=$1 dir=$2 load times
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  if [ "$mode" = suite ]; then
    if ! /usr/bin/time -o "$log.time" -f '%e %U %S' taskset -c "$cpus" \
           ctest --test-dir "$dir" -j"$jobs" ${regex:+-R "$regex"} >"$log.$label" 2>&1; then
      echo "$label: ctest failed, see $log.$label" >&2
    fi
    times=$(tail -1 "$log.time")
    local summary
    summary=$(grep -E 'tests passed|tests failed' "$log.$label" | tail -1)
    printf '%-4s wall %8.2f s  user %8.2f s  sys %8.2f s  load %s  (%s)\n' "$label" $times "$load" "$summary"
  elif [ "$mode" = link ]; then
    local file
    while IFS= read -r -d '' file; do
      if [ "$(head -c 4 "$file" | tail -c 3)" = ELF ]; then rm -f "$file"; fi
    done < <(find "$dir" -path '*/CMakeFiles' -prune -o -type f \( -perm -u+x -o -name '*.so*' \) -print0)
    if ! /usr/bin/time -o "$log.time" -f '%e %U %S' taskset -c "$cpus" \
           cmake --build "$dir" -j"$jobs" >"$log.$label" 2>&1; then
      echo "$label: build failed, see $log.$label" >&2
    fi
    times=$(tail -1 "$log.time")
    printf '%-4s wall %8.2f s  user %8.2f s  sys %8.2f s  load %s  (%s links)\n' "$label" $times "$load" \
      "$(grep -c 'Linking' "$log.$label")"
  else
    /usr/bin/time -o "$log.time" -f '%e %U %S' taskset -c "$cpus" "$dir/$binary" --gtest_list_tests >/dev/null
    times=$(tail -1 "$log.time")
    printf '%-4s wall %6.3f s  user %6.3f s  sys %6.3f s  load %s\n' "$label" $times "$load"
  fi
}

case "$mode" in
  suite)
    cpus=${5:-6,7}
    regex=${6:-}
    jobs=$(taskset -c "$cpus" nproc)
    log=$(mktemp -d)/ctest
    echo "ctest -j$jobs on CPUs $cpus${regex:+, tests matching $regex}; logs in $log.*"
    ;;
  link)
    cpus=${5:-6,7}
    jobs=$(taskset -c "$cpus" nproc)
    log=$(mktemp -d)/link
    echo "every program and library linked again, -j$jobs on CPUs $cpus"
    ;;
  start)
    cpus=${5:-7}
    binary=${6:-tests/windows_menu/test_windows_menu}
    log=$(mktemp -d)/start
    echo "$binary --gtest_list_tests on CPU $cpus"
    ;;
  *) echo "unknown mode $mode (suite, start or link)" >&2; exit 2 ;;
esac

for ((round = 1; round <= rounds; round++)); do
  if ((round % 2)); then
    run_one old "$old"; run_one new "$new"
  else
    run_one new "$new"; run_one old "$old"
  fi
done
