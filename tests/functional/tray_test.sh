# The tray icon of the real program on a session bus of the test's own, with a small
# StatusNotifierWatcher standing in for the desktop's panel: without a watcher the "tray" close
# behaviour minimizes the window instead of hiding it; a watcher that appears later gets the icon;
# Activate brings the main window back; the menu holds the three items; a watcher that goes
# away while the window is hidden brings it back; the menu's quit ends the program with 0; a
# watcher already running at start gets the icon at once. Then the panel's host by its bus name:
# where the watcher says a host is there whatever happens (as KDE Plasma's does), the host's
# name leaving brings the hidden window back; where the watcher tells of its hosts, a host's name
# coming or going changes nothing the watcher did not say.
source "$(dirname "$0")/lib.sh"

bus_pid=
watcher_pid=
host_pid=
at_exit 'for p in $host_pid $watcher_pid $bus_pid; do kill "$p" 2>/dev/null; done'

{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS

start_watcher() {
  python3 "$here/tray_watcher.py" "$work/watcher.log" "$@" &
  watcher_pid=$!
  wait_until 20 grep -q watching "$work/watcher.log" || fail "the watcher did not start"
}

stop_watcher() {
  kill "$watcher_pid"
  wait "$watcher_pid" 2>/dev/null || true
  watcher_pid=
}

registrations() { grep -c '^registered ' "$work/watcher.log" 2>/dev/null || true; }
registered_at_least() { [ "$(registrations)" -ge "$1" ]; }

item() { grep '^registered ' "$work/watcher.log" | tail -1 | cut -d' ' -f2; }

call_item() {
  local path=$1 method=$2
  shift 2
  gdbus call --session --dest "$(item)" --object-path "$path" --method "$method" "$@"
}

mkdir -p "$XDG_CONFIG_HOME/com.corvantis.companion"
echo '{"preferences":{"closeBehavior":"tray","minimizeToTray":true}}' >"$XDG_CONFIG_HOME/com.corvantis.companion/preferences.json"
: >"$work/watcher.log"

start_window_manager
start_program
wait_for_windows

# No tray host: closing minimizes instead of hiding the window beyond reach.
python3 "$here/close_window.py" "$main"
wait_until 20 is_minimized "$main" || fail "without a tray host the close did not minimize the window"
kill -0 "$app_pid" || fail "the program ended on the close"
timeout 60 "$binary" >"$work/second.log" 2>&1 || fail "the second launch failed: $(cat "$work/second.log")"
wait_until 20 is_viewable "$main" || fail "a second launch did not bring the minimized window back"
echo "ok: without a tray host the tray close behaviour minimizes the window"

# A watcher that appears later gets the icon.
start_watcher
wait_until 20 registered_at_least 1 || fail "the icon did not register with a later watcher"
properties=$(call_item /StatusNotifierItem org.freedesktop.DBus.Properties.GetAll org.kde.StatusNotifierItem)
grep -q "'Id': <'companion'>" <<<"$properties" || fail "the item's id: $properties"
grep -q "'Corvantis'" <<<"$properties" || fail "the item's tooltip: $properties"
grep -q "'IconPixmap': <\[(32, 32," <<<"$properties" || fail "the item's icon: ${properties:0:400}"
echo "ok: a watcher started after the program gets the icon"

python3 "$here/close_window.py" "$main"
wait_until 20 is_unmapped "$main" || fail "closing did not hide the main window to the tray: $(window_state "$main")"
kill -0 "$app_pid" || fail "the program ended on the close"
call_item /StatusNotifierItem org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
wait_until 20 is_viewable "$main" || fail "Activate did not bring the main window back"
echo "ok: close hides to the tray, Activate brings the window back"

xdotool windowminimize "$main"
wait_until 20 is_unmapped "$main" || fail "the main window did not minimize"
call_item /StatusNotifierItem org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
wait_until 20 is_viewable "$main" || fail "Activate did not bring the minimized window back"
echo "ok: minimizing hides to the tray"

layout=$(call_item /MenuBar com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []')
labels=$(grep -o "'label': <'[^']*'>" <<<"$layout" | sed "s/'label': <'\(.*\)'>/\1/" | paste -sd '|')
[ "$labels" = "Open Corvantis|Show / hide overlay|Quit Corvantis" ] || fail "the menu holds: $labels"
menu_id() { grep -o "([0-9]*, {[^}]*'label': <'$1'>" <<<"$layout" | grep -o '^([0-9]*' | tr -d '('; }
call_item /MenuBar com.canonical.dbusmenu.Event "$(menu_id 'Show / hide overlay')" clicked '<0>' 0 >/dev/null
wait_until 20 overlay_shown || fail "the menu's overlay item did not show the overlay"
echo "ok: the menu has the three items and the overlay item works"

# A host that asks the program to open the menu itself (a right click): the same three items.
# Keys sent before the menu holds the keyboard would go to the page instead.
call_item /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu 1700 900 >/dev/null
wait_until 20 python3 "$here/grabbed.py" keyboard || fail "the program's own menu did not open"
xdotool key Down Down Return
wait_until 20 sh -c "! python3 '$here/grabbed.py' keyboard" || fail "the program's own menu stayed open"
wait_until 20 overlay_hidden || fail "the program's own menu did not hide the overlay"
kill -0 "$app_pid" || fail "the program ended on its own menu"
echo "ok: a right click opens the program's own menu"

mkdir -p "$artifacts"
import -window root "$artifacts/tray-overlay.png" || echo "note: no screenshot taken"

# The watcher goes away while the window is hidden: the window comes back.
python3 "$here/close_window.py" "$main"
wait_until 20 is_unmapped "$main" || fail "closing did not hide the main window"
stop_watcher
wait_until 20 is_viewable "$main" || fail "the lost tray host left the main window hidden"
echo "ok: a tray host going away brings the hidden window back"

start_watcher
wait_until 20 registered_at_least 2 || fail "the icon did not come back with a new watcher"
call_item /MenuBar com.canonical.dbusmenu.Event "$(menu_id 'Quit Corvantis')" clicked '<0>' 0 >/dev/null || true
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the menu's quit ended the program with $exit_code"
echo "ok: the menu's quit ends the program with 0"

# A watcher already there at start gets the icon at once.
start_program
wait_for_windows
wait_until 20 registered_at_least 3 || fail "the icon did not register with a running watcher"
python3 "$here/close_window.py" "$main"
wait_until 20 is_unmapped "$main" || fail "closing did not hide the main window to the tray: $(window_state "$main")"
call_item /MenuBar com.canonical.dbusmenu.Event "$(menu_id 'Quit Corvantis')" clicked '<0>' 0 >/dev/null || true
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the second run ended with $exit_code"
echo "ok: a watcher started before the program gets the icon"

# start_host [register]: a host that owns its name, as a panel's tray does.
start_host() {
  : >"$work/host.log"
  python3 "$here/tray_host.py" "$work/host.log" "$@" &
  host_pid=$!
  wait_until 20 grep -q hosting "$work/host.log" || fail "the tray host did not start"
}

stop_host() {
  kill "$host_pid"
  wait "$host_pid" 2>/dev/null || true
  host_pid=
}

asked_after_host_left() { sed -n '/^host-left /,$p' "$work/watcher.log" | grep -q '^asked'; }

# The second launch brings a minimized window back.
bring_back() {
  timeout 60 "$binary" >"$work/second.log" 2>&1 || fail "the second launch failed: $(cat "$work/second.log")"
  wait_until 20 is_viewable "$main" || fail "a second launch did not bring the window back"
}

# A watcher that tells, with no host: a host's name appearing does not make the icon shown.
stop_watcher
start_watcher telling
start_program
wait_for_windows
start_host
python3 "$here/close_window.py" "$main"
wait_until 20 is_minimized "$main" || fail "a host's name without the watcher's word hid the window to the tray"
bring_back
echo "ok: a host's name alone does not show the icon where the watcher says no host is there"

# A watcher that tells, with a host of its own: another host leaving changes nothing.
stop_host
stop_watcher
start_watcher telling-hosted
wait_until 20 registered_at_least 4 || fail "the icon did not register with the telling watcher"
start_host register
wait_until 20 grep -q "^host " "$work/watcher.log" || fail "the host did not register"
python3 "$here/close_window.py" "$main"
wait_until 20 is_unmapped "$main" || fail "closing did not hide the main window to the tray: $(window_state "$main")"
stop_host
wait_until 20 asked_after_host_left ||
  fail "the program did not ask the watcher after the host left: $(cat "$work/watcher.log")"
# Its answer is handled before this call, which comes after it.
call_item /StatusNotifierItem org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Id >/dev/null ||
  fail "the icon left the watcher when another host left"
is_unmapped "$main" || fail "a host leaving brought the window back while the watcher still had one"
call_item /StatusNotifierItem org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
wait_until 20 is_viewable "$main" || fail "Activate did not bring the main window back"
echo "ok: where the watcher tells, another host leaving leaves the window in the tray"

# A watcher that never tells: the host's name leaving brings the hidden window back.
stop_watcher
start_watcher
wait_until 20 registered_at_least 5 || fail "the icon did not register with the silent watcher"
start_host
python3 "$here/close_window.py" "$main"
wait_until 20 is_unmapped "$main" || fail "closing did not hide the main window to the tray: $(window_state "$main")"
stop_host
wait_until 20 is_viewable "$main" || fail "the host's name leaving left the main window hidden"
python3 "$here/close_window.py" "$main"
wait_until 20 is_minimized "$main" || fail "with the host gone the close did not minimize the window: $(window_state "$main")"
echo "ok: where the watcher never tells, the host's name leaving brings the hidden window back"
# No icon is left to quit from.
kill -TERM "$app_pid"
wait_for_exit 30
[ "$exit_code" -eq 0 ] || fail "the last run ended with $exit_code"
echo "tray test passed"
