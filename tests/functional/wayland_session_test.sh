# The real program on a Wayland session: mutter by default, or the compositor the third argument
# names (weston or kwin).
# Without Xwayland's DISPLAY it ends at once and says why. With an X client standing in for the
# game under Wine: the program and its web processes are X11 clients of the session's Xwayland,
# none of them a Wayland client; its shortcuts register there and act while the game has the
# focus. The overlay appears at its place, lets a click outside the card reach the game and
# takes one on its lock button, and stays above the game once the game is clicked. A
# screenshot is kept. In and out of edit mode, it comes back to its place and stays above the
# game.
compositor=${3:-mutter}
source "$(dirname "$0")/lib.sh"

game_pid=
probe_pid=
at_exit 'for p in $game_pid $probe_pid; do kill "$p" 2>/dev/null; done'

start_wayland_session "$compositor"
python3 "$here/click_recorder.py" "Game" 0 0 1920 1080 >"$work/game.log" 2>&1 &
game_pid=$!
wait_until 60 grep -q '^window ' "$work/game.log" || fail "the game's window did not open: $(cat "$work/game.log")"
game=$(awk '/^window / { print $2 }' "$work/game.log")
wait_until 30 is_viewable "$game" || fail "the game's window is not shown"

code=0
env -u DISPLAY timeout 60 "$binary" >"$work/no-display.log" 2>&1 || code=$?
[ "$code" = 1 ] && grep -q "^Could not start Corvantis Companion: No X11 display: DISPLAY is not set" "$work/no-display.log" ||
  fail "without DISPLAY the program ended with $code: $(cat "$work/no-display.log")"
echo "ok: without an X11 display the program ends and says why"

start_program
wait_for_windows
echo "ok: the program's windows are on Xwayland's display ($DISPLAY)"
# A connection of the test's own shows that the list is a real one. It counts once the compositor
# has answered a wl_display.sync on it: a busy compositor may not have accepted it before.
python3 -c 'import socket, struct, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(struct.pack("=III", 1, 12 << 16, 2))
if not s.recv(4096):
    sys.exit("the compositor closed the connection")
print("connected", flush=True)
time.sleep(600)' "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" >"$work/probe.log" 2>&1 &
probe_pid=$!
wait_until 20 grep -q connected "$work/probe.log" || fail "no connection to the compositor: $(cat "$work/probe.log")"
clients=$(wayland_clients)
kill "$probe_pid"
probe_pid=
grep -qx python3 <<<"$clients" || fail "the session's Wayland clients could not be listed: $clients"
[ -z "$(grep -E 'Corvantis|WebKit' <<<"$clients")" ] ||
  fail "processes of the program are Wayland clients: $(tr '\n' ' ' <<<"$clients")"
echo "ok: neither the program nor its web processes are Wayland clients"

expect_page "the shortcuts register" "$main_page" \
  "until(() => window.__CORVANTIS__).then((b) => b.invoke('get_state')).then((s) => s.shortcutError)" '{"ok":false}'

# The lock button stands where the card's lock button would: page (260, 8), 24 x 24, in red.
expect_page "the overlay page has a lock button and records presses" "$overlay_page" "
  (() => {
    const lock = document.createElement('button');
    lock.id = 'test-lock';
    lock.style.cssText = 'position:fixed;left:260px;top:8px;width:24px;height:24px;z-index:99999;border:0;background:#ff0000';
    document.body.appendChild(lock);
    window.__presses = [];
    document.addEventListener('mousedown', (e) => window.__presses.push(e.target.id || e.target.tagName));
    return true;
  })()" '{"ok":true}'

presses() { grep -c '^press ' "$work/game.log" || true; }
game_pressed_at() { grep -qx "press $1 $2" "$work/game.log"; }
# A click on the game where no window of the program is; the game then has the focus.
click_game() {
  local before
  before=$(presses)
  on_host xdotool mousemove 1800 1000
  sleep 0.3
  on_host xdotool click 1
  wait_until 20 sh -c "[ \$(grep -c '^press ' '$work/game.log') -gt $before ]" ||
    fail "the game did not get the click: $(cat "$work/game.log")"
}

