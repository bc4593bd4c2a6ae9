#!/usr/bin/env bash
# Builds everything and runs every test: the pages' suites (Vitest and the browser preview in
# Chromium), the C++ suites (unit and functional under Xvfb), the C++ unit tests under
# AddressSanitizer+UBSan and under ThreadSanitizer (CORVANTIS_SANITIZERS=0 leaves them out) and a
# short run of every fuzz target (a minute in all; CORVANTIS_FUZZ=0 leaves it out). Each stage
# prints its time as it ends: wall clock, and the processor time it used. The sanitizer and fuzz
# builds start as soon as the default build is done and compile beside its tests at idle
# priority, on the processor time those tests leave while they wait on timers and peers.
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
sanitizers=${CORVANTIS_SANITIZERS:-1}
fuzz=${CORVANTIS_FUZZ:-1}
# The later stages build again, which finds these builds done or, if one failed here, shows why.
later_builds() {
  local preset
  if [ "$sanitizers" != 0 ]; then
    for preset in asan tsan; do
      cmake --preset "$preset" && cmake --build --preset "$preset" --target unit_tests -j "$jobs"
    done
  fi
  # scripts/fuzz.sh installs clang when it is missing; until then it is left to that stage.
  if [ "$fuzz" != 0 ] && command -v clang++-16 >/dev/null; then
    cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_targets -j "$jobs"
  fi
}
later_builds_pid=''
start_later_builds() {
  local idle=(chrt --idle 0) go_path=artifacts/.later-builds-go
  "${idle[@]}" true 2>/dev/null || idle=(nice -n 19)
  # The builds wait on this pipe before they end, so that their processor time is counted when
  # they are waited for, not in whichever stage runs when they end.
  rm -f "$go_path" && mkfifo "$go_path" && exec {later_builds_go}<>"$go_path" && rm "$go_path"
  # A process group of their own (not a session: that would give them a scheduling group of
  # their own too), so that a failed run stops them all.
  set -m
  "${idle[@]}" bash -c "$(declare -f later_builds)
    jobs=$jobs sanitizers=$sanitizers fuzz=$fuzz later_builds </dev/null
    times >artifacts/.later-builds-times; echo \$SECONDS >>artifacts/.later-builds-times
    read -r _" <&"$later_builds_go" >artifacts/later-builds.log 2>&1 &
  later_builds_pid=$!
  set +m
}
wait_for_later_builds() {
  [ -n "$later_builds_pid" ] || return 0
  local waited=$SECONDS
  echo >&"$later_builds_go"
  wait "$later_builds_pid" || true
  later_builds_pid=''
  exec {later_builds_go}>&-
  timings+=("$(awk -v waited=$((SECONDS - waited)) 'NR == 2 {
    for (i = 1; i <= 2; i++) { split($i, t, "m"); sum += t[1] * 60 + t[2] } }
    NR == 3 { printf "%-22s %5ds  (processor %5ds; %ds after the tests)", "builds beside tests",
      $1, sum, waited }' artifacts/.later-builds-times 2>/dev/null)")
  echo "== done: ${timings[-1]}"
}
stop_later_builds() { [ -z "$later_builds_pid" ] || kill -- -"$later_builds_pid" 2>/dev/null || true; }
trap stop_later_builds EXIT
default_suite() {
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  start_later_builds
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
stage "pages (browser)" bash -c 'cd ui && npm run test:browser'
echo "== builds beside the tests (log: artifacts/later-builds.log)"
wait_for_later_builds
if [ "$sanitizers" != 0 ]; then
  stage "C++ unit (asan)" unit_suite asan
  stage "C++ unit (tsan)" unit_suite tsan
fi
if [ "$fuzz" != 0 ]; then
  stage "fuzz targets" env FUZZ_TOTAL_SECONDS="${FUZZ_TOTAL_SECONDS:-60}" bash scripts/fuzz.sh
fi
printf '%s\n' "${timings[@]}"
printf '%-22s %5ds on %d cores\n' "all" $((SECONDS - total_start)) "$jobs"
