#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang 16) and runs each from its seed corpus.
#   bash scripts/fuzz.sh                   all targets, FUZZ_SECONDS (default 8) each
#   FUZZ_TOTAL_SECONDS=60 bash scripts/fuzz.sh   all targets, that many seconds shared out
#   bash scripts/fuzz.sh lockfile_fuzz     one target
# New inputs go to a scratch copy of the corpus; a crash, leak, hang or broken check leaves its
# input in artifacts/fuzz/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++-16 >/dev/null || ! dpkg-query -W libclang-rt-16-dev >/dev/null 2>&1; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends \
    clang-16 libclang-rt-16-dev
fi
# UndefinedBehaviorSanitizer only reports by default; a report must fail the run.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_targets -j "$(nproc)"
mkdir -p artifacts/fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
seconds=${FUZZ_SECONDS:-8}
if [ -n "${FUZZ_TOTAL_SECONDS:-}" ]; then
  seconds=$((FUZZ_TOTAL_SECONDS / ${#targets[@]}))
  ((seconds > 0)) || seconds=1
fi
failed=()
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  cp fuzz/corpus/"$target"/* "$scratch/$target/"
  echo "fuzzing $target for ${seconds}s"
  status=0
  build/fuzz/fuzz/"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=0 -artifact_prefix="artifacts/fuzz/$target-" "$scratch/$target" \
    >"$scratch/$target.log" 2>&1 || status=$?
  grep -E 'DONE|ERROR|SUMMARY' "$scratch/$target.log" || true
  if ((status != 0)); then
    tail -n 60 "$scratch/$target.log" >&2
    echo "FAIL: $target found an input that breaks it (artifacts/fuzz/$target-*)" >&2
    failed+=("$target")
  fi
done
((${#failed[@]} == 0)) || exit 1
