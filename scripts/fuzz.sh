#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang 16) and runs each from its seed corpus.
#   bash scripts/fuzz.sh              all targets, FUZZ_SECONDS (default 8) each
#   bash scripts/fuzz.sh lockfile_fuzz one target
# New inputs go to a scratch copy of the corpus; a crash leaves its input in artifacts/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-8}
if ! command -v clang++-16 >/dev/null || ! dpkg-query -W libclang-rt-16-dev >/dev/null 2>&1; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends \
    clang-16 libclang-rt-16-dev
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_targets -j "$(nproc)"
mkdir -p artifacts/fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
targets=("$@")
if ((${#targets[@]} == 0)); then
  for binary in build/fuzz/fuzz/*_fuzz; do targets+=("$(basename "$binary")"); done
fi
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  cp fuzz/corpus/"$target"/* "$scratch/$target/"
  echo "fuzzing $target for ${seconds}s"
  build/fuzz/fuzz/"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=0 -artifact_prefix="artifacts/fuzz/$target-" "$scratch/$target" 2>&1 \
    | grep -E 'DONE|ERROR|SUMMARY' || true
  if compgen -G "artifacts/fuzz/$target-*" >/dev/null; then
    echo "FAIL: $target found an input that breaks it (artifacts/fuzz/)" >&2
    exit 1
  fi
done
