# A preferences file the program refuses at start (a hand edit: a lower-case shortcut key, a
# value out of range) is kept byte for byte beside the file before the first write over it, the
# quit's save; the next start reads the saved file as usual.
source "$(dirname "$0")/lib.sh"

folder=$XDG_CONFIG_HOME/com.corvantis.companion
mkdir -p "$folder"
original='{"preferences":{"opacity":0.8,"scale":1.1,"hotkeys":{"toggle":"Ctrl+Shift+o"},"closeBehavior":"quit"},
  "position":[40,120]}'
printf '%s' "$original" >"$folder/preferences.json"

settings_error() {
  page_value "$main_page" "window.__CORVANTIS__.invoke('get_state').then((s) => s.settingsError)"
}

start_window_manager
start_program
wait_for_windows
[ "$(settings_error)" = "True" ] || fail "the hand-edited file was not refused at start"
kill -s TERM "$app_pid"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the quit ended with $exit_code"

[ -f "$folder/preferences.refused.json" ] || fail "the refused file was not kept: $(ls "$folder")"
[ "$(cat "$folder/preferences.refused.json")" = "$original" ] ||
  fail "the kept file differs from the user's: $(cat "$folder/preferences.refused.json")"
python3 -c 'import json, sys; p = json.load(open(sys.argv[1]))["preferences"]; sys.exit(0 if p["closeBehavior"] == "ask" else 1)' \
  "$folder/preferences.json" || fail "the quit did not save the defaults: $(cat "$folder/preferences.json")"
echo "ok: the refused file is kept unchanged before the quit writes over it"

start_program
wait_for_windows
[ "$(settings_error)" = "False" ] || fail "the saved file was refused at the next start"
kill -s TERM "$app_pid"
wait_for_exit 30
[ "$(cat "$folder/preferences.refused.json")" = "$original" ] || fail "the next quit changed the kept file"
echo "ok: the next start reads the saved file and keeps the refused one as it was"
echo "refused preferences test passed"
