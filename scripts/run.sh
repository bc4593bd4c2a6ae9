#!/usr/bin/env bash
# Builds the program and runs it; under Xvfb (with a small window manager) when no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target Corvantis
if [ -n "${DISPLAY:-}" ]; then
  exec build/default/src/app/Corvantis
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c 'openbox & exec build/default/src/app/Corvantis'
