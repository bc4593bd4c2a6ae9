#!/usr/bin/env bash
# Where a live match's processor time goes, as bench/run_all.sh plays it (the game in front,
# the overlay shown): the program sampled by perf (user time of each process and thread, the
# libraries and the busiest functions), then how often WebKit's own timeline shows each page
# doing script, style, layout, paint and garbage collection. Not part of the test run.
#
#   bash bench/live_profile.sh <build dir>   (after bench/run_all.sh made <build dir>-live)
#
# CORVANTIS_PROFILE_SECONDS (default 30): the length of each of the two recordings.
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$bench_dir/.." && pwd)
# lib.sh starts this script again in a network namespace of its own, with other arguments.
if [ -z "${CORVANTIS_PROFILE_BUILD:-}" ]; then
  CORVANTIS_PROFILE_BUILD=$(cd "${1:?usage: live_profile.sh <build dir>}" && pwd)
  export CORVANTIS_PROFILE_BUILD
fi
live=$CORVANTIS_PROFILE_BUILD-live
set -- "$live/src/app/Corvantis" "$live"
source "$root/tests/functional/lib.sh"
seconds=${CORVANTIS_PROFILE_SECONDS:-30}
root_pem=$live/test-league-root/root.pem

tree() {
  echo "$1"
  local child
  for child in $(ps -o pid= --ppid "$1"); do tree "$child"; done
}

start_window_manager
xcompmgr >"$work/xcompmgr.log" 2>&1 &
at_exit "kill $! 2>/dev/null"
start_program
wait_for_windows
python3 "$here/game_window.py" "$work/presses" >"$work/game.log" 2>&1 &
at_exit "kill $! 2>/dev/null"
wait_until 30 has_window Game || fail "no game window"
xdotool windowactivate "$(window_id Game)" 2>/dev/null || true
"$live/tests/fakes/fake_live_game" --port 2999 --root-cert "$root_pem" \
  --root-key "${root_pem%.pem}.key" --loading-ms 0 >"$work/fake.log" 2>&1 &
at_exit "kill $! 2>/dev/null"
wait_until 30 is_viewable "$overlay" || fail "the overlay was not shown on the match start"
sleep 3
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

pids=$(tree "$app_pid" | paste -sd, -)
perf record -q -e cpu-clock:u -F 999 -p "$pids" -o "$work/perf.data" -- sleep "$seconds" 2>/dev/null
# sed reads its whole input, so the report never ends on a closed pipe.
report() { perf report -q -i "$work/perf.data" --stdio "$@" 2>/dev/null | grep -v '^$'; }
samples=$(perf script -i "$work/perf.data" -F tid 2>/dev/null | wc -l)
echo "== $samples samples at 999 Hz: $(awk -v n="$samples" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * n / 999 / s }') % of a core in user time"
echo "== by process"
report --sort comm | sed -n 1,12p
echo "== by thread"
report --sort pid,comm | sed -n 1,25p
echo "== by process and library"
report --sort comm,dso | sed -n 1,30p
echo "== busiest functions"
report --sort comm,dso,sym | sed -n 1,50p

for page in "$main_page" "$overlay_page"; do
  echo "== WebKit's timeline of $page, records over $seconds s"
  python3 "$bench_dir/page_timeline.py" "127.0.0.1:$inspector_port" "$page" "$seconds" | sed -n 1,20p
done
