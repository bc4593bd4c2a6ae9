#!/usr/bin/env bash
# Builds everything and runs every test: the pages' suites (Vitest and the browser preview in
# Chromium), the C++ suites (unit and functional under Xvfb), every C++ file compiled on its own
# (the unity build hides a missing include), the C++ unit tests under
# AddressSanitizer+UBSan and under ThreadSanitizer (CORVANTIS_SANITIZERS=0 leaves them out) and a
# short run of every fuzz target (a minute in all; CORVANTIS_FUZZ=0 leaves it out). Each stage
# prints its time as it ends: wall clock, and the processor time it used.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
preset=${CORVANTIS_PRESET:-default}
jobs=$(nproc)
# Most unit and functional tests wait on timers and peers, not on the processor.
test_jobs=$((jobs * 2))
mkdir -p artifacts
timings=()
# Sets $cpu to the processor seconds (user + system) used by finished children so far. `times`
# reports them only in this shell itself, not in a subshell, so this returns no output.
child_seconds() {
  times >artifacts/.times
  cpu=$(awk 'NR == 2 {
    for (i = 1; i <= 2; i++) { split($i, t, "m"); sum += t[1] * 60 + t[2] }
    printf "%d", sum }' artifacts/.times)
}
stage() {
  local name=$1 start=$SECONDS cpu_start
  child_seconds
  cpu_start=$cpu
  shift
  echo "== $name"
  "$@"
  child_seconds
  timings+=("$(printf '%-22s %5ds  (processor %5ds)' "$name" $((SECONDS - start)) \
    $((cpu - cpu_start)))")
  echo "== done: ${timings[-1]}"
}
default_suite() {
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$test_jobs"
}
# Only the unit test programs are built under a sanitizer; the functional tests are not run.
unit_suite() {
  cmake --preset "$1"
  cmake --build --preset "$1" --target unit_tests -j "$jobs"
  ctest --preset "$1" -L unit -j "$test_jobs"
}
total_start=$SECONDS
stage "pages (Vitest)" bash -c 'cd ui && npm test'
stage "C++ ($preset)" default_suite
stage "C++ file by file" bash scripts/compile_each_file.sh
stage "pages (browser)" bash -c 'cd ui && npm run test:browser'
if [ "${CORVANTIS_SANITIZERS:-1}" != 0 ]; then
  stage "C++ unit (asan)" unit_suite asan
  stage "C++ unit (tsan)" unit_suite tsan
fi
if [ "${CORVANTIS_FUZZ:-1}" != 0 ]; then
  stage "fuzz targets" env FUZZ_TOTAL_SECONDS="${FUZZ_TOTAL_SECONDS:-60}" bash scripts/fuzz.sh
fi
printf '%s\n' "${timings[@]}"
printf '%-22s %5ds on %d cores\n' "all" $((SECONDS - total_start)) "$jobs"