click_game
wait_until 30 overlay_hidden || fail "the overlay is shown at start"
on_host xdotool key ctrl+shift+o
wait_until 20 overlay_shown || fail "the toggle shortcut did not show the overlay"
echo "ok: the toggle shortcut shows the overlay while the game has the focus"

read -r ox oy ow oh < <(geometry "$overlay")
[ "$ox $oy $ow $oh" = "32 100 360 470" ] || fail "the overlay appeared at $ox $oy $ow $oh"
echo "ok: the overlay appears at its placed position and size"

# The page reports the card's own regions, so the red button goes over the card's lock button.
read -r lx ly lw lh < <(page_value "$overlay_page" "until(() => document.querySelector('.overlay-lock')).then((e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height].map(Math.round).join(' '); })")
expect_page "the red button covers the card's lock button" "$overlay_page" "
  (() => { const s = document.getElementById('test-lock').style;
    s.left = '${lx}px'; s.top = '${ly}px'; s.width = '${lw}px'; s.height = '${lh}px'; return true; })()" '{"ok":true}'

wait_until 30 sh -c "python3 '$here/input_shape.py' $overlay | grep -q '^0:'" ||
  fail "the overlay is not click-through: $(python3 "$here/input_shape.py" "$overlay")"
on_host xdotool mousemove $((ox + 330)) $((oy + 440))
sleep 0.5
on_host xdotool click 1
wait_until 20 game_pressed_at $((ox + 330)) $((oy + 440)) ||
  fail "a click outside the card did not reach the game: $(cat "$work/game.log")"
echo "ok: a click outside the card reaches the game"

# On the lock button, before and after the game is clicked: the overlay takes the click there,
# and it is its red that is on the screen.
lock_x=$((ox + lx + lw / 2)) lock_y=$((oy + ly + lh / 2))
# What the web process drew reaches the screen through the compositor, later on a busy machine.
lock_on_screen() { [ "$(host_pixel $lock_x $lock_y)" = "#FF0000" ]; }
for round in 1 2; do
  [ "$round" = 1 ] || click_game
  on_host xdotool mousemove $lock_x $lock_y
  wait_until 30 sh -c "python3 '$here/input_shape.py' $overlay | grep -qv '^0:'" ||
    fail "round $round: the overlay stayed click-through over the lock button"
  on_host xdotool click 1
  expect_page "round $round: a click on the lock button reaches the overlay" "$overlay_page" \
    "until(() => window.__presses.length >= $round).then(() => window.__presses.length)" "{\"ok\":$round}"
  on_host xdotool mousemove $((ox + 330)) $((oy + 440))
  wait_until 10 lock_on_screen || {
    on_host import -window root "$artifacts/wayland-session-$compositor-failed.png" || true
    seen="there: $(host_pixel $lock_x $lock_y); the X server stacks $(python3 "$here/stacked_above.py" "$overlay" "$game" || true)"
    seen+="; the overlay is $(overlay_shown && echo shown || echo not shown)"
    xdotool windowraise "$overlay" || true
    sleep 2
    seen+="; after one more raise the screen shows $(host_pixel $lock_x $lock_y)"
    fail "round $round: the lock button is not on the screen ($seen; artifacts/wayland-session-$compositor-failed.png)"
  }
done
echo "ok: the overlay stays above the game once the game is clicked"

mkdir -p "$artifacts"
on_host import -window root "$artifacts/wayland-session-$compositor.png" || echo "note: no screenshot taken"

