# The tray icon of the real program on KDE Plasma's own panel: plasmashell on kwin_x11, with the
# StatusNotifierWatcher of kded5, on a session bus of the test's own. The icon registers and shows
# in the panel's system tray; a left click on it shows and focuses the main window hidden to the
# tray; Plasma's menu holds the three items and each does its job; plasmashell ending while the
# window is hidden brings the window back (Plasma's watcher never says its host left), and a close
# then minimizes it; a new plasmashell shows the icon again, and quitting from the menu ends the
# program with 0.
source "$(dirname "$0")/own_processes.sh"
source "$(dirname "$0")/lib.sh"

export XDG_RUNTIME_DIR=$work/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
# A session's variables: kded5 started without them, as the bus would start it on demand, loads
# no watcher.
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
kded_pid=
plasma_pid=
at_exit 'for p in $plasma_pid $kded_pid $bus_pid; do kill "$p" 2>/dev/null; done'

# Without compositing: the panel looks the same, and the software GL driver would cost more
# processor time than the rest of the test.
KWIN_COMPOSE=N kwin_x11 --replace >"$work/kwin_x11.log" 2>&1 &
wm_pid=$!
wait_until 60 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "kwin_x11 did not start: $(sed 's/^/  kwin_x11: /' "$work/kwin_x11.log")"

watcher() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "$1" 2>/dev/null
}
kded5 >"$work/kded5.log" 2>&1 &
kded_pid=$!
wait_until 60 watcher ProtocolVersion >/dev/null || fail "kded5 has no StatusNotifierWatcher: $(sed 's/^/  kded5: /' "$work/kded5.log")"

bus_names() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames
}
host_on_bus() { bus_names | grep -q "org.kde.StatusNotifierHost-"; }
start_plasma() {
  plasmashell --no-respawn >>"$work/plasmashell.log" 2>&1 &
  plasma_pid=$!
  wait_until 90 host_on_bus || fail "plasmashell owns no host name: $(tail -20 "$work/plasmashell.log" | sed 's/^/  plasmashell: /')"
}

item_registered() { watcher RegisteredStatusNotifierItems | grep -q "org.kde.StatusNotifierItem-$app_pid-"; }

# The icon is the logo's green hexagon. The panel runs along the bottom of the screen, the task
# manager (which shows the main window with the same logo) on its left, the system tray on its right.
icon_green=C2F970
icon_at=
# Plasma draws the icon under the pointer paler, so the pointer is moved away first.
look_at_tray() {
  xdotool mousemove 960 200
  python3 "$here/find_colour.py" "$icon_green" 960 980 960 100
}
icon_in_tray() { icon_at=$(look_at_tray); }
icon_gone() { ! look_at_tray >/dev/null; }
click_icon() {
  local x y
  read -r x y _ <<<"$icon_at"
  # A move with --sync to where the pointer already is would wait for a motion that never comes.
  xdotool mousemove 960 200 mousemove --sync "$x" "$y" click "$1"
}

active_window() { xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*$'; }
main_is_active() { [ $(($(active_window))) -eq $((main)) ]; }

# Plasma draws the item's menu itself; while it is open it holds the keyboard.
choose_from_menu() {
  local downs=$1 key
  click_icon 3
  wait_until 20 python3 "$here/grabbed.py" keyboard || fail "Plasma's menu did not open"
  [ -n "${menu_shot:-}" ] || { menu_shot=1; import -window root "$artifacts/plasma-tray-menu.png" || true; }
  for ((key = 0; key < downs; key++)); do xdotool key Down; done
  xdotool key Return
  wait_until 20 sh -c "! python3 '$here/grabbed.py' keyboard" || fail "Plasma's menu stayed open"
}

hide_to_tray() {
  python3 "$here/close_window.py" "$main"
  wait_until 20 is_unmapped "$main" || fail "closing did not hide the main window to the tray: $(window_state "$main")"
  kill -0 "$app_pid" || fail "the program ended on the close"
}

mkdir -p "$XDG_CONFIG_HOME/com.corvantis.companion" "$artifacts"
echo '{"preferences":{"closeBehavior":"tray","minimizeToTray":true}}' >"$XDG_CONFIG_HOME/com.corvantis.companion/preferences.json"

start_plasma
start_program
wait_for_windows
wait_until 30 item_registered || fail "the icon did not register with kded5's watcher: $(watcher RegisteredStatusNotifierItems)"
wait_until 30 icon_in_tray || { import -window root "$artifacts/plasma-tray.png" || true; fail "the icon does not show in Plasma's panel"; }
import -window root "$artifacts/plasma-tray.png" || echo "note: no screenshot taken"
echo "ok: the icon registers and shows in the panel's system tray at ${icon_at% *}"

hide_to_tray
click_icon 1
wait_until 20 is_viewable "$main" || fail "a left click on the icon did not bring the main window back"
wait_until 20 main_is_active || fail "the main window came back without the focus (active: $(active_window))"
echo "ok: a left click on the icon shows and focuses the main window"

hide_to_tray
choose_from_menu 1
wait_until 20 is_viewable "$main" || fail "the menu's \"Open Corvantis\" did not bring the main window back"
overlay_shown && fail "the menu's \"Open Corvantis\" showed the overlay"
choose_from_menu 2
wait_until 20 overlay_shown || fail "the menu's \"Show / hide overlay\" did not show the overlay"
choose_from_menu 2
wait_until 20 overlay_hidden || fail "the menu's \"Show / hide overlay\" did not hide the overlay"
echo "ok: Plasma's menu opens the main window and shows and hides the overlay"

# plasmashell ends while the window is hidden: nothing is left to bring it back but itself.
hide_to_tray
kill -KILL "$plasma_pid"
wait "$plasma_pid" 2>/dev/null || true
plasma_pid=
wait_until 20 is_viewable "$main" || fail "plasmashell's end left the main window hidden"
echo "ok: plasmashell ending brings the hidden main window back"

# With no panel the watcher still says a host is there: closing minimizes instead.
python3 "$here/close_window.py" "$main"
wait_until 20 is_minimized "$main" || fail "with no panel the close did not minimize the main window: $(window_state "$main")"
echo "ok: with no panel, closing minimizes the main window"

start_plasma
wait_until 30 item_registered || fail "the icon did not register again: $(watcher RegisteredStatusNotifierItems)"
wait_until 30 icon_in_tray || fail "the icon does not show in the new plasmashell's panel"
click_icon 1
wait_until 20 is_viewable "$main" || fail "a left click on the new panel's icon did not bring the main window back"
wait_until 20 main_is_active || fail "the main window came back without the focus (active: $(active_window))"
hide_to_tray
echo "ok: a new plasmashell shows the icon again and a click on it works"

choose_from_menu 3
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the menu's \"Quit Corvantis\" ended the program with $exit_code"
wait_until 20 icon_gone || fail "the icon stayed in the panel after the program ended"
echo "ok: the menu's \"Quit Corvantis\" ends the program with 0 and the icon leaves the tray"
echo "plasma tray test passed"
