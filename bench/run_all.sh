#!/usr/bin/env bash
# Every benchmark in one run, side by side, each figure printed next to its baseline and goal,
# with the state of the machine. Not part of the test run.
#
#   bash bench/run_all.sh <build dir>
#
# The program is measured as shipped (the main window unaccelerated, the overlay accelerated) and
# with the acceleration policy of both forced to "always" (bench/acceleration_always_shim.cpp,
# preloaded). The live-match figure needs a program that trusts the fake game's certificate: the
# script makes "<build dir>-live", a build whose League root is a test root made for it, when it
# is missing.
# CORVANTIS_BENCH_RUNS (default 3): starts of each program; CORVANTIS_BENCH_SECONDS (default 60):
# seconds of each CPU figure (the idle figures are split over the starts).
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$bench_dir/.." && pwd)

if [ -z "${CORVANTIS_BENCH_BUILD:-}" ]; then
  CORVANTIS_BENCH_BUILD=$(cd "${1:?usage: run_all.sh <build dir>}" && pwd)
  export CORVANTIS_BENCH_BUILD
  live=$CORVANTIS_BENCH_BUILD-live
  # Built as the presets build (Ninja, one batch per target), never by another generator.
  grep -qs '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$live/CMakeCache.txt" || rm -rf "$live"
  if [ ! -f "$live/CMakeCache.txt" ]; then
    echo "making $live (a build that trusts a test League root) for the live-match figure"
    mkdir -p "$live/test-league-root"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$live/test-league-root/root.key" \
      -out "$live/test-league-root/root.pem" -days 3650 -subj "/CN=Test League Root" \
      -addext basicConstraints=critical,CA:TRUE 2>/dev/null
    (cd "$root" && cmake --preset default -B "$live" \
      -DCORVANTIS_LEAGUE_ROOT_CERT="$live/test-league-root/root.pem" >/dev/null)
  fi
  # Never a stale program: the live figure must measure the same sources as the others.
  cmake --build "$live" -j "$(nproc)" --target Corvantis fake_live_game >/dev/null
  # The CPU figure of the client polling task needs no display and runs its own fake client.
  echo "client polling task, $((2 * ${CORVANTIS_BENCH_SECONDS:-60})) s..."
  poll_json=$CORVANTIS_BENCH_BUILD/bench/client_poll_cpu.json
  rm -f "$poll_json"
  bash "$bench_dir/client_poll_cpu.sh" "$CORVANTIS_BENCH_BUILD" "$poll_json" >/dev/null 2>&1 || true
fi
build=$CORVANTIS_BENCH_BUILD
live=$build-live
# lib.sh starts this script again in a network namespace of its own (the program's single-instance
# socket and the game's port 2999 stay private) under Xvfb.
set -- "$build/src/app/Corvantis" "$build"
source "$root/tests/functional/lib.sh"
# The inspector's server would be measured with the program.
unset WEBKIT_INSPECTOR_HTTP_SERVER

runs=${CORVANTIS_BENCH_RUNS:-3}
seconds=${CORVANTIS_BENCH_SECONDS:-60}
figures=$work/figures
: >"$figures"
# One line of the table: label|measured|baseline label|baseline|unit|goal kind|goal.
figure() { (IFS='|' && echo "$*") >>"$figures"; }

bare=$work/bare_two_windows
bare_live=$work/bare_live
shim=$work/acceleration_always.so
webkit_flags=$(pkg-config --cflags --libs webkit2gtk-4.1)
# shellcheck disable=SC2086
g++ -std=c++20 -O2 -o "$bare" "$bench_dir/bare_two_windows.cpp" $webkit_flags
# shellcheck disable=SC2086
g++ -std=c++20 -O2 -o "$bare_live" "$bench_dir/bare_live.cpp" $webkit_flags
# shellcheck disable=SC2086
g++ -std=c++20 -O2 -shared -fPIC -o "$shim" "$bench_dir/acceleration_always_shim.cpp" $webkit_flags -ldl

