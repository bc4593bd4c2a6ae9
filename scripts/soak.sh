#!/usr/bin/env bash
# Shows that the tests hold on a busy machine: clones the repository's committed HEAD into a
# fresh folder and runs, with a CPU load beside them (stress-ng, a worker per core), the
# functional suite FUNCTIONAL_RUNS times in a row (default 10) and then the whole test command
# (scripts/test.sh) TEST_RUNS times in a row (default 3). Stops at the first failure, keeping the
# clone for a look; prints one line per run. SOAK_LOAD=N runs N load workers (0: none); SOAK_CONFIGURE
# adds settings to the clone's configure (for example -DCMAKE_CXX_COMPILER_LAUNCHER=ccache);
# SOAK_LANES=N runs N functional suites side by side, each lane its share of the runs in a row.
#   bash scripts/soak.sh            FUNCTIONAL_RUNS=3 TEST_RUNS=0 bash scripts/soak.sh
set -euo pipefail
cd "$(dirname "$0")/.."
functional_runs=${FUNCTIONAL_RUNS:-10}
test_runs=${TEST_RUNS:-3}
# As many side by side as the test command runs.
test_jobs=$(($(nproc) * 2))
clone=$(mktemp -d "${TMPDIR:-/tmp}/corvantis-soak.XXXXXX")
git clone -q --no-hardlinks . "$clone"
echo "clone of $(git rev-parse --short HEAD) in $clone"
cd "$clone"
bash scripts/bootstrap.sh >/dev/null

load_pid=''
stop_load() { if [ -n "$load_pid" ]; then kill "$load_pid" 2>/dev/null || true; wait "$load_pid" 2>/dev/null || true; fi; }
trap stop_load EXIT
load_workers=${SOAK_LOAD:-$(nproc)}
if ((load_workers > 0)); then
  stress-ng --cpu "$load_workers" --quiet &
  load_pid=$!
fi

mkdir -p artifacts/soak
# run <name> <command...>: one run, its output kept in artifacts/soak/<name>.log.
run() {
  local name=$1 start=$SECONDS
  shift
  if "$@" >"artifacts/soak/$name.log" 2>&1; then
    printf '%-16s passed in %4ds (load average %s)\n' "$name" $((SECONDS - start)) "$(cut -d' ' -f1 /proc/loadavg)"
  else
    printf '%-16s FAILED after %ds; see %s\n' "$name" $((SECONDS - start)) "$clone/artifacts/soak/$name.log"
    grep -h '^FAIL\|Failed\|\*\*\*' "artifacts/soak/$name.log" | head -20 || true
    exit 1
  fi
}

# lane <first> <step>: the functional runs first, first + step, ... up to functional_runs.
lane() {
  local i
  for ((i = $1; i <= functional_runs; i += $2)); do
    run "functional-$i" ctest --preset default -R '^functional\.' -j "$test_jobs" --output-on-failure
  done
}
if ((functional_runs > 0)); then
  run build bash -c 'cmake --preset default ${SOAK_CONFIGURE:-} && cmake --build --preset default -j "$(nproc)"'
  # SOAK_LANES > 1 runs that many suites side by side (each in turn), for a busier machine still.
  lanes=${SOAK_LANES:-1}
  lane_pids=()
  for ((l = 1; l <= lanes; l++)); do
    lane "$l" "$lanes" &
    lane_pids+=($!)
  done
  failed=0
  for pid in "${lane_pids[@]}"; do wait "$pid" || failed=1; done
  ((failed == 0)) || exit 1
fi
for i in $(seq "$test_runs"); do
  run "test-command-$i" bash scripts/test.sh
done
echo "all runs passed; the clone is removed"
cd /
rm -rf "$clone"
