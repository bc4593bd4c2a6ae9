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

# Each wake-up of a sleeping thread costs this machine 100 to 250 us: the core's threads' sleeps
# over the recording tell how often each woke.
switches() {
  local task
  for task in /proc/"$app_pid"/task/*; do
    echo "${task##*/} $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null) $(tr ' ' _ <"$task/comm" 2>/dev/null)"
  done
}
switches >"$work/switches-before"
core_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
core_before=$(core_ticks)
pids=$(tree "$app_pid" | paste -sd, -)
perf record -q -e cpu-clock:u -F 999 -p "$pids" -o "$work/perf.data" -- sleep "$seconds" 2>/dev/null
core_after=$(core_ticks)
# sed reads its whole input, so the report never ends on a closed pipe.
report() { perf report -q -i "$work/perf.data" --stdio "$@" 2>/dev/null | grep -v '^$'; }
samples=$(perf script -i "$work/perf.data" -F tid 2>/dev/null | wc -l)
echo "== $samples samples at 999 Hz: $(awk -v n="$samples" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * n / 999 / s }') % of a core in user time"
switches >"$work/switches-after"
echo "== the core process alone: $(awk -v t=$((core_after - core_before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }') % of a core, user and system time, perf's sampling included"
echo "== wake-ups a second of the core's threads (the main thread is $app_pid)"
# Threads that never woke are left out; the total is the process's.
join "$work/switches-before" "$work/switches-after" |
  awk -v s="$seconds" '{ n = ($4 - $2) / s; t += n; if (n >= 0.05) printf "%8s %7.1f  %s\n", $1, n, $3 }
    END { printf "%8s %7.1f\n", "all", t }' | sort -k2 -rn
echo "== by part (share of the samples)"
for pid in ${pids//,/ }; do echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"; done >"$work/processes"
perf script -i "$work/perf.data" -F comm,pid,tid 2>/dev/null | awk -v core="$app_pid" '
  NR == FNR { name[$1] = $2; next }
  {
    split($NF, ids, "/"); pid = ids[1]; tid = ids[2]; thread = $1
    if (pid == core) part = (tid == pid ? "core: main thread (GTK, X, event delivery)" : "core: runtime threads (hit test, pollers, HTTPS)")
    else if (name[pid] !~ /WebKitWebProces/) part = "other WebKit processes (" name[pid] ")"
    else if (tid == pid) part = "web process: main thread (script, style, layout, paint)"
    else if (thread ~ /^JITWorker/) part = "web process: JIT compiler threads"
    else if (thread ~ /^(llvmpipe|SkiaGPUWorker|eadedCompositor|CanvasRenderer)/) part = "web process: compositing (Skia, compositor, llvmpipe)"
    else part = "web process: other threads (" thread ")"
    n[part]++; total++
  }
  END { for (part in n) printf "%6.1f %%  %s\n", 100 * n[part] / total, part }' "$work/processes" - | sort -rn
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
