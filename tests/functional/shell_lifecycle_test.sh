# The shell's process life, driven through the test host: a second launch hands over to the
# first and brings a minimized or hidden main window back; the loop's exit code is the
# program's; a failing setup step stops the program with its message; window-manager closes
# reach the program for the main window and are refused for the overlay.
source "$(dirname "$0")/lib.sh"

start_window_manager
start_program "$host"
wait_for_windows

second_launch() {
  set +e
  timeout 60 "$host" --some extra arguments >"$work/second.log" 2>&1
  local code=$?
  set -e
  [ "$code" -eq 0 ] || fail "the second launch ended with $code: $(cat "$work/second.log")"
}

xdotool windowminimize "$main"
wait_until 30 is_unmapped "$main" || fail "the main window did not minimize"
expect_page "the shell sees the main window minimized" "$overlay_page" \
  "window.__CORVANTIS__.invoke('host_geometry', {label: 'main'}).then((g) => g.minimized)" '{"ok":true}'
second_launch
wait_until 30 is_viewable "$main" || fail "a second launch did not restore the minimized main window"
expect_page "the restored main window is no longer minimized" "$overlay_page" \
  "window.__CORVANTIS__.invoke('host_geometry', {label: 'main'}).then((g) => g.minimized)" '{"ok":false}'
echo "ok: a second launch restores the minimized main window"

expect_page "the host hides the main window" "$overlay_page" \
  "window.__CORVANTIS__.invoke('host_hide', {label: 'main'})" '{"ok":null}'
wait_until 30 is_unmapped "$main" || fail "the main window did not hide"
second_launch
wait_until 30 is_viewable "$main" || fail "a second launch did not show the hidden main window"
[ "$(window_tree | grep -c '"Corvantis Companion": (')" -eq 1 ] || fail "a second main window appeared"
echo "ok: a second launch shows the hidden main window"

# A window-manager close of the overlay is refused: it stays, and so does the program.
expect_page "the overlay is shown" "$main_page" "window.__CORVANTIS__.invoke('host_show', {label: 'overlay'})" '{"ok":null}'
wait_until 30 overlay_shown || fail "the overlay did not appear"
python3 "$here/close_window.py" "$overlay"
sleep 1
overlay_shown || fail "the overlay closed"
kill -0 "$app_pid" || fail "the program ended on the overlay's close"
echo "ok: the overlay refuses to close"

# The main window's close goes to the program's window-event handler (the host quits).
python3 "$here/close_window.py" "$main"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "closing the main window ended the host with $exit_code"
echo "ok: the main window's close reaches the program"

# The loop's exit code is the process's.
for code in 0 3; do
  start_program "$host"
  wait_for_windows
  in_page "$main_page" "window.__CORVANTIS__.invoke('host_exit', {code: $code})" >/dev/null 2>&1 || true
  wait_for_exit 30
  [ "$exit_code" -eq "$code" ] || fail "an exit request with $code ended the program with $exit_code"
  echo "ok: exit request with code $code"
done

# A failing setup step stops the program with its message.
set +e
CORVANTIS_HOST_SETUP_FAILURE="planned failure" timeout 60 "$host" >"$work/setup.log" 2>&1
code=$?
set -e
[ "$code" -ne 0 ] && [ "$code" -ne 124 ] || fail "a failed setup ended with $code"
grep -qx "Failed to setup app: planned failure" "$work/setup.log" || fail "setup failure message: $(cat "$work/setup.log")"
echo "ok: a failing setup stops the program"
echo "shell lifecycle test passed"
