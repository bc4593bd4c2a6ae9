#!/usr/bin/env bash
# Start-up benchmark: time from launch to the first painted main page, and the resident memory
# of the whole program (its own process and WebKit's processes) once idle, each against a bare
# WebKitGTK window showing the same pages. Prints both ratios (goal: at most 1.2 each).
# Usage: bench/startup_bench.sh <Corvantis binary> [runs]    (not part of the test run)
set -euo pipefail

if [ -z "${CORVANTIS_BENCH_XVFB:-}" ]; then
  CORVANTIS_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

binary=$(realpath "$1")
runs=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bare=$work/startup_bare_window
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -o "$bare" "$root/bench/startup_bare_window.cpp" $(pkg-config --cflags --libs webkit2gtk-4.1)

window_id() { xwininfo -root -tree | grep -F "\"$1\": (" | awk '{ print $1; exit }'; }

# The page has painted once the window shows more than its background colour.
painted() {
  local id
  id=$(window_id "$1")
  [ -n "$id" ] || return 1
  local colours
  colours=$(import -window "$id" png:- 2>/dev/null | convert - -format "%k" info: 2>/dev/null || echo 0)
  [ "${colours:-0}" -gt 16 ]
}

# Descendants of a process, itself included.
tree() {
  local pid=$1
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid"); do tree "$child"; done
}

memory_kib() {
  local total=0 pid value
  for pid in $(tree "$1"); do
    value=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${value:-0}))
  done
  echo "$total"
}

# One measured start: prints "<milliseconds to paint> <PSS KiB when idle>".
measure() {
  local title=$1
  shift
  local start now pid
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until painted "$title"; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended" >&2; exit 1; }
    sleep 0.05
  done
  now=$(date +%s%N)
  sleep 5
  echo "$(((now - start) / 1000000)) $(memory_kib "$pid")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
: >"$work/program" && : >"$work/bare"
for ((i = 0; i < runs; i++)); do
  measure "Corvantis Companion" "$binary" >>"$work/program"
  measure "Bare Window" "$bare" "$root/ui/dist" >>"$work/bare"
done

program_ms=$(cut -d' ' -f1 "$work/program" | median)
bare_ms=$(cut -d' ' -f1 "$work/bare" | median)
program_kib=$(cut -d' ' -f2 "$work/program" | median)
bare_kib=$(cut -d' ' -f2 "$work/bare" | median)
echo "first paint: program ${program_ms} ms, bare window ${bare_ms} ms, ratio $(awk -v a="$program_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", a / b }')"
echo "memory (PSS, idle): program ${program_kib} KiB, bare window ${bare_kib} KiB, ratio $(awk -v a="$program_kib" -v b="$bare_kib" 'BEGIN { printf "%.2f", a / b }')"
