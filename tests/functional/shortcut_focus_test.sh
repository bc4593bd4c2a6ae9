# The game keeps the keyboard through every shortcut, whatever came before, on a desktop's own
# manager (argument 3: mutter, the default, muffin or kwin_x11), as a player has it: the overlay
# placed and its edit mode and augment comparison opened and closed while the game is a plain
# window, then the game made fullscreen by the player, and the overlay hidden and shown by its
# shortcut. After each step the manager names the game the active window, the X server gives it
# the keyboard and a key typed reaches it; in edit mode and the augment comparison the overlay
# has the focus instead.
manager=${3:-mutter}
source "$(dirname "$0")/lib.sh"

start_desktop_manager "$manager" own
start_program
wait_for_windows

presses=$work/game-presses
: >"$presses"
python3 "$here/game_window.py" "$presses" windowed >"$work/game.log" 2>&1 &
game_pid=$!
at_exit 'kill "$game_pid" 2>/dev/null; wait "$game_pid" 2>/dev/null'
wait_until 30 has_window Game || fail "no game window: $(cat "$work/game.log")"
game=$(window_id Game)
wait_until 30 is_viewable "$game" || fail "the game's window is not shown"

# The X focus as the server has it: a window, or PointerRoot or None, which no manager sets for a
# focused window.
x_focus() {
  python3 -c '
import ctypes
xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
display = xlib.XOpenDisplay(None)
focus, revert = ctypes.c_ulong(), ctypes.c_int()
xlib.XGetInputFocus(display, ctypes.byref(focus), ctypes.byref(revert))
print({0: "None", 1: "PointerRoot"}.get(focus.value, focus.value))'
}
active() { xdotool getactivewindow 2>/dev/null || echo none; }
seen_focus() { echo "the active window is $(active), the X focus on $(x_focus) ($(xdotool getwindowfocus 2>&1)), the game is $((game)), the overlay $((overlay))"; }
game_keys() { grep -c '^key ' "$presses" || true; }
game_has_keyboard() {
  [ "$(active)" = "$((game))" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((game))" ]
}
overlay_has_keyboard() {
  [ "$(active)" = "$((overlay))" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((overlay))" ]
}
# A manager may be told of a change of focus a moment later: a loss is only seen after a while.
expect_game_keyboard() {
  local keys
  sleep 1
  wait_until 10 game_has_keyboard || fail "$1: the game does not have the keyboard: $(seen_focus)"
  keys=$(game_keys)
  xdotool key x
  wait_until 10 sh -c "[ \$(grep -c '^key ' '$presses') -gt $keys ]" ||
    fail "$1: a key typed did not reach the game: $(seen_focus)"
  echo "ok: $1: the game has the keyboard"
}
expect_overlay_keyboard() {
  wait_until 20 overlay_has_keyboard || fail "$1: the overlay does not have the keyboard: $(seen_focus)"
  echo "ok: $1: the overlay has the keyboard"
}
editing_is() { [ "$(page_value "$main_page" "window.__CORVANTIS__.invoke('get_state').then((s) => s.editing)")" = "$1" ]; }
above_game() { python3 "$here/stacked_above.py" "$overlay" "$game" >/dev/null; }
fullscreen() { [ "$(geometry "$game")" = "0 0 1920 1080" ]; }
# shortcut <keys> <step> <editing afterwards>: the overlay is shown afterwards, in that mode.
shortcut() {
  xdotool key "$1"
  wait_until 20 editing_is "$3" || fail "$2: $1 left editing $(page_value "$main_page" "window.__CORVANTIS__.invoke('get_state').then((s) => s.editing)")"
  wait_until 30 overlay_shown || fail "$2: the overlay is not shown"
}
toggle() {
  xdotool key ctrl+shift+o
  wait_until 30 "$2" || fail "$1: the toggle shortcut did not leave the overlay $2"
}

expect_page "ARAM Mayhem is the chosen queue" "$main_page" \
  "window.__CORVANTIS__.invoke('set_preferences', {patch: {queueId: 2400, followChampion: false}}).then(() => true)" '{"ok":true}'
xdotool windowactivate "$game" 2>/dev/null || true
expect_game_keyboard "the game windowed"

toggle "shown first" overlay_shown
expect_game_keyboard "shown by the shortcut over the windowed game"

read -r lx ly lw lh < <(page_value "$overlay_page" "until(() => document.querySelector('.overlay-lock')).then((e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height].map(Math.round).join(' '); })")
read -r ox oy _ _ < <(geometry "$overlay")
xdotool mousemove $((ox + lx + lw / 2)) $((oy + ly + lh / 2))
takes_pointer() { python3 "$here/input_shape.py" "$overlay" | grep -qv '^0:'; }
wait_until 20 takes_pointer || fail "the overlay stayed click-through over the lock button"
xdotool click 1
wait_until 20 editing_is True || fail "a click on the lock button did not enter edit mode"
expect_overlay_keyboard "edit mode by the lock button"
shortcut ctrl+shift+e "edit mode ended by its shortcut" False
expect_game_keyboard "edit mode ended by its shortcut"

shortcut ctrl+shift+a "the augment comparison" True
expect_overlay_keyboard "the augment comparison"
shortcut ctrl+shift+e "the augment comparison ended" False
expect_game_keyboard "the augment comparison ended"

xdotool mousemove 1700 900
python3 "$here/fullscreen_request.py" "$game"
wait_until 30 fullscreen || fail "the game did not become fullscreen: $(geometry "$game")"
xdotool windowactivate "$game" 2>/dev/null || true
expect_game_keyboard "the game made fullscreen"

for round in 1 2; do
  toggle "round $round: hidden" overlay_hidden
  expect_game_keyboard "round $round: hidden by the shortcut over the fullscreen game"
  toggle "round $round: shown" overlay_shown
  expect_game_keyboard "round $round: shown by the shortcut over the fullscreen game"
  wait_until 10 above_game || fail "round $round: the overlay is under the game ($(python3 "$here/stacked_above.py" "$overlay" "$game"))"
  fullscreen || fail "round $round: the game is no longer fullscreen: $(geometry "$game")"
done

# Edit mode once more, now over the fullscreen game, and the shortcut after it.
shortcut ctrl+shift+e "edit mode over the fullscreen game" True
expect_overlay_keyboard "edit mode over the fullscreen game"
shortcut ctrl+shift+e "edit mode over the fullscreen game ended" False
expect_game_keyboard "edit mode over the fullscreen game ended"
toggle "hidden after edit mode over the fullscreen game" overlay_hidden
expect_game_keyboard "hidden after edit mode over the fullscreen game"
toggle "shown after edit mode over the fullscreen game" overlay_shown
expect_game_keyboard "shown after edit mode over the fullscreen game"
wait_until 10 fullscreen || fail "the game is no longer fullscreen: $(geometry "$game")"
echo "shortcut focus test ($manager) passed"
