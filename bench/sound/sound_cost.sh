#!/bin/sh
# The cost of hostile sound files to the client's sound calls, each file in
# a process of its own: bench/sound/sound_cost.sh [build folder]
# (default build/bench: cmake --preset bench && cmake --build --preset bench
# --target bench_sound_cost). Prints the load average beside the figures.
# MIDI titles need a General MIDI sound font: SDL_SOUNDFONTS names one.
set -e
export SDL_SOUNDFONTS=${SDL_SOUNDFONTS:-/usr/share/sounds/sf2/default-GM.sf2}
bin=${1:-build/bench}/bench/sound/bench_sound_cost
[ -x "$bin" ] || { echo "no $bin: build the bench_sound_cost target first" >&2; exit 1; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin" effect hours.ogg ogg 36000
"$bin" effect hours.mp3 mp3 3600
"$bin" effect hours.wma wma 3600
"$bin" effect hour.wav wav 3600
"$bin" effect minutes.wav wav 900
"$bin" effect bound.ogg ogg 1500
"$bin" music hours.wma wma 3600
"$bin" music hours.ogg ogg 36000
"$bin" music hours.mp3 mp3 3600
"$bin" music flood.mid flood 0 60
"$bin" music chords.mid chords 0 60
"$bin" music frame.mp3 mp3 0 60
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
