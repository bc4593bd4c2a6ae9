# The overlay over a fullscreen game, as a player has it, on one window manager with or without
# a compositing manager (arguments 3 and 4: openbox, xfwm4, fluxbox, icewm or i3 with picom or
# none; kwin_x11, mutter, muffin or marco with "own" or "none"), or on a Wayland session (mutter,
# kwin or sway, and "wayland"), where the program, the game
# and the test's tools are X11 clients of the session's Xwayland and the pointer and the screen
# are those of the X server the compositor runs on. The game is a fullscreen window that
# records presses, focused. Outside edit mode the overlay stays above it without taking its
# focus, clicks outside the card and on the card's body reach it, and without a compositing
# manager the pixels outside the card are the game's. A click on the lock button enters edit
# mode, where the whole 360 x 650 overlay takes the pointer; dragged there and locked, it stays
# where it was left through a hide and show and a restart.
# Argument 5 is the game: "python" (game_window.py, the default) or the Windows stand-in under
# Wine, "wine" or a variant of it ("wine-topmost", "wine-clip", "wine-mode", and "wine-d3d" and
# "wine-d3d-exclusive", which render with Direct3D, windowed or in exclusive fullscreen;
# "wine-desktop-<variant>" runs it in a Wine virtual desktop). Wine
# confines the cursor to the focused fullscreen game with a pointer grab of its own, so over it
# the lock button's click reaches the game as well as the program. A Direct3D game must go on
# rendering with the overlay shown and after edit mode; one in exclusive fullscreen minimizes
# itself while another window has the focus, in edit mode, and the card stays on the screen.
source "$(dirname "$0")/lib.sh"
manager=${3:-openbox}
compositor=${4:-none}
game_kind=${5:-python}
shot_suffix=
[ "$game_kind" = python ] || shot_suffix=-$game_kind

pointer=(xdotool)
screen=()
case $manager.$compositor in
  *.wayland)
    start_wayland_session "$manager"
    pointer=(on_host xdotool)
    screen=(on_host)
    # The game is an X11 client: under Wine, or told so here, and then so is the program; over
    # Wine's game the program picks its backend by itself.
    [ "$game_kind" = python ] && export GDK_BACKEND=x11
    ;;
  kwin_x11.* | mutter.* | muffin.* | marco.*) start_desktop_manager "$manager" "$compositor" ;;
  *)
    start_window_manager "$manager"
    [ "$compositor" = picom ] && start_compositor
    ;;
esac

# The program before the game, as a player starts them: i3 shows no new window over a
# fullscreen one, and a compositor may draw below the game a window first drawn after the game
# took the focus, so the overlay's page is loaded first.
start_program
wait_for_windows
overlay_loaded() { [ "$(page_value "$overlay_page" "document.readyState" 2>/dev/null)" = complete ]; }
wait_until 60 overlay_loaded || fail "the overlay's page did not load"

presses=$work/game-presses
: >"$presses"
case $game_kind in
  python)
    python3 "$here/game_window.py" "$presses" >"$work/game.log" 2>&1 &
    game_pid=$!
    at_exit 'kill "$game_pid" 2>/dev/null; wait "$game_pid" 2>/dev/null'
    ;;
  wine) start_wine_game "$presses" ;;
  wine-desktop-*)
    start_wine_game "$presses" desktop "${game_kind#wine-desktop-}"
    game_title="Game - Wine desktop"
    ;;
  wine-*) start_wine_game "$presses" "${game_kind#wine-}" ;;
  *) fail "no game called $game_kind" ;;
esac
game_title=${game_title:-Game}
wait_until 30 has_window "$game_title" || fail "no game window: $(cat "$work/game.log")"
game=$(window_id "$game_title")
fullscreen() { [ "$(geometry "$game")" = "0 0 1920 1080" ]; }
wait_until 30 fullscreen || fail "the game is not fullscreen: $(geometry "$game")"

