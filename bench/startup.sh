#!/usr/bin/env bash
# Start-up to the first painted frame and peak memory, the main window against an empty Qt window
# of the same size, both started the same way in the same X server.
#   bash bench/startup.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-21}
probe="$build/bench/startup_probe"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1

measure() {  # prints "microseconds kib" for one start
  local start end kib
  start=$(date +%s%N)
  read -r end kib < <(DISPLAY=$display "$probe" "$1" 2>/dev/null)
  echo "$(((end - start) / 1000)) $kib"
}

declare -a app_us empty_us app_kib empty_kib
for ((i = 0; i < runs; i++)); do
  read -r us kib < <(measure lobeview)
  app_us+=("$us"); app_kib+=("$kib")
  read -r us kib < <(measure empty)
  empty_us+=("$us"); empty_kib+=("$kib")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
a=$(median "${app_us[@]}"); e=$(median "${empty_us[@]}")
am=$(median "${app_kib[@]}"); em=$(median "${empty_kib[@]}")
echo "first frame (median of $runs, microseconds): lobeview $a, empty window $e, ratio $(awk "BEGIN {printf \"%.2f\", $a / $e}")"
echo "peak memory (median, KiB): lobeview $am, empty window $em, ratio $(awk "BEGIN {printf \"%.2f\", $am / $em}")"
# Each start against the empty window's started just after it: a change of the machine's load
# during the run moves both alike. Quartiles show the spread.
pairs=$(for ((i = 0; i < runs; i++)); do
  awk "BEGIN {printf \"%.4f\\n\", ${app_us[i]} / ${empty_us[i]}}"
done | sort -n)
quartile() { printf '%s\n' "$pairs" | awk -v q="$1" '{a[NR]=$1} END {i=int(q*(NR-1)+1.5); printf "%.2f", a[i]}'; }
echo "first frame, start by start: median ratio $(quartile 0.5), quartiles $(quartile 0.25)-$(quartile 0.75), on $(nproc) cores"
