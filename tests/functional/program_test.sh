# The real program on the shell: its windows at start-up, its pages inside the shell, a second
# launch that hands over and brings the minimized main window back, and a screenshot of the
# main window kept in artifacts/ for people to look at.
source "$(dirname "$0")/lib.sh"

start_window_manager
start_program
wait_for_windows

read -r x y w h < <(geometry "$main")
[ "$x $y $w $h" = "400 175 1120 730" ] || fail "main window geometry is $x $y $w $h"
xprop -id "$main" _MOTIF_WM_HINTS | grep -q "= 0x2, 0x0, 0x0," || fail "main window has decorations"
wait_until 30 overlay_hidden || fail "the overlay is shown at start"
echo "ok: both windows at start-up"

# WebKit's memory-pressure monitor is off in the program and in its web process: its thread
# would wake every few seconds for the life of the program.
web_process=$(pgrep -P "$app_pid" -x WebKitWebProces | head -1)
[ -n "$web_process" ] || fail "no web process under the program"
tr '\0' '\n' <"/proc/$web_process/environ" | grep -qx WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1 ||
  fail "the web process runs with WebKit's memory-pressure monitor"
if grep -qx PressureMonitor /proc/"$app_pid"/task/*/comm; then
  fail "the program runs WebKit's memory-pressure monitor thread"
fi
echo "ok: no memory-pressure monitor"

expect_page "the main page reads the state through the shell" "$main_page" \
  "window.__CORVANTIS__.invoke('get_state').then((s) => [typeof s.revision, s.visible])" '{"ok":["number",false]}'
expect_page "the overlay page reads the state through the shell" "$overlay_page" \
  "window.__CORVANTIS__.invoke('get_state').then((s) => typeof s.revision)" '{"ok":"number"}'
expect_page "the overlay page may not minimize its window" "$overlay_page" \
  "window.__CORVANTIS__.invoke('plugin:window|minimize').then(() => 'minimized', (e) => e instanceof Error)" '{"ok":true}'

# Let the page settle before the picture.
sleep 2
mkdir -p "$artifacts"
import -window root "$artifacts/main-window.png" || echo "note: no screenshot taken"

xdotool windowminimize "$main"
wait_until 30 is_unmapped "$main" || fail "the main window did not minimize"
set +e
timeout 60 "$binary" --extra >"$work/second.log" 2>&1
code=$?
set -e
[ "$code" -eq 0 ] || fail "the second launch ended with $code: $(cat "$work/second.log")"
wait_until 30 is_viewable "$main" || fail "a second launch did not restore the main window"
kill -0 "$app_pid" || fail "the first instance ended"
echo "ok: a second launch restores the main window and ends with 0"
echo "program test passed"
