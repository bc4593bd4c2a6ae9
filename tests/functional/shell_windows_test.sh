# The shell's windows, pages and bridge, driven through the test host: both windows with their
# configured geometry and properties, window requests from the main thread and from a worker,
# the page policy, and the bridge's answers, refusals and grants.
source "$(dirname "$0")/lib.sh"

start_window_manager
start_program "$host"
wait_for_windows
expect_page "the main page runs inside the shell" "$main_page" "window.__CORVANTIS__.window.label" '{"ok":"main"}'
expect_page "the overlay page knows its window" "$overlay_page" "window.__CORVANTIS__.window.label" '{"ok":"overlay"}'

# Main: visible, centred on the 1920 x 1080 screen, 1120 x 730, no frame, at least 860 x 640.
read -r x y w h < <(geometry "$main")
[ "$w $h" = "1120 730" ] || fail "main window size is $w x $h"
[ "$x $y" = "400 175" ] || fail "main window is at $x,$y, not centred"
xprop -id "$main" _MOTIF_WM_HINTS | grep -q "= 0x2, 0x0, 0x0," || fail "main window has decorations"
xprop -id "$main" WM_NORMAL_HINTS | grep -q "minimum size: 860 by 640" || fail "main window minimum size"
xprop -id "$main" WM_HINTS | grep -q "accepts input or input focus: True" || fail "main window refuses focus"
# GTK's own parts of the main window (context menus, dialogs) take its dark theme.
xprop -id "$main" _GTK_THEME_VARIANT | grep -q '"dark"' ||
  fail "main window's theme variant: $(xprop -id "$main" _GTK_THEME_VARIANT)"
echo "ok: main window geometry and properties"

wait_until 30 overlay_hidden || fail "the overlay is shown at start"
expect_page "window queries answer the main window's place" "$main_page" \
  "window.__CORVANTIS__.invoke('host_geometry', {label: 'main'}).then((g) => [g.outer, g.size, g.minimized, g.monitor])" \
  '{"ok":[[400,175],[1120,730],false,[0,0,1920,1080]]}'

# A request from a runtime worker is carried to the main thread.
expect_page "a worker's show request is accepted" "$main_page" \
  "window.__CORVANTIS__.invoke('host_show_from_worker', {label: 'overlay'})" '{"ok":"worker"}'
wait_until 30 overlay_shown || fail "the overlay did not appear"
read -r x y w h < <(geometry "$overlay")
[ "$x $y $w $h" = "32 100 360 410" ] || fail "overlay geometry is $x $y $w $h"
state=$(xprop -id "$overlay" _NET_WM_STATE)
grep -q _NET_WM_STATE_ABOVE <<<"$state" || fail "overlay is not above: $state"
grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" || fail "overlay is on the taskbar: $state"
xprop -id "$overlay" _MOTIF_WM_HINTS | grep -q "= 0x2, 0x0, 0x0," || fail "overlay has decorations"
xprop -id "$overlay" WM_HINTS | grep -q "accepts input or input focus: False" || fail "overlay takes focus"
hints=$(xprop -id "$overlay" WM_NORMAL_HINTS)
grep -q "minimum size: 360 by 410" <<<"$hints" && grep -q "maximum size: 360 by 410" <<<"$hints" ||
  fail "overlay can be resized: $hints"
xwininfo -id "$overlay" | grep -q "Depth: 32" || fail "overlay has no alpha channel"
echo "ok: overlay geometry and properties"

expect_page "moving and resizing the overlay is seen by the queries at once" "$main_page" \
  "window.__CORVANTIS__.invoke('host_move', {label: 'overlay', x: 500, y: 300}).then(() => window.__CORVANTIS__.invoke('host_resize', {label: 'overlay', width: 360, height: 470})).then(() => window.__CORVANTIS__.invoke('host_geometry', {label: 'overlay'})).then((g) => [g.outer, g.size])" \
  '{"ok":[[500,300],[360,470]]}'
