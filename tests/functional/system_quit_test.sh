# The system's quit (SIGTERM, SIGINT, SIGHUP) on the real program: the process ends with 0 and
# saves the preferences with the overlay's place as last put, also when it was never shown;
# the overlay's size at a scale of 1.15 is the size the window really gets when a saved
# position is checked against the screen.
source "$(dirname "$0")/lib.sh"

preferences=$XDG_CONFIG_HOME/com.corvantis.companion/preferences.json

stored() {
  local scale=$1 x=$2 y=$3
  mkdir -p "$(dirname "$preferences")"
  printf '{"preferences":{"scale":%s,"closeBehavior":"quit"},"position":[%s,%s]}' \
    "$scale" "$x" "$y" >"$preferences"
}

saved() { python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1]))[sys.argv[2]], separators=(",", ":")))' "$preferences" "$1"; }

# Starts the program, waits until its setup step ran, sends the signal and waits for the end.
run_and_signal() {
  local signal=$1
  start_program
  wait_for_windows
  expect_page "the program answers before $signal" "$main_page" \
    "window.__CORVANTIS__.invoke('get_state').then((s) => s.visible)" '{"ok":false}'
  kill -s "$signal" "$app_pid"
  wait_for_exit 30
  [ "$exit_code" -eq 0 ] || fail "$signal ended the program with $exit_code"
}

start_window_manager

run_and_signal TERM
[ -f "$preferences" ] || fail "SIGTERM saved no preferences"
[ "$(saved position)" = "[32,100]" ] || fail "the unshown overlay was saved at $(saved position)"
[ "$(saved preferences | python3 -c 'import json, sys; print(json.load(sys.stdin)["closeBehavior"])')" = "ask" ] ||
  fail "the defaults were not saved"
echo "ok: SIGTERM ends with 0 and saves the unshown overlay's place"

# 414 x 541 physical pixels at 1.15: from x 1507 the overlay would pass the 1920 px screen's
# edge by one pixel, so that place is not restored; from 1506 it fits.
stored 1.15 1507 100
run_and_signal INT
[ "$(saved position)" = "[32,100]" ] || fail "a place one pixel past the edge was restored: $(saved position)"
echo "ok: SIGINT ends with 0; the scaled size is the real one when a place is checked"

stored 1.15 1506 100
run_and_signal HUP
[ "$(saved position)" = "[1506,100]" ] || fail "a place that fits was not kept: $(saved position)"
[ "$(saved preferences | python3 -c 'import json, sys; p = json.load(sys.stdin); print(p["scale"], p["closeBehavior"])')" = "1.15 quit" ] ||
  fail "the stored preferences were not saved back: $(saved preferences)"
echo "ok: SIGHUP ends with 0 and keeps a restored place"
echo "system quit test passed"