game_focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$((game))" ]; }
# The manager names the game the active window and the X server gives it the keyboard; where
# the game never had the keyboard, even before the program did anything (Wine's under icewm),
# the manager's word is all there is to keep.
game_has_keyboard() {
  game_focused && { [ "${game_takes_keys:-yes}" = no ] || [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((game))" ]; }
}
# A manager may be told of a change of focus a moment later: a loss is only seen after a while.
expect_game_focused() {
  sleep 1
  wait_until 10 game_has_keyboard ||
    fail "$1: the game does not have the focus (active: $(xdotool getactivewindow 2>&1), X focus: $(xdotool getwindowfocus 2>&1), the game is $((game)))"
  fullscreen || fail "$1: the game is no longer fullscreen: $(geometry "$game")"
  is_viewable "$game" && ! is_minimized "$game" || fail "$1: the game is not shown ($(map_state "$game"))"
  echo "ok: $1: the game has the focus"
  expect_game_renders "$1"
}
# A Direct3D game writes how many frames it presented; it renders when that grows by half a
# second's worth, and what it renders is on the screen away from the card.
frames() { { grep '^frames ' "$presses" || echo "frames 0"; } | tail -1 | cut -d' ' -f2; }
frames_beyond() { [ "$(frames)" -gt "$1" ]; }
d3d_colour="#2A804E"
expect_game_renders() {
  case $game_kind in *-d3d*) ;; *) return 0 ;; esac
  local before
  before=$(frames)
  wait_until 20 frames_beyond $((${before:-0} + 30)) ||
    fail "$1: the game does not render: $(frames) frames, $before before; it wrote: $(grep -v '^press\|^key\|^frames' "$presses" | tail -5 | tr '\n' ';')"
  wait_until 10 pixel_is 1700 1000 "$d3d_colour" ||
    fail "$1: the screen shows $(pixel 1700 1000) away from the card, not the game's rendering $d3d_colour"
  echo "ok: $1: the game renders"
}
shortcut() { "${pointer[@]}" key "$1"; }
focus_game() {
  xdotool windowactivate "$game" 2>/dev/null || true
  wait_until 30 game_focused || fail "the game did not take the focus (active: $(xdotool getactivewindow))"
}
above_game() { python3 "$here/stacked_above.py" "$overlay" "$game" >/dev/null; }
# The two points on the screen, "x y" a line: the card's centre, then a point in its upper part.
card_points() {
  local x y
  read -r x y _ _ < <(place)
  echo "$((x + cx + cw / 2)) $((y + cy + ch / 2))"
  echo "$((x + cx + 6)) $((y + cy + ch / 4))"
}
# Once the card's box is known, the card must also be what the screen shows there: a compositor
# stacks what it draws by its own order, not only by the X server's, and without one what the
# page leaves see-through shows black. So neither the game's colour nor black may show, at the
# card's centre or in its upper part.
card_on_screen() {
  [ -n "${game_colour:-}" ] || return 0
  local at
  while read -r at; do
    case "$(pixel $at)" in "$game_colour" | "#000000") return 1 ;; esac
  done < <(card_points)
}
# The page's first paint, at start and after a restart, reaches the screen through a compositor,
# later on a busy machine. On failure: what the screen shows, and whether one more raise mends it,
# which tells a compositor that draws an older stacking from a page that drew nothing.
expect_card_drawn() {
  wait_until 30 card_on_screen && return
  local centre upper seen shot=$artifacts/overlay-$manager-$compositor$shot_suffix-failed.png
  { read -r centre; read -r upper; } < <(card_points)
  mkdir -p "$artifacts"
  "${screen[@]}" import -window root "$shot" || true
  seen="the screen shows $(pixel $centre) at the card's centre and $(pixel $upper) in its upper"
  seen+=" part, the game being $game_colour ($shot)"
  seen+=", the X server stacks $(python3 "$here/stacked_above.py" "$overlay" "$game" || true)"
  # What the program drew into its window, before any compositor: tells one from the other.
  import -window "$overlay" "$work/overlay-window.png" 2>/dev/null &&
    seen+=", the overlay window itself holds $(convert "$work/overlay-window.png" -format "%[hex:p{$((cx + cw / 2)),$((cy + ch / 2))}]" info: 2>/dev/null) at the card's centre"
  seen+=", its page is $(page_value "$overlay_page" "document.visibilityState + (document.querySelector('section[aria-label=\"Game overlay\"]') ? ' with' : ' without') + ' the card'" 2>&1 || true)"
  xdotool windowraise "$overlay" || true
  sleep 2
  seen+=", after one more raise the screen shows $(pixel $centre)"
  fail "$1: the card is not drawn over the game: $seen"
}
expect_above_game() {
  wait_until 10 above_game || fail "$1: the overlay is under the game ($(python3 "$here/stacked_above.py" "$overlay" "$game"))"
  expect_card_drawn "$1"
  echo "ok: $1: the overlay is above the game"
}
# Hidden over the game, nothing of the overlay is seen where the card was, and a click on the
# card's body reaches the game.
game_where_card() {
  local at
  while read -r at; do
    [ "$(pixel $at)" = "$game_colour" ] || return 1
  done < <(card_points)
}
expect_hidden_over_game() {
  wait_until 30 overlay_hidden || fail "$1: the overlay is not hidden"
  # Where the pointer stands, a compositor draws it into the screen.
  "${pointer[@]}" mousemove 1700 900
  wait_until 10 game_where_card || {
    mkdir -p "$artifacts"
    "${screen[@]}" import -window root "$artifacts/overlay-$manager-$compositor$shot_suffix-hidden-failed.png" || true
    fail "$1: the screen shows $(pixel $(card_points | head -1)) at the card's centre, not the game's $game_colour"
  }
  local before
  before=$(game_presses)
  click_at $(card_points | head -1)
  wait_until 10 more_presses_than "$before" || fail "$1: a click where the card was did not reach the game"
  echo "ok: $1: nothing of the overlay is seen, a click there reaches the game"
}
place() { geometry "$overlay"; }
at_place() { [ "$(place)" = "$1" ]; }
expect_place() {
  wait_until 20 at_place "$2" || fail "$1: the overlay is at $(place), not $2"
  echo "ok: $1: the overlay is at $2"
}
pixel() { "${screen[@]}" "$screen_pixel" "$1" "$2"; }
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }
game_presses() { grep -c '^press ' "$presses" || true; }
last_press() { grep '^press ' "$presses" | tail -1; }
game_keys() { grep -c '^key ' "$presses" || true; }
more_presses_than() { [ "$(game_presses)" -gt "$1" ]; }
drawn() { python3 "$here/input_shape.py" "$overlay" --bounding; }
drawn_is() { [ "$(drawn)" = "$1" ]; }
click_at() { "${pointer[@]}" mousemove "$1" "$2" && sleep 0.3 && "${pointer[@]}" click 1; }
editing_is() { [ "$(page_value "$main_page" "window.__CORVANTIS__.invoke('get_state').then((s) => s.editing)")" = "$1" ]; }
shown() {
  expect_page "the overlay is shown" "$main_page" "window.__CORVANTIS__.invoke('set_overlay_visible', {visible: true})" '{"ok":null}'
  wait_until 30 overlay_shown || fail "the overlay did not appear"
}