wait_until 30 sh -c "xwininfo -id $overlay | grep -q 'Height: 470'" || fail "the overlay was not resized"
read -r x y w h < <(geometry "$overlay")
[ "$x $y $w $h" = "500 300 360 470" ] || fail "overlay geometry after the move is $x $y $w $h"
echo "ok: overlay moved and resized"

# Click-through: the host's setup made the overlay's input shape empty; it can be restored.
input_shape() { python3 "$here/input_shape.py" "$1"; }
[ "$(input_shape "$overlay")" = "0: " ] || fail "the overlay takes input: $(input_shape "$overlay")"
expect_page "click-through can be turned off" "$main_page" \
  "window.__CORVANTIS__.invoke('host_click_through', {label: 'overlay', ignore: false})" '{"ok":null}'
wait_until 10 sh -c "python3 '$here/input_shape.py' $overlay | grep -q '^1: 0,0,360,'" ||
  fail "the overlay's input shape was not restored: $(input_shape "$overlay")"
expect_page "click-through can be turned on again" "$main_page" \
  "window.__CORVANTIS__.invoke('host_click_through', {label: 'overlay', ignore: true})" '{"ok":null}'
wait_until 10 sh -c "[ \"\$(python3 '$here/input_shape.py' $overlay)\" = '0: ' ]" || fail "click-through did not return"
echo "ok: click-through"

expect_page "the overlay can be made focusable" "$main_page" \
  "window.__CORVANTIS__.invoke('host_focusable', {label: 'overlay', focusable: true})" '{"ok":null}'
wait_until 10 sh -c "xprop -id $overlay WM_HINTS | grep -q 'accepts input or input focus: True'" ||
  fail "the overlay still refuses focus"
expect_page "and unfocusable again" "$main_page" \
  "window.__CORVANTIS__.invoke('host_focusable', {label: 'overlay', focusable: false})" '{"ok":null}'
wait_until 10 sh -c "xprop -id $overlay WM_HINTS | grep -q 'accepts input or input focus: False'" ||
  fail "the overlay still takes focus"
echo "ok: overlay focusable on request"

# The bridge: values, program sentences as strings, the shell's refusals as Errors.
expect_page "an unknown command rejects with an Error" "$main_page" \
  "window.__CORVANTIS__.invoke('get_statee')" \
  '{"error":{"name":"Error","message":"Command get_statee not found"}}'
expect_page "a program sentence rejects as a string" "$main_page" \
  "window.__CORVANTIS__.invoke('host_show', {label: 'nowhere'})" '{"error":"No window labelled \"nowhere\""}'
expect_page "the overlay may not close its window" "$overlay_page" \
  "window.__CORVANTIS__.invoke('plugin:window|close').then(() => 'closed', (e) => e instanceof Error)" '{"ok":true}'
expect_page "the overlay may not minimize its window" "$overlay_page" \
  "window.__CORVANTIS__.invoke('plugin:window|minimize').then(() => 'minimized', (e) => e instanceof Error)" '{"ok":true}'
expect_page "the overlay may not ask about focus" "$overlay_page" \
  "window.__CORVANTIS__.invoke('plugin:window|is_focused').then(() => 'answered', (e) => e instanceof Error)" '{"ok":true}'
expect_page "the main window may ask whether it is maximized" "$main_page" \
  "window.__CORVANTIS__.invoke('plugin:window|is_maximized')" '{"ok":false}'
expect_page "a shell command outside the list is refused" "$main_page" \
  "window.__CORVANTIS__.invoke('plugin:window|set_size', {}).then(() => 'done', (e) => e instanceof Error)" '{"ok":true}'
expect_page "a message with a wrong key is refused" "$main_page" \
  "window.webkit.messageHandlers.corvantis.postMessage(JSON.stringify({command: 'host_exit', arguments: {code: 9}, key: 'x'})).then(JSON.parse).then((r) => r.kind)" \
  '{"ok":"refusal"}'
