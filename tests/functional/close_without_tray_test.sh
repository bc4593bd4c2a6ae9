# The close dialog's "Minimize to tray" where the desktop has no tray host (a session bus but
# no StatusNotifier watcher): the window is minimized, which keeps it within reach, the close
# succeeds, and the remembered choice is stored; the next close minimizes without asking.
source "$(dirname "$0")/lib.sh"

bus_pid=
at_exit 'kill "$bus_pid" 2>/dev/null'
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
preferences=$XDG_CONFIG_HOME/com.corvantis.companion/preferences.json

stored_close_is() {
  [ "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["preferences"]["closeBehavior"])' "$preferences" 2>/dev/null)" = "$1" ]
}
dialog_open="document.querySelector('dialog.close-dialog').open"

start_window_manager
start_program
wait_for_windows
# A close before the page listens for "confirm-close" asks nobody. The page subscribes once it
# has rendered; a command it sends after that reaches the shell after the subscription.
expect_page "the page has rendered and answers" "$main_page" \
  "appeared('.connection-text').then(() => new Promise((r) => setTimeout(r, 200))).then(() => window.__CORVANTIS__.invoke('get_state')).then(() => true)" \
  '{"ok":true}'

python3 "$here/close_window.py" "$main"
press "document.querySelector('dialog.close-dialog[open] .remember-switch')"
expect_page "remember my choice is on" "$main_page" \
  "until(() => document.querySelector('.remember-switch[aria-checked=true]')).then(() => true)" '{"ok":true}'
press "document.querySelector('dialog.close-dialog[open] .close-dialog-actions button.primary')"
wait_until 30 is_minimized "$main" || fail "the main window was not minimized: $(xprop -id "$main" WM_STATE)"
wait_until 30 stored_close_is tray ||
  fail "the remembered choice was not stored: $(cat "$preferences" 2>/dev/null)"
expect_page "the close succeeded: no error and the dialog closed" "$main_page" \
  "until(() => !$dialog_open).then(() => shown_texts('.close-dialog-error'))" '{"ok":[]}'
kill -0 "$app_pid" || fail "the program ended on the close"
echo "ok: minimize to tray without a tray host minimizes and remembers the choice"

# A second launch brings the window back; the next close minimizes without asking.
timeout 60 "$binary" >"$work/second.log" 2>&1 || fail "the second launch failed: $(cat "$work/second.log")"
wait_until 30 is_viewable "$main" || fail "a second launch did not bring the minimized window back"
wait_until 30 sh -c "! xprop -id $main WM_STATE | grep -q Iconic" || fail "the window stayed minimized"
python3 "$here/close_window.py" "$main"
wait_until 30 is_minimized "$main" || fail "the remembered tray close did not minimize the window"
expect_page "the remembered close asks nothing" "$main_page" "$dialog_open" '{"ok":false}'
mkdir -p "$artifacts"
import -window root "$artifacts/close-without-tray.png" || echo "note: no screenshot taken"
echo "ok: the remembered choice minimizes the next close without the dialog"
echo "close without tray test passed"