focus_game
# In a virtual desktop the game's window comes a while after the desktop's: a key pressed before
# would reach no game.
expect_game_renders "at start"
"${pointer[@]}" mousemove 1700 900
# There the manager's activation gives the keys to Wine's desktop, not to the game in it, until
# the player clicks the game.
case $game_kind in wine-desktop-*) "${pointer[@]}" click 1 && sleep 0.5 ;; esac
# Whether the focused game gets the keys: under icewm Wine's window never does (icewm sets the
# focus on a window of its own after Wine took it), with the program or without.
keys_before=$(game_keys)
more_keys() { [ "$(game_keys)" -gt "$keys_before" ]; }
"${pointer[@]}" key x
game_takes_keys=yes
wait_until 5 more_keys || game_takes_keys=no
if [ "$game_kind" = python ]; then
  shown
else
  # As a player shows it over a game: by the shortcut, with the game focused.
  "${pointer[@]}" key ctrl+shift+o
  wait_until 30 overlay_shown || fail "the shortcut did not show the overlay"
fi
expect_place "shown first" "32 100 360 470"
game_focused || fail "showing the overlay took the focus from the game"
expect_game_renders "with the overlay shown"
if [ "$game_takes_keys" = yes ]; then
  keys_before=$(game_keys)
  "${pointer[@]}" key x
  wait_until 10 more_keys ||
    fail "with the overlay shown the game does not get the keys: it recorded $(game_keys) keys, the active window is $(xdotool getactivewindow 2>/dev/null), the focus on $(xdotool getwindowfocus 2>/dev/null), the game is $((game)) ($(cat "$work/game.log"))"
  echo "ok: with the overlay shown the game gets the keys"