# In and out of edit mode by its shortcut: the compositor places the managed window as it likes
# (weston moves it up), and afterwards the overlay is back at its place.
editing_is() { [ "$(page_value "$main_page" "window.__CORVANTIS__.invoke('get_state').then((s) => s.editing)")" = "$1" ]; }
at_place() { [ "$(geometry "$overlay")" = "$1" ]; }
# Twice, and each time the overlay is shown again and stays above the game once the game is
# clicked: weston's X window manager keeps a window it lets go of in its frame.
for round in 1 2; do
  click_game
  on_host xdotool key ctrl+shift+e
  wait_until 20 editing_is True || fail "round $round: the edit shortcut did not enter edit mode"
  wait_until 20 sh -c "xwininfo -id $overlay | grep -q 'Height: 650'" || fail "round $round: in edit mode the overlay is $(geometry "$overlay")"
  echo "in edit mode the overlay is at $(geometry "$overlay")"
  on_host xdotool key ctrl+shift+e
  wait_until 20 editing_is False ||
    fail "round $round: the edit shortcut did not leave edit mode (active: $(xdotool getactivewindow 2>&1), X focus: $(xdotool getwindowfocus 2>&1), the overlay $((overlay)) is $(map_state "$overlay"), the game $((game)))"
  wait_until 20 at_place "32 100 360 470" || fail "round $round: after edit mode the overlay is at $(geometry "$overlay"), not 32 100 360 470"
  echo "ok: round $round: after edit mode the overlay is back at its place"
  click_game
  wait_until 20 is_viewable "$overlay" ||
    fail "round $round: after edit mode and a click on the game the overlay is $(map_state "$overlay"), in $(xwininfo -children -id "$overlay" | grep -i parent)"
  wait_until 10 lock_on_screen || {
    on_host import -window root "$artifacts/wayland-session-$compositor-failed.png" || true
    fail "round $round: after edit mode and a click on the game the lock button is not on the screen (there: $(host_pixel $lock_x $lock_y); the X server stacks $(python3 "$here/stacked_above.py" "$overlay" "$game" || true))"
  }
  echo "ok: round $round: after edit mode the overlay stays above the game once the game is clicked"
done
on_host xdotool key ctrl+shift+o
wait_until 20 overlay_hidden || fail "the toggle shortcut did not hide the overlay"
echo "ok: the toggle shortcut hides the overlay"

# Over a focused fullscreen game, shown and hidden by the shortcut a few times: the lock button's
# red is on the screen each time it is shown, and the game's colour each time it is hidden. A
# compositor may draw a window mapped while the fullscreen game is active below it. weston draws
# a focused fullscreen window above every unmanaged one, so there it is not tried.
if [ "$compositor" != weston ]; then
  kill "$game_pid"
  wait "$game_pid" 2>/dev/null || true
  GDK_BACKEND=x11 python3 "$here/game_window.py" "$work/fullscreen-game.presses" >"$work/fullscreen-game.log" 2>&1 &
  game_pid=$!
  wait_until 30 has_window Game || fail "no fullscreen game: $(cat "$work/fullscreen-game.log")"
  game=$(window_id Game)
  wait_until 30 sh -c "[ \"\$(xwininfo -id $game | awk -F': +' '/Width|Height/ { printf \"%s \", \$2 }')\" = '1920 1080 ' ]" ||
    fail "the game is not fullscreen: $(geometry "$game")"
  xdotool windowactivate "$game" 2>/dev/null || true
  wait_until 30 sh -c "[ \"\$(xdotool getactivewindow)\" = $((game)) ]" || fail "the fullscreen game did not take the focus"
  lock_hidden() { [ "$(host_pixel $lock_x $lock_y)" = "#3366CC" ]; }
  for round in 1 2 3; do
    on_host xdotool key ctrl+shift+o
    wait_until 20 overlay_shown || fail "round $round over the fullscreen game: the toggle shortcut did not show the overlay"
    wait_until 10 lock_on_screen || {
      on_host import -window root "$artifacts/wayland-session-$compositor-fullscreen-failed.png" || true
      fail "round $round over the fullscreen game: the lock button is not on the screen (there: $(host_pixel $lock_x $lock_y); artifacts/wayland-session-$compositor-fullscreen-failed.png)"
    }
    on_host xdotool key ctrl+shift+o
    wait_until 20 overlay_hidden || fail "round $round over the fullscreen game: the toggle shortcut did not hide the overlay"
    wait_until 10 lock_hidden || fail "round $round over the fullscreen game: hidden, the screen shows $(host_pixel $lock_x $lock_y) at the lock button"
  done
  echo "ok: over the focused fullscreen game the overlay shows and hides by the shortcut, three times"
fi
echo "wayland session test ($compositor) passed"