machine_state() {
  local compositor=none
  [ -n "${compositor_pid:-}" ] && compositor=xcompmgr
  echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)," \
    "memory $(awk '/^MemTotal/ { t = $2 } /^MemAvailable/ { a = $2 } END { printf "%.1f GiB, %.1f GiB available", t / 1048576, a / 1048576 }' /proc/meminfo)"
  echo "load average (1, 5, 15 min) at the $1: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "display: Xvfb 1920x1080x24 ($DISPLAY), window manager openbox, compositor $compositor;" \
    "WebKitGTK $(pkg-config --modversion webkit2gtk-4.1)"
}

start_window_manager
compositor_pid=
if command -v xcompmgr >/dev/null; then
  xcompmgr >"$work/xcompmgr.log" 2>&1 &
  compositor_pid=$!
fi
machine_state start

# Descendants of a process, itself included.
tree() {
  echo "$1"
  local child
  for child in $(ps -o pid= --ppid "$1"); do tree "$child"; done
}
# Sum over the whole program of a field of smaps_rollup (KiB).
smaps_kib() {
  local total=0 pid
  for pid in $(tree "$1"); do
    total=$((total + $(awk -v f="$2" '$1 ~ f { s += $2 } END { print s + 0 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# CPU ticks of the core process alone (its threads, without WebKit's processes).
core_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# CPU ticks of the whole program, reaped children included.
ticks() {
  local total=0 pid
  for pid in $(tree "$1"); do
    total=$((total + $(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
hz=$(getconf CLK_TCK)

# The page has painted once the window shows more than its background colour.
painted() {
  local id colours
  id=$(window_id "$1")
  [ -n "$id" ] || return 1
  colours=$(import -window "$id" png:- 2>/dev/null | convert - -format "%k" info: 2>/dev/null || echo 0)
  [ "${colours:-0}" -gt 16 ]
}

# One start of a program: appends "<ms to first paint> <PSS KiB> <private KiB> <CPU ticks>" to a
# file, the memory 5 s after the paint, the CPU over the next cpu_seconds.
cpu_seconds=$(((seconds + runs - 1) / runs))
measure() {
  local out=$1 title=$2 start now pid memory private before after
  shift 2
  start=$(date +%s%N)
  "$@" >>"$work/app.log" 2>&1 &
  pid=$!
  until painted "$title"; do
    kill -0 "$pid" 2>/dev/null || fail "$title ended at start"
    sleep 0.05
  done
  now=$(date +%s%N)
  sleep 5
  memory=$(smaps_kib "$pid" '^Pss:')
  private=$(smaps_kib "$pid" '^Private_(Clean|Dirty):')
  before=$(ticks "$pid")
  sleep "$cpu_seconds"
  after=$(ticks "$pid")
  echo "$(((now - start) / 1000000)) $memory $private $((after - before))" >>"$out"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column_median() { cut -d' ' -f"$2" "$1" | median; }
column_sum() { cut -d' ' -f"$2" "$1" | awk '{ s += $1 } END { print s }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
percent() { awk -v t="$1" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.3f", 100 * t / hz / s }'; }

echo "starting each program $runs times, in turn (start, memory, idle CPU)..."
: >"$work/shipped" && : >"$work/always" && : >"$work/bare"
for ((i = 0; i < runs; i++)); do
  measure "$work/shipped" "Corvantis Companion" "$binary"
  measure "$work/bare" "Bare Window" "$bare" "$root/ui/dist"
  measure "$work/always" "Corvantis Companion" env LD_PRELOAD="$shim" "$binary"
done

bare_ms=$(column_median "$work/bare" 1)
bare_pss=$(column_median "$work/bare" 2)
bare_private=$(column_median "$work/bare" 3)
bare_cpu=$(percent "$(column_sum "$work/bare" 4)" $((cpu_seconds * runs)))
for policy in shipped always; do
  figure "start to first painted main page (acceleration $policy)" "$(column_median "$work/$policy" 1)" \
    "bare two-window program" "$bare_ms" ms ratio_at_most 1.0
  figure "PSS once idle, whole program (acceleration $policy)" "$(mib "$(column_median "$work/$policy" 2)")" \
    "bare two-window program" "$(mib "$bare_pss")" MiB ratio_at_most 0.65
  figure "private memory once idle (acceleration $policy)" "$(mib "$(column_median "$work/$policy" 3)")" \
    "bare two-window program" "$(mib "$bare_private")" MiB none 0
  figure "idle CPU after 5 s, overlay hidden, no client (acceleration $policy)" \
    "$(percent "$(column_sum "$work/$policy" 4)" $((cpu_seconds * runs)))" \
    "bare two-window program idle" "$bare_cpu" "% of a core" below 0.1
done

# What the figures can never go below on this machine: the hit test's tick on its own, 32 ms
# with a pointer query while the overlay is shown, 250 ms while it is hidden.
floor_shown=
if [ -x "$build/bench/hit_tick_floor" ]; then
  read -r floor_shown floor_tick < <("$build/bench/hit_tick_floor" "$seconds")
  read -r floor_hidden floor_hidden_tick < <("$build/bench/hit_tick_floor" "$seconds" hidden)
fi

# The live match as it is played: the game (a stand-in) fullscreen and focused in front of the
# main window, the overlay above it. The program idle, then the fake game's data started; the
# overlay shows by itself. The screenshot must show the game through the overlay's transparent
# part.
root_pem=$live/test-league-root/root.pem
backdrop_colour="#3366cc"  # game_window.py's
start_game() {
  python3 "$root/tests/functional/game_window.py" "$work/game-presses" >>"$work/game.log" 2>&1 &
  game_pid=$!
  wait_until 30 has_window Game || fail "no game window: $(cat "$work/game.log")"
  local game
  game=$(window_id Game)
  xdotool windowactivate "$game" 2>/dev/null || true
  wait_until 30 sh -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $((game)) ]" ||
    fail "the game did not take the focus"
}
live_match() {
  local policy=$1 idle_before idle_after live_before live_after fake_pid game_pid
  local core_idle_before core_idle_after core_live_before core_live_after
  shift
  "$@" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for_windows
  start_game
  sleep 5
  idle_before=$(ticks "$app_pid") core_idle_before=$(core_ticks "$app_pid")
  sleep "$seconds"
  idle_after=$(ticks "$app_pid") core_idle_after=$(core_ticks "$app_pid")
  "$live/tests/fakes/fake_live_game" --port 2999 --root-cert "$root_pem" \
    --root-key "${root_pem%.pem}.key" --loading-ms 0 >"$work/fake.log" 2>&1 &
  fake_pid=$!
  wait_until 30 is_viewable "$overlay" || fail "the overlay was not shown on the match start"
  sleep 2
  # The tick's floor beside the core process, at the same moment: the cost of a wake-up
  # follows the machine's load.
  local floor_pid='' floor_beside=''
  if [ -n "$floor_shown" ]; then
    "$build/bench/hit_tick_floor" "$seconds" >"$work/floor-beside" &
    floor_pid=$!
  fi
  live_before=$(ticks "$app_pid") core_live_before=$(core_ticks "$app_pid")
  sleep "$seconds"
  live_after=$(ticks "$app_pid") core_live_after=$(core_ticks "$app_pid")
  if [ -n "$floor_pid" ]; then
    wait "$floor_pid" && read -r floor_beside _ <"$work/floor-beside"
  fi
  live_memory=$(smaps_kib "$app_pid" '^Pss:')
  mkdir -p "$artifacts/bench"
  import -window root "$artifacts/bench/overlay-acceleration-$policy.png"
  figure "CPU, overlay shown in a live match (acceleration $policy)" \
    "$(percent $((live_after - live_before)) "$seconds")" "the same program idle" \
    "$(percent $((idle_after - idle_before)) "$seconds")" "% of a core" below 1
  [ "$policy" = shipped ] && figure "CPU, live match, whole program (acceleration shipped)" \
    "$(percent $((live_after - live_before)) "$seconds")" "the bare live program" \
    "${bare_live_cpu:-failed}" "% of a core" ratio_at_most 1.5
  figure "CPU of the core process alone, overlay shown in a live match (acceleration $policy)" \
    "$(percent $((core_live_after - core_live_before)) "$seconds")" "the same process idle" \
    "$(percent $((core_idle_after - core_idle_before)) "$seconds")" "% of a core" below 1
  [ "$policy" = shipped ] && [ -n "$floor_shown" ] &&
    figure "CPU of the core process alone, live match (acceleration shipped)" \
      "$(percent $((core_live_after - core_live_before)) "$seconds")" \
      "the hit test's 32 ms tick alone, beside it" "${floor_beside:-failed}" "% of a core" ratio_at_most 2
  figure "PSS in a live match, overlay shown, whole program (acceleration $policy)" \
    "$(mib "$live_memory")" "bare two-window program" "$(mib "$bare_pss")" MiB none 0
  figure "overlay transparent over a coloured window (acceleration $policy)" \
    "$(transparent_share "$artifacts/bench/overlay-acceleration-$policy.png")" \
    "its whole area" 100 "% shows the window below" transparent 0
  kill "$fake_pid" "$game_pid" "$app_pid" 2>/dev/null || true
  wait "$fake_pid" "$game_pid" "$app_pid" 2>/dev/null || true
  app_pid=
}

# The bare live program in the same match: the game in front, both pages updated.
bare_live_match() {
  local pid game_pid before after
  "$bare_live" >>"$work/app.log" 2>&1 &
  pid=$!
  wait_until 30 painted "Bare Live Overlay" || fail "the bare live program painted no overlay"
  start_game
  sleep 5
  before=$(ticks "$pid")
  sleep "$seconds"
  after=$(ticks "$pid")
  bare_live_cpu=$(percent $((after - before)) "$seconds")
  kill "$pid" "$game_pid" 2>/dev/null || true
  wait "$pid" "$game_pid" 2>/dev/null || true
}

# Share of the overlay's area (in %) that shows the backdrop's colour in a screenshot.
transparent_share() {
  read -r ox oy ow oh < <(geometry "$overlay")
  convert "$1" -crop "${ow}x${oh}+${ox}+${oy}" +repage -fuzz 4% -fill black +opaque "$backdrop_colour" \
    -fill white -opaque "$backdrop_colour" -colorspace gray -format "%[fx:round(100*mean)]" info:
}

if [ -x "$live/src/app/Corvantis" ] && [ -f "${root_pem%.pem}.key" ]; then
  echo "live match, $seconds s idle then $seconds s with the overlay shown, each policy, and the bare live program..."
  bare_live_match
  live_match shipped "$live/src/app/Corvantis"
  live_match always env LD_PRELOAD="$shim" "$live/src/app/Corvantis"
else
  echo "no $live with a test League root: no live-match figure"
fi
if [ -n "$floor_shown" ]; then
  figure "the hit test's 32 ms tick alone, a process of its own (${floor_tick} us a tick)" \
    "$floor_shown" "goal of the core process in a live match" 1 "% of a core" none 0
  figure "the hit test's 250 ms hidden tick alone, a process of its own (${floor_hidden_tick} us a tick)" \
    "$floor_hidden" "goal of the whole program idle" 0.1 "% of a core" none 0
fi

# The benchmarks of the core's own work, each against the plain work it wraps.
echo "core benchmarks..."
for bench in json_bench reference_bench snapshot_bench; do
  "$build/bench/$bench" --benchmark_repetitions=5 --benchmark_out="$work/$bench.json" \
    --benchmark_out_format=json >/dev/null 2>&1 || echo "$bench failed" >&2
done

machine_state end
python3 - "$figures" "$work" "$build/bench/client_poll_cpu.json" <<'PY'
import json, os, sys

figures_file, work, poll_file = sys.argv[1:4]
rows = [line.rstrip("\n").split("|") for line in open(figures_file) if line.strip()]

def medians(name):
    path = os.path.join(work, name + ".json")
    if not os.path.exists(path):
        return {}
    found = {}
    for run in json.load(open(path))["benchmarks"]:
        if run.get("aggregate_name") == "median" and not run.get("error_occurred"):
            found[run["run_name"].split("/")[0]] = run  # less "/repeats:5", "/real_time"
    return found

def core_ratio(label, runs, measured, baseline, clock, goal):
    if measured in runs and baseline in runs:
        rows.append([label, f'{runs[measured][clock]:.1f}', baseline,
                     f'{runs[baseline][clock]:.1f}', runs[measured]["time_unit"], "ratio_at_most", goal])

json_runs, reference_runs = medians("json_bench"), medians("reference_bench")
snapshot_runs = medians("snapshot_bench")
core_ratio("strict record read (CPU)", json_runs, "strict_record_read", "nlohmann_parse", "cpu_time", "1.5")
core_ratio("cached reference (CPU)", reference_runs, "cached_reference", "raw_file_read", "cpu_time", "1.5")
core_ratio("cached reference (CPU)", reference_runs, "cached_reference", "raw_read_and_parse", "cpu_time", "1.5")
core_ratio("reference refresh answered 304 (real)", reference_runs, "refresh_reference_304",
           "raw_request_304", "real_time", "1.5")
if "BM_WriteFullSnapshot" in snapshot_runs and "write_snapshot_like" in json_runs:
    ns = lambda run: run["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[run["time_unit"]]
    rows.append(["full snapshot written (CPU)", f'{ns(snapshot_runs["BM_WriteFullSnapshot"]):.0f}',
                 "bare writer, similar snapshot", f'{ns(json_runs["write_snapshot_like"]):.0f}', "ns",
                 "below", "5000"])
if os.path.exists(poll_file):
    runs = {b["name"]: b for b in json.load(open(poll_file))["benchmarks"]}
    cpu = lambda arg: next((b["cpu_percent_of_core"] for n, b in runs.items()
                            if f"polling:{arg}" in n and "cpu_percent_of_core" in b), None)
    if cpu(1) is not None and cpu(0) is not None:
        rows.append(["client polling in champion select", f"{cpu(1):.3f}", "the same process idle",
                     f"{cpu(0):.3f}", "% of a core", "below", "0.2"])
else:
    rows.append(["client polling in champion select", "failed", "", "", "", "none", "0"])

def verdict(value, base, kind, goal):
    try:
        value, base, goal = float(value), float(base), float(goal)
    except ValueError:
        return "", "failed"
    ratio = f"{value / base:.2f}" if base > 0 else "-"
    if kind == "ratio_at_most":
        return ratio, f"ratio <= {goal:g}: " + ("met" if base > 0 and value / base <= goal else "MISSED")
    if kind == "below":
        return ratio, f"< {goal:g}: " + ("met" if value < goal else "MISSED")
    if kind == "transparent":
        # The card covers part of the overlay; the rest must show the window below.
        return ratio, "shows through: " + ("yes" if value > 20 else "NO")
    return ratio, ""

print()
print(f'{"figure":<66} {"measured":>16}  {"baseline":<44} {"ratio":>6}  goal')
for label, value, base_label, base, unit, kind, goal in rows:
    ratio, judged = verdict(value, base, kind, goal)
    print(f"{label:<66} {value + ' ' + unit:>16}  {(base_label + ' ' + base + ' ' + unit):<44} {ratio:>6}  {judged}")
PY
echo "screenshots of the overlay: $artifacts/bench/"