expect_page "a message that is not JSON is refused" "$main_page" \
  "window.webkit.messageHandlers.corvantis.postMessage('{').then(JSON.parse).then((r) => r.kind)" '{"ok":"refusal"}'
expect_page "a message that is not a text is refused" "$main_page" \
  "window.webkit.messageHandlers.corvantis.postMessage({command: 'host_exit'}).then(JSON.parse).then((r) => r.kind)" '{"ok":"refusal"}'
expect_page "an oversized message is refused" "$main_page" \
  "window.__CORVANTIS__.invoke('host_geometry', {label: 'main', pad: 'x'.repeat(2 * 1024 * 1024)}).then(() => 'answered', (e) => e instanceof Error)" \
  '{"ok":true}'
kill -0 "$app_pid" || fail "the program ended on bad messages"

# Events reach only the windows that listen, with the payload as data.
expect_page "an event to the overlay reaches its listener" "$overlay_page" \
  "new Promise((resolve) => { window.__CORVANTIS__.listen('overlay-hover', (p) => resolve(p)).then(() => window.__CORVANTIS__.invoke('host_emit', {label: 'overlay', event: 'overlay-hover', payload: {text: '\"); alert(1); (\"'}})); })" \
  '{"ok":{"text":"\"); alert(1); (\""}}'
expect_page "an event to every window reaches the main page" "$main_page" \
  "new Promise((resolve) => { window.__CORVANTIS__.listen('companion-state', (p) => resolve(p)).then(() => window.__CORVANTIS__.invoke('host_emit', {event: 'companion-state', payload: {revision: 7}})); })" \
  '{"ok":{"revision":7}}'
expect_page "after unlisten no handler runs" "$main_page" \
  "new Promise((resolve) => { let seen = 0; window.__CORVANTIS__.listen('update-progress', () => { seen += 1; }).then((id) => window.__CORVANTIS__.unlisten(id)).then(() => window.__CORVANTIS__.invoke('host_emit', {label: 'main', event: 'update-progress', payload: 5})).then(() => setTimeout(() => resolve(seen), 300)); })" \
  '{"ok":0}'
expect_page "a resize is reported to the listening page" "$overlay_page" \
  "new Promise((resolve) => { window.__CORVANTIS__.listen('window-resized', (s) => resolve(s)).then(() => window.__CORVANTIS__.invoke('host_resize', {label: 'overlay', width: 360, height: 500})); })" \
  '{"ok":{"width":360,"height":500}}'

expect_page "the main window has the focus" "$main_page" \
  "window.__CORVANTIS__.invoke('plugin:window|is_focused')" '{"ok":true}'
expect_page "losing the focus is reported to the listening page" "$main_page" \
  "new Promise((resolve) => { window.__CORVANTIS__.listen('window-focus', (f) => resolve(f)).then(() => window.__CORVANTIS__.invoke('plugin:window|minimize')); })" \
  '{"ok":false}'
wait_until 30 is_unmapped "$main" || fail "the page's minimize did not minimize the window"
xdotool windowactivate "$main" 2>/dev/null || true
wait_until 30 is_viewable "$main" || fail "the main window did not come back"

# A window nobody can see is sent only the latest state, the moment it shows again: while it
# is minimized, and while a focused fullscreen game covers it.
in_page "$main_page" "(() => { window.__revisions = []; return window.__CORVANTIS__.listen('companion-state', (p) => window.__revisions.push(p.revision)); })()" >/dev/null
emit_states() {
  local revision
  for revision in "$@"; do
    in_page "$overlay_page" "window.__CORVANTIS__.invoke('host_emit', {event: 'companion-state', payload: {revision: $revision}})" >/dev/null
  done
}
received() { in_page "$main_page" "window.__revisions" --expect "{\"ok\":$1}" >/dev/null; }
emit_states 1
wait_until 10 received '[1]' || fail "the main page in sight got $(page_value "$main_page" window.__revisions)"
xdotool windowminimize "$main"
wait_until 30 is_unmapped "$main" || fail "the main window was not minimized"
emit_states 2 3 4
sleep 1
received '[1]' || fail "the minimized main page got $(page_value "$main_page" window.__revisions)"
xdotool windowactivate "$main" 2>/dev/null || true
wait_until 30 is_viewable "$main" || fail "the main window did not come back"
wait_until 10 received '[1,4]' ||
  fail "the main page shown again got $(page_value "$main_page" window.__revisions), not the latest alone"