else
  echo "note: the focused game gets no keys even before the overlay is shown (the X focus is on $(xdotool getwindowfocus 2>/dev/null), the game is $((game)))"
fi
expect_above_game "shown over the focused fullscreen game"

# The card and its lock button as the page draws them, in page pixels (the scale is 1).
box() { page_value "$overlay_page" "until(() => document.querySelector('$1')).then((e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height].map(Math.round).join(' '); })"; }
read -r cx cy cw ch < <(box 'section[aria-label="Game overlay"]')
read -r lx ly lw lh < <(box '.overlay-lock')
echo "card at $cx $cy $cw $ch, lock button at $lx $ly $lw $lh"
[ $((cy + ch + 20)) -lt 470 ] || fail "the card ($cx $cy $cw $ch) leaves no room below it in the overlay"
expect_page "the overlay page records presses" "$overlay_page" "
  (window.__presses = [], document.addEventListener('mousedown', (e) => window.__presses.push([e.screenX, e.screenY])), true)" '{"ok":true}'

outside_x=$((32 + cx + cw / 2)) outside_y=$((100 + cy + ch + 10))
body_x=$((32 + cx + cw / 2)) body_y=$((100 + cy + ch / 2))
if [ "$compositor" = none ]; then
  wanted_shape="1: $cx,$cy,$cw,$ch"
  wait_until 20 drawn_is "$wanted_shape" ||
    fail "without a compositor the overlay is not cut to its card: $(drawn), not $wanted_shape"
  echo "ok: without a compositor the overlay is cut to its card"
fi
game_colour=$(pixel 1700 1000)
wait_until 10 pixel_is $outside_x $outside_y "$game_colour" ||
  fail "outside the card the screen shows $(pixel $outside_x $outside_y), not the game's $game_colour"
expect_card_drawn "shown first"
echo "ok: outside the card the game shows, the card is drawn"
mkdir -p "$artifacts"
"${screen[@]}" import -window root "$artifacts/overlay-$manager-$compositor$shot_suffix.png" || echo "note: no screenshot taken"

before=$(game_presses)
click_at $outside_x $outside_y
wait_until 10 more_presses_than "$before" || fail "a click outside the card did not reach the game"
# Under sway, Xwayland (22) hands the game a click through the overlay at 0,0 of its window.
if [ "$manager" = sway ]; then
  [ "$(last_press)" = "press 0 0" ] || echo "note: under sway the game saw the click as $(last_press)"
else
  [ "$(last_press)" = "press $outside_x $outside_y" ] || fail "the game saw $(last_press), not $outside_x $outside_y"
