#!/usr/bin/env bash
# Compiles every C++ file of the repository on its own, so that a file which leans on an include
# that only the unity build's batching gives it fails here, not on the next person's file-by-file
# build. Only the front end runs (-fsyntax-only): a missing declaration is found at a fraction of
# a full compile's cost. Usage: compile_each_file.sh [build folder] (default build/files).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/files}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTIS_WERROR=ON \
  -DCMAKE_UNITY_BUILD=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
python3 tools/compile_each_file.py "$build/compile_commands.json" "$(pwd)" "$(nproc)"