echo "ok: a minimized main page gets the latest state alone once shown"

python3 "$here/game_window.py" "$work/game-presses" >"$work/game.log" 2>&1 &
game_pid=$!
at_exit 'kill "$game_pid" 2>/dev/null; wait "$game_pid" 2>/dev/null'
wait_until 30 has_window Game || fail "no game window: $(cat "$work/game.log")"
game=$(window_id Game)
game_covers() {
  [ "$(geometry "$game")" = "0 0 1920 1080" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$((game))" ]
}
xdotool windowactivate "$game" 2>/dev/null || true
wait_until 30 game_covers || fail "the game is not fullscreen and focused: $(geometry "$game")"
emit_states 5 6
sleep 1
received '[1,4]' || fail "the main page under the game got $(page_value "$main_page" window.__revisions)"
expect_page "the overlay still gets every state while the game is in front" "$overlay_page" \
  "new Promise((resolve) => { window.__CORVANTIS__.listen('companion-state', (p) => resolve(p.revision)).then(() => window.__CORVANTIS__.invoke('host_emit', {event: 'companion-state', payload: {revision: 7}})); })" \
  '{"ok":7}'
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
wait_until 10 received '[1,4,7]' ||
  fail "the main page uncovered got $(page_value "$main_page" window.__revisions), not the latest alone"
echo "ok: the main page under a fullscreen game gets the latest state alone once uncovered"

# The pages come from the program with their types and the completed policy.
expect_page "the style sheet is served as CSS and applies" "$main_page" \
  "(async () => { const link = document.querySelector('link[rel=stylesheet]'); const r = await fetch(link.href); return [r.headers.get('content-type'), link.sheet.cssRules.length > 0]; })()" \
  '{"ok":["text/css",true]}'
expect_page "the page carries the policy with a fresh nonce" "$main_page" \
  "(async () => { const a = (await fetch(location.href)).headers.get('content-security-policy'); const b = (await fetch(location.href)).headers.get('content-security-policy'); const nonce = (p) => /script-src [^;]*'nonce-([^']+)'/.exec(p)[1]; return [a.startsWith(\"default-src 'self'; script-src 'self' 'nonce-\"), /style-src 'self' 'unsafe-inline' 'nonce-/.test(a), /frame-src 'none'/.test(a), nonce(a) !== nonce(b)]; })()" \
  '{"ok":[true,true,true,true]}'

# The policy: no fetch to another origin, no inline script, no navigation away.
expect_page "fetch to another origin is blocked" "$main_page" \
  "fetch('http://127.0.0.1:$inspector_port/', {mode: 'no-cors'}).then(() => 'fetched', () => 'blocked')" '{"ok":"blocked"}'
expect_page "inline script does not run" "$main_page" \
  "new Promise((resolve) => { window.__inline = 'no'; const s = document.createElement('script'); s.textContent = 'window.__inline = \"yes\"'; document.head.appendChild(s); setTimeout(() => resolve(window.__inline), 300); })" \
  '{"ok":"no"}'
in_page "$main_page" "(() => { setTimeout(() => { location.href = 'http://127.0.0.1:$inspector_port/'; }, 0); return 1; })()" >/dev/null
sleep 1
expect_page "navigation away is refused" "$main_page" "location.href" "{\"ok\":\"$main_page\"}"
expect_page "new windows are refused" "$main_page" "window.open('corvantis://app/index.html') === null" '{"ok":true}'
echo "shell windows test passed"
