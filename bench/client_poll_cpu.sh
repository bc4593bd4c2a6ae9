#!/usr/bin/env bash
# CPU use of the client polling task over 60 s in champion select (after a 5 s warm-up), against
# the fake League client running as a process of its own, next to the same process idle for as long.
# Usage: bash bench/client_poll_cpu.sh <build dir> [JSON file to keep the figures in]
# (CORVANTIS_BENCH_SECONDS changes the 60 s)
set -euo pipefail
build=${1:?usage: client_poll_cpu.sh <build dir> [JSON file]}
kept=${2:-}
work=$(mktemp -d)
cleanup() {
  [ -n "${fake_pid:-}" ] && kill "$fake_pid" 2>/dev/null && wait "$fake_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/script.json" <<'JSON'
{"GET /lol-gameflow/v1/session": {"json": {"phase": "ChampSelect",
   "gameData": {"gameId": 7, "queue": {"id": 420, "gameMode": "CLASSIC", "mapId": 11}},
   "map": {"id": 11, "gameMode": "CLASSIC"}}},
 "GET /lol-champ-select/v1/session": {"json": {"gameId": 7, "localPlayerCellId": 3,
   "myTeam": [{"cellId": 1, "championId": 99}, {"cellId": 3, "championId": 103, "assignedPosition": "bottom"}],
   "actions": [[{"actorCellId": 3, "type": "pick", "championId": 103, "completed": true}]]}}}
JSON

"$build/tests/fakes/fake_league_client" --folder "$work/League" --script "$work/script.json" \
  >"$work/fake.out" &
fake_pid=$!
for _ in $(seq 50); do [ -f "$work/League/lockfile" ] && break; sleep 0.1; done
[ -f "$work/League/lockfile" ] || { echo "the fake League client did not start" >&2; exit 1; }

CORVANTIS_FAKE_LEAGUE_FOLDER="$work/League" \
  "$build/bench/client_status_bench" --benchmark_filter=PollTaskCpu \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json
python3 - "$work/bench.json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def figure(arg):
    run = next((b for name, b in runs.items() if f"polling:{arg}" in name), None)
    return "failed" if run is None or "cpu_percent_of_core" not in run else f'{run["cpu_percent_of_core"]:.3f} %'
print(f"CPU of one core: polling {figure(1)}, idle {figure(0)} (goal: polling below 0.2 %)")
PY
[ -z "$kept" ] || cp "$work/bench.json" "$kept"
