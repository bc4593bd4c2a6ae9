#!/usr/bin/env bash
# CPU use of the program over 60 s with the overlay shown and a live match running (the hit
# test ticking every 32 ms, the live-data poller every 500 ms), next to the same program idle
# for 60 s (overlay hidden, no game: 250 ms and 2 s), as a ratio. Goal: below 1 % of one core.
#
# The program must trust the fake game's certificate, so it runs from a build whose League root
# is a test root with its key beside it:
#   openssl req -x509 -newkey rsa:2048 -nodes -keyout DIR/root.key -out DIR/root.pem -days 30 \
#     -subj "/CN=Test League Root" -addext basicConstraints=critical,CA:TRUE
#   cmake -S . -B build/liveroot -DCORVANTIS_LEAGUE_ROOT_CERT=DIR/root.pem
#   cmake --build build/liveroot --target Corvantis fake_live_game
# Usage: bash bench/overlay_live_cpu.sh build/liveroot
# lib.sh starts this script again inside its namespace and X server, with the program's arguments.
if [ -z "${CORVANTIS_BENCH_BUILD:-}" ]; then
  CORVANTIS_BENCH_BUILD=$(cd "${1:?usage: overlay_live_cpu.sh <build dir with a test League root>}" && pwd)
  export CORVANTIS_BENCH_BUILD
fi
build=$CORVANTIS_BENCH_BUILD
root_pem=$(sed -n 's/^CORVANTIS_LEAGUE_ROOT_CERT:FILEPATH=//p' "$build/CMakeCache.txt")
root_key=${root_pem%.pem}.key
[ -f "$root_key" ] || { echo "no key beside $root_pem: build with a test League root" >&2; exit 1; }
# lib.sh gives the program its own X server, window manager and network namespace, so the fake
# game can take the game's own port 2999.
set -- "$build/src/app/Corvantis" "$build"
source "$(cd "$(dirname "$0")" && pwd)/../tests/functional/lib.sh"

seconds=${CORVANTIS_BENCH_SECONDS:-60}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
measure() {
  local before after
  before=$(ticks "$app_pid")
  sleep "$seconds"
  after=$(ticks "$app_pid")
  echo $((after - before))
}
hz=$(getconf CLK_TCK)

start_window_manager
start_program
wait_for_windows
sleep 5
idle=$(measure)

"$build/tests/fakes/fake_live_game" --port 2999 --root-cert "$root_pem" --root-key "$root_key" \
  --loading-ms 0 >"$work/fake.log" 2>&1 &
fake_pid=$!
trap 'kill $fake_pid 2>/dev/null; cleanup' EXIT
wait_until 30 is_viewable "$overlay" || fail "the overlay was not shown on the match start"
sleep 2
live=$(measure)

awk -v idle="$idle" -v live="$live" -v hz="$hz" -v s="$seconds" 'BEGIN {
  ip = 100 * idle / hz / s; lp = 100 * live / hz / s
  printf "idle (overlay hidden, no game): %.3f %% of one core over %d s\n", ip, s
  printf "overlay shown, live match:      %.3f %% of one core over %d s\n", lp, s
  if (idle > 0) printf "ratio live / idle: %.2f\n", live / idle; else print "ratio live / idle: idle used no measurable CPU"
  print (lp < 1 ? "goal met: below 1 % of one core" : "goal missed: 1 % of one core or more")
}'