fi
click_at $body_x $body_y
wait_until 10 more_presses_than $((before + 1)) || fail "a click on the card's body did not reach the game"
echo "ok: clicks outside the card and on its body reach the game"
game_focused || fail "the clicks left the game without the focus"
expect_above_game "after clicks on the game"

# Hidden and shown by the toggle shortcut after a click on the game: the game keeps the keyboard.
shortcut ctrl+shift+o
expect_hidden_over_game "hidden by the shortcut"
expect_game_focused "hidden by the shortcut"
shortcut ctrl+shift+o
wait_until 30 overlay_shown || fail "the toggle shortcut did not show the overlay"
expect_place "shown by the shortcut" "32 100 360 470"
expect_game_focused "shown by the shortcut"
expect_above_game "shown by the shortcut"

# The lock button: the hit test lets the overlay take the pointer there, and a click enters
# edit mode.
"${pointer[@]}" mousemove $((32 + lx + lw / 2)) $((100 + ly + lh / 2))
takes_pointer() { python3 "$here/input_shape.py" "$overlay" | grep -qv '^0:'; }
wait_until 20 takes_pointer || fail "the overlay stayed click-through over the lock button"
if [ "$game_kind" != python ]; then
  # The case this game is here for: the clicks on the game gave Wine its grab back.
  if python3 "$here/grabbed.py" pointer; then
    echo "ok: another client (Wine) holds the pointer grab before the click on the lock button"
  else
    echo "note: no pointer grab before the click on the lock button"
  fi
fi
before=$(game_presses)
"${pointer[@]}" click 1
wait_until 20 editing_is True ||
  fail "a click on the lock button did not enter edit mode"
echo "ok: a click on the lock button enters edit mode"
# Wine's grab gave the game that press too.
[ "$game_kind" = python ] || before=$(game_presses)
if [ "$game_kind" != python ] && [ "$game_takes_keys" = no ]; then
  # Wine's window never held the X focus, so the overlay taking it is no change Wine sees: its
  # pointer grab stays, and in edit mode the pointer cannot reach the overlay. The edit
  # shortcut, a key grab, still leaves edit mode.
  wait_until 30 overlay_shown || fail "the overlay is not shown in edit mode"
  "${screen[@]}" import -window root "$artifacts/overlay-$manager-$compositor$shot_suffix-edit.png" || echo "note: no screenshot taken"
  expect_card_drawn "in edit mode"
  python3 "$here/grabbed.py" pointer && echo "note: in edit mode Wine still holds the pointer grab"
  "${pointer[@]}" key ctrl+shift+e
  wait_until 20 editing_is False || fail "the edit shortcut did not leave edit mode"
  echo "ok: the edit shortcut leaves edit mode"
  expect_game_focused "after edit mode by its shortcut"
  echo "overlay on $manager with compositor $compositor over $game_kind passed up to edit mode, which Wine's grab keeps from the pointer"
  exit 0
fi
wait_until 30 overlay_shown || fail "the overlay is not shown in edit mode"
sleep 1
"${screen[@]}" import -window root "$artifacts/overlay-$manager-$compositor$shot_suffix-edit.png" || echo "note: no screenshot taken"
expect_card_drawn "in edit mode"
# What this game is here for: it gave the screen back when edit mode took the focus.
if [ "$game_kind" = wine-d3d-exclusive ]; then
  wait_until 30 is_minimized "$game" ||
    fail "in edit mode the game in exclusive fullscreen is not minimized ($(map_state "$game"); active: $(xdotool getactivewindow 2>&1), X focus: $(xdotool getwindowfocus 2>&1), the overlay $((overlay)); the game wrote: $(grep -v '^press\|^key\|^frames' "$presses" | tail -5 | tr '\n' ';'))"
  echo "ok: in edit mode the game in exclusive fullscreen is minimized, the card on the screen"
