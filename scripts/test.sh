#!/usr/bin/env bash
# Builds everything and runs every test: the pages' suites (Vitest and the browser preview in
# Chromium) and the C++ suites (unit and functional under Xvfb). Each stage prints its time at
# the end. CORVANTIS_SANITIZERS=1 adds the C++ unit tests under AddressSanitizer+UBSan and under
# ThreadSanitizer and a short run of every fuzz target (about a minute in all).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
preset=${CORVANTIS_PRESET:-default}
jobs=$(nproc)
mkdir -p artifacts
timings=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  timings+=("$(printf '%-22s %4ds' "$name" $((SECONDS - start)))")
}
default_suite() {
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}
# Only the unit test programs are built under a sanitizer; the functional tests are not run.
unit_suite() {
  cmake --preset "$1"
  cmake --build --preset "$1" --target unit_tests -j "$jobs"
  ctest --preset "$1" -L unit -j "$jobs"
}
stage "pages (Vitest)" bash -c 'cd ui && npm test'
stage "C++ ($preset)" default_suite
stage "pages (browser)" bash -c 'cd ui && npm run test:browser'
if [ "${CORVANTIS_SANITIZERS:-0}" = 1 ]; then
  stage "C++ unit (asan)" unit_suite asan
  stage "C++ unit (tsan)" unit_suite tsan
  stage "fuzz targets" env FUZZ_TOTAL_SECONDS="${FUZZ_TOTAL_SECONDS:-60}" bash scripts/fuzz.sh
fi
printf '%s\n' "${timings[@]}"
