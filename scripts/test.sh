#!/usr/bin/env bash
# Builds everything and runs every test: the C++ suites (unit and functional under Xvfb) and
# the pages' suites (Vitest and the browser preview in Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
preset=${CORVANTIS_PRESET:-default}
mkdir -p artifacts
(cd ui && npm test)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
(cd ui && npm run test:browser)