fi
# sway and weston place a window they manage by themselves (sway centres it); the overlay must
# be back at its place after edit mode.
case $manager in
  sway | weston)
    wait_until 20 sh -c "xwininfo -id $overlay | grep -q 'Height: 650'" || fail "in edit mode the overlay is $(place)"
    ;;
  *) expect_place "in edit mode" "32 100 360 650" ;;
esac
read -r ex ey _ _ < <(place)
in_edit_x=$((ex + 180)) in_edit_y=$((ey + 600))
lower_x=$((ex + cx + cw / 2)) lower_y=$((ey + cy + ch + 10))
page_value "$overlay_page" "(window.__presses = [], 0)" >/dev/null
# A Wayland compositor gives the grown window the pointer only once Xwayland has handed it the
# window's new buffer, later on a busy machine; till then a click there reaches the game. A
# pointer that moves there reaching the page shows that it has.
page_value "$overlay_page" "(window.__moved_to = null,
  document.addEventListener('mousemove', (e) => { window.__moved_to = [e.screenX, e.screenY]; }), 0)" >/dev/null
moved_to() { page_value "$overlay_page" "JSON.stringify(window.__moved_to)"; }
pointer_reaches_overlay() {
  "${pointer[@]}" mousemove $((in_edit_x + 1)) $in_edit_y mousemove $in_edit_x $in_edit_y
  [ "$(moved_to)" = "[$in_edit_x,$in_edit_y]" ]
}
wait_until 20 pointer_reaches_overlay ||
  fail "in edit mode the pointer below the card does not reach the overlay (the page saw it last at $(moved_to))"
click_at $in_edit_x $in_edit_y
click_at $lower_x $lower_y
expect_page "in edit mode the overlay takes clicks below the card and in its lower rows" "$overlay_page" \
  "until(() => window.__presses.length >= 2, 10000).then(() => window.__presses, () => window.__presses)" \
  "{\"ok\":[[$in_edit_x,$in_edit_y],[$lower_x,$lower_y]]}"
[ "$(game_presses)" = "$before" ] || fail "in edit mode the game saw $(last_press)"
# Edit mode, like the augment comparison, takes the keyboard: what is typed reaches the page.
expect_page "the overlay page has a text field with the page's focus" "$overlay_page" "
  (() => { const f = document.createElement('input'); f.id = 'test-field';
    f.style.cssText = 'position:fixed;left:0;top:0;width:40px;height:20px';
    document.body.appendChild(f); f.focus(); return document.activeElement === f; })()" '{"ok":true}'
"${pointer[@]}" type --delay 50 abc
typed() { [ "$(page_value "$overlay_page" "document.getElementById('test-field').value")" = abc ]; }
wait_until 10 typed ||
  fail "in edit mode the keys typed did not reach the overlay: its field holds '$(page_value "$overlay_page" "document.getElementById('test-field').value")', the focus is on $(xdotool getwindowfocus 2>/dev/null), the overlay is $((overlay))"
page_value "$overlay_page" "(document.getElementById('test-field').remove(), 0)" >/dev/null
echo "ok: in edit mode the overlay takes the keyboard"

# Dragged by its header, 200 right and 150 down.
hx=$((ex + cx + 40)) hy=$((ey + cy + 12))
"${pointer[@]}" mousemove $hx $hy
sleep 0.3
"${pointer[@]}" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  "${pointer[@]}" mousemove $((hx + 20 * step)) $((hy + 15 * step))
  sleep 0.1
done
"${pointer[@]}" mouseup 1
moved() { [ "$(place)" != "$ex $ey 360 650" ]; }
wait_until 20 moved || fail "the drag did not move the overlay"
# The manager moves the window until it has seen the button go up; a click before that, on a
# busy machine, would end its move instead of reaching the page.
pointer_free() { ! python3 "$here/grabbed.py" pointer; }
wait_until 20 pointer_free || fail "the window manager still holds the pointer after the drag (overlay at $(place))"
read -r px py _ _ < <(place)
echo "dragged to $px $py"
expect_card_drawn "dragged in edit mode"
"${pointer[@]}" mousemove $((px + lx + lw / 2)) $((py + ly + lh / 2))
sleep 0.3
"${pointer[@]}" click 1
wait_until 20 editing_is False ||
  fail "a click on the lock button did not leave edit mode"
