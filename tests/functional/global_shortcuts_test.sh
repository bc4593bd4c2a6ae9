# The global shortcuts of the real program under X11: a combination another client holds is
# reported through shortcutError while the other two work; the toggle shortcut shows and hides
# the overlay; a held key acts once; nothing acts while a new shortcut is being recorded.
source "$(dirname "$0")/lib.sh"

grab_pid=
at_exit '[ -z "$grab_pid" ] || kill "$grab_pid" 2>/dev/null'

start_window_manager
# Another program holds the edit shortcut (Ctrl+Shift+E) before the companion starts.
python3 "$here/grab_key.py" e control shift >"$work/grab.log" 2>&1 &
grab_pid=$!
wait_until 20 grep -q grabbed "$work/grab.log" || fail "the other client could not grab"

start_program
wait_for_windows
expect_page "a combination held by another client sets shortcutError" "$main_page" \
  "until(() => window.__CORVANTIS__).then((b) => b.invoke('get_state')).then((s) => s.shortcutError)" '{"ok":true}'

wait_until 30 overlay_hidden || fail "the overlay is shown at start"
xdotool key ctrl+shift+o
wait_until 20 overlay_shown || fail "the toggle shortcut did not show the overlay"
xdotool key ctrl+shift+o
wait_until 20 overlay_hidden || fail "the toggle shortcut did not hide the overlay"
echo "ok: the toggle shortcut shows and hides the overlay"

# Held down for a while: one press, whatever the keyboard's auto-repeat sends.
xdotool keydown ctrl+shift+o
sleep 2
xdotool keyup ctrl+shift+o
wait_until 20 overlay_shown || fail "a held toggle did not show the overlay"
sleep 1
overlay_shown || fail "a held toggle acted more than once"
xdotool key ctrl+shift+o
wait_until 20 overlay_hidden || fail "the overlay did not hide again"
echo "ok: a held shortcut acts once"

expect_page "recording starts" "$main_page" \
  "window.__CORVANTIS__.invoke('set_recording_shortcut', {enabled: true})" '{"ok":null}'
xdotool key ctrl+shift+o
sleep 2
wait_until 30 overlay_hidden || fail "a shortcut acted while recording"
expect_page "recording ends" "$main_page" \
  "window.__CORVANTIS__.invoke('set_recording_shortcut', {enabled: false})" '{"ok":null}'
xdotool key ctrl+shift+o
wait_until 20 overlay_shown || fail "the shortcut did not act after recording"
echo "ok: nothing acts while recording"

# The other client lets go: the next change of preferences registers the edit shortcut.
kill "$grab_pid"
wait "$grab_pid" 2>/dev/null || true
grab_pid=
expect_page "a change of preferences registers the freed combination" "$main_page" \
  "window.__CORVANTIS__.invoke('set_preferences', {patch: {opacity: 0.8}}).then(() => window.__CORVANTIS__.invoke('get_state')).then((s) => [s.shortcutError, s.preferences.opacity])" \
  '{"ok":[false,0.8]}'
echo "global shortcuts test passed"