wait_until 30 overlay_shown || fail "the overlay is not shown after edit mode"
expect_place "locked where it was dragged" "$px $py 360 470"
saved=$XDG_CONFIG_HOME/com.corvantis.companion/preferences.json
[ -f "$saved" ] || saved=$(find "$XDG_CONFIG_HOME" -name preferences.json | head -1)
python3 -c 'import json, sys; sys.exit(0 if json.load(open(sys.argv[1]))["position"] == [int(sys.argv[2]), int(sys.argv[3])] else 1)' "$saved" $px $py ||
  fail "the saved position is not $px $py: $(cat "$saved")"
echo "ok: the saved position is where it was left"

expect_game_focused "after edit mode"
"${pointer[@]}" mousemove 1700 900
expect_above_game "after edit mode"

# through_manager <shortcut> <step> <what it opens>: into the manager's hands by the shortcut and
# out by the edit shortcut, not moved; the place and the game's focus are kept.
through_manager() {
  shortcut "$1"
  wait_until 20 editing_is True || fail "$2: $1 did not open $3"
  wait_until 30 overlay_shown || fail "$2: the overlay is not shown in $3"
  sleep 1
  expect_card_drawn "$2: in $3"
  shortcut ctrl+shift+e
  wait_until 20 editing_is False || fail "$2: the edit shortcut did not close $3"
  wait_until 30 overlay_shown || fail "$2: the overlay is not shown after $3"
  expect_place "$2" "$px $py 360 470"
  expect_game_focused "$2"
  expect_above_game "$2"
}
through_manager ctrl+shift+e "in and out of edit mode by the shortcut" "edit mode"

# The augment comparison by its shortcut, left by the edit shortcut: the same again.
expect_page "ARAM Mayhem is the chosen queue" "$main_page" \
  "window.__CORVANTIS__.invoke('set_preferences', {patch: {queueId: 2400, followChampion: false}}).then(() => true)" '{"ok":true}'
through_manager ctrl+shift+a "after the augment comparison" "the augment comparison"
expect_page "the overlay is hidden" "$main_page" "window.__CORVANTIS__.invoke('set_overlay_visible', {visible: false})" '{"ok":null}'
expect_hidden_over_game "hidden after edit mode"
shown
expect_place "after a hide and show" "$px $py 360 470"
game_focused || fail "showing the overlay again took the focus from the game"
expect_above_game "shown again"

if [ "$compositor" = none ]; then
  start_compositor
  wait_until 20 drawn_is "1: 0,0,360,470" || fail "with a compositor started the overlay is still cut: $(drawn)"
  stop_compositor
  wait_until 20 drawn_is "$wanted_shape" || fail "with the compositor gone the overlay is not cut again: $(drawn)"
  echo "ok: the overlay follows a compositor that starts and stops"
fi

kill -TERM "$app_pid"
wait_for_exit 60
[ "$exit_code" = 0 ] || fail "the program ended with $exit_code"
start_program
wait_until 60 has_window "Corvantis Overlay" || fail "no overlay window after the restart"
overlay=$(window_id "Corvantis Overlay")
main_loaded() { [ "$(page_value "$main_page" "typeof window.__CORVANTIS__")" = object ]; }
wait_until 60 main_loaded || fail "the main page did not load after the restart"
wait_until 60 overlay_loaded || fail "the overlay's page did not load after the restart"
focus_game
shown
expect_place "after a restart" "$px $py 360 470"
expect_above_game "after a restart"
echo "overlay on $manager with compositor $compositor passed"
