# Shared pieces of the functional tests: a private X server with a window manager, the program
# with its own data folders and the remote inspector, and polling helpers.
# A test sources this file with "$@" = <Corvantis binary> <build dir>.

set -euo pipefail

# The program allows one instance per user on the machine through an abstract socket, which
# belongs to a network namespace: a namespace of the test's own keeps any other running instance
# from taking the test's launches over.
if [ -z "${CORVANTIS_OWN_NETWORK:-}" ]; then
  export CORVANTIS_OWN_NETWORK=1
  isolate=(unshare --net)
  [ "$(id -u)" -eq 0 ] || isolate=(unshare --net --map-root-user)
  if "${isolate[@]}" ip link set lo up 2>/dev/null; then
    exec "${isolate[@]}" bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
  fi
  echo "note: no network namespace of its own; another running instance would disturb this test" >&2
fi

binary=$1
build_dir=$2
# The test-only host around the real shell (tests/functional/shell_host.cpp).
host=$build_dir/tests/functional/corvantis_shell_host
screen_pixel=$build_dir/tests/functional/screen_pixel
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
artifacts=$(cd "$here/../.." && pwd)/artifacts
work=$(mktemp -d)
# The helpers need Debian's Python (its gi), and a version manager's shim in front of it would
# cost a few shells per call: more than half of a test's processor time on a busy machine.
mkdir "$work/bin"
ln -s /usr/bin/python3 "$work/bin/python3"
export PATH=$work/bin:$PATH
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME"
inspector_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:$inspector_port
app_pid=
wm_pid=
x_server_pid=
exit_steps=()

# at_exit <commands>: run when the test ends, before the program and the manager are stopped;
# the steps registered last run first.
at_exit() { exit_steps=("$1" "${exit_steps[@]}"); }

# Ends the test with its own exit status, whatever a step of the clean-up returns.
cleanup() {
  local status=$? step
  trap - ERR
  set +e
  for step in "${exit_steps[@]}"; do eval "$step"; done
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  # fluxbox can deadlock in its own SIGTERM handler: after a while a manager is killed outright.
  if [ -n "$wm_pid" ]; then
    kill "$wm_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$wm_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
  fi
  if [ -n "$x_server_pid" ]; then kill "$x_server_pid" 2>/dev/null || true; wait "$x_server_pid" 2>/dev/null || true; fi
  # The web views' helper processes may still write their caches for a moment after the program
  # ended; a folder left behind is no failure of the test.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 0.5; done
  exit "$status"
}
trap cleanup EXIT
# An X server of the test's own, 1920x1080, on a display number no other test holds. Tests in
# network namespaces of their own could each open the same number (its socket is per namespace),
# and one in a PID namespace takes another's lock file for a stale one; so a test first holds a
# file lock on the number for as long as it runs. Numbers from 200 keep clear of those that
# xvfb-run and Xwayland look for first.
start_x_server() {
  local number cookie deadline
  cookie=$(mcookie)
  export XAUTHORITY=$work/Xauthority
  for number in $(seq 200 999); do
    exec {x_lock}>"/tmp/.corvantis-test-display-$number.lock"
    if flock -n "$x_lock"; then
      export DISPLAY=:$number
      xauth -q add "$DISPLAY" . "$cookie" 2>/dev/null
      Xvfb "$DISPLAY" -auth "$XAUTHORITY" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
      x_server_pid=$!
      deadline=$((SECONDS + 60))
      # It ends at once if a server that is no test's holds the number. Without -noreset it
      # would start over whenever its last client leaves, as this probe does.
      until xdpyinfo >/dev/null 2>&1; do
        kill -0 "$x_server_pid" 2>/dev/null || break
        [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: the X server did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
        sleep 0.1
      done
      kill -0 "$x_server_pid" 2>/dev/null && return 0
      x_server_pid=
    fi
    exec {x_lock}>&-
  done
  echo "FAIL: no X server could be started: $(cat "$work/xvfb.log" 2>/dev/null)" >&2
  exit 1
}
start_x_server

# A command that ends the test through `set -e` names itself, as fail would.
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: \"$BASH_COMMAND\" ended with $?" >&2' ERR

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$x_server_pid" ] && ! kill -0 "$x_server_pid" 2>/dev/null; then
    sed 's/^/  X server (ended): /' "$work/xvfb.log" >&2
  fi
  [ -f "$work/app.log" ] && sed 's/^/  program: /' "$work/app.log" >&2
  exit 1
}

# Polls a command until it succeeds; the limit only guards against hangs.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# start_window_manager [name]: openbox, or the named one of xfwm4, fluxbox, icewm and i3, each
# as it comes (xfwm4 without its own compositor, fluxbox without its slit and toolbar, i3 with
# a configuration that only names a font, so it starts no bar).
start_window_manager() {
  local name=${1:-openbox} command
  case $name in
    openbox) command=(openbox --sm-disable) ;;
    # Its settings come over a session bus of its own.
    xfwm4) command=(env NO_AT_BRIDGE=1 dbus-run-session xfwm4 --compositor=off --sm-client-disable) ;;
    fluxbox) command=(fluxbox -no-slit -no-toolbar) ;;
    icewm) command=(icewm) ;;
    i3)
      printf 'font pango:monospace 8\n' >"$work/i3.config"
      command=(i3 -c "$work/i3.config")
      ;;
    *) fail "no window manager called $name" ;;
  esac
  # A session of its own, for xfwm4's bus and the services it starts, as for a desktop's manager.
  setsid "${command[@]}" >"$work/$name.log" 2>&1 &
  wm_pid=$!
  at_exit 'kill -- -"$wm_pid" 2>/dev/null || true'
  wait_until 60 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || fail "the window manager did not start"
  wait_until 60 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "no window manager: $(sed "s/^/  $name: /" "$work/$name.log")"
}

# start_desktop_manager name compositing: the window manager of a desktop, kwin_x11 (KDE
# Plasma), mutter (GNOME on Xorg), muffin (Cinnamon) or marco (MATE), or the desktop shell
# gnome-shell or cinnamon, with its own compositing ("own") or without ("none": kwin_x11 and
# marco only, the others always composite), on a session bus of its own. Each reads its
# settings from the schemas its desktop installs.
start_desktop_manager() {
  local name=$1 compositing=$2 command started
  case $name.$compositing in
    # It composites with OpenGL, on llvmpipe here; N leaves the selection free, O would hold it.
    kwin_x11.own) command=(kwin_x11 --replace) ;;
    kwin_x11.none) command=(env KWIN_COMPOSE=N kwin_x11 --replace) ;;
    mutter.own) command=(mutter --x11 --replace --sm-disable) ;;
    muffin.own) command=(muffin --x11 --replace --sm-disable) ;;
    # The desktop shells around mutter and muffin, with their own handling of focus, in their
    # desktop's session, whose name picks the settings the desktop has (GNOME's for mutter).
    # GNOME Shell asks logind for the session where systemd runs; the session bus stands in for
    # the system's.
    gnome-shell.own)
      command=(env XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11 sh -c 'DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS exec gnome-shell --x11 --replace --sm-disable')
      ;;
    cinnamon.own)
      command=(env XDG_CURRENT_DESKTOP=X-Cinnamon XDG_SESSION_TYPE=x11 sh -c 'DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS exec cinnamon --replace --sm-disable')
      ;;
    marco.own) command=(marco --replace --sm-disable --composite) ;;
    marco.none) command=(marco --replace --sm-disable --no-composite) ;;
    *) fail "no desktop manager $name with compositing $compositing" ;;
  esac
  # Muffin takes no monitor whose mode has no refresh rate, as Xvfb's own has, and Cinnamon then
  # draws neither its panel nor its desktop; so the screen gets a mode with one, and muffin is
  # told to use it (its rate is the mode's clock over its totals).
  if [ "$name" = cinnamon ]; then
    xrandr --newmode 1920x1080_60 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync
    xrandr --addmode screen 1920x1080_60
    xrandr --output screen --mode 1920x1080_60
    cat >"$XDG_CONFIG_HOME/cinnamon-monitors.xml" <<'MONITORS'
<monitors version="2">
  <configuration>
    <logicalmonitor>
      <x>0</x><y>0</y><scale>1</scale><primary>yes</primary>
      <monitor>
        <monitorspec><connector>screen</connector><vendor>unknown</vendor><product>unknown</product><serial>unknown</serial></monitorspec>
        <mode><width>1920</width><height>1080</height><rate>59.962843</rate></mode>
      </monitor>
    </logicalmonitor>
  </configuration>
</monitors>
MONITORS
  fi
  # A runtime folder of the test's own, or kwin_x11 shares one under /tmp with other tests.
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  # In a session of its own, whose processes all end with the test: stopped alone, the session's
  # bus and the services it started for the manager would stay behind.
  NO_AT_BRIDGE=1 QT_QPA_PLATFORM=xcb setsid dbus-run-session "${command[@]}" >"$work/$name.log" 2>&1 &
  wm_pid=$!
  at_exit 'kill -- -"$wm_pid" 2>/dev/null || true'
  wait_until 60 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "no window manager: $(sed "s/^/  $name: /" "$work/$name.log")"
  # A shell manages windows before its own part has started, which may then restack them.
  case $name in
    gnome-shell) started='GNOME Shell started' ;;
    cinnamon) started='Cinnamon started' ;;
    *) started= ;;
  esac
  if [ -n "$started" ]; then
    wait_until 60 grep -q "$started" "$work/$name.log" ||
      fail "$name did not start: $(sed "s/^/  $name: /" "$work/$name.log")"
  fi
  # GNOME Shell starts in its overview, which takes the keys typed until the player leaves it.
  if [ "$name" = gnome-shell ]; then
    wait_until 30 left_overview || fail "GNOME Shell stayed in its overview (the screen shows $("$screen_pixel" 100 900))"
  fi
  if [ "$compositing" = own ]; then
    wait_until 60 compositing || fail "$name does not composite: $(sed "s/^/  $name: /" "$work/$name.log")"
  else
    sleep 1
    not_compositing || fail "$name composites although told not to"
  fi
}

# Whether GNOME Shell's overview, of an even grey, is gone from the screen; if not, Escape leaves it.
left_overview() { [ "$("$screen_pixel" 100 900)" != "#232323" ] || { xdotool key Escape && false; }; }

# Whether a compositing manager owns the screen's compositing selection.
compositing() {
  python3 -c '
import ctypes, sys
xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = xlib.XOpenDisplay(None)
sys.exit(0 if display and xlib.XGetSelectionOwner(display, xlib.XInternAtom(display, b"_NET_WM_CM_S0", 0)) else 1)'
}

not_compositing() { ! compositing; }

# Starts picom and waits until it composites; sets compositor_pid.
start_compositor() {
  picom --backend xrender --no-vsync >"$work/picom.log" 2>&1 &
  compositor_pid=$!
  at_exit 'kill "$compositor_pid" 2>/dev/null; wait "$compositor_pid" 2>/dev/null'
  wait_until 20 compositing || fail "picom did not start: $(sed 's/^/  picom: /' "$work/picom.log")"
}

stop_compositor() {
  kill "$compositor_pid" && wait "$compositor_pid" 2>/dev/null || true
  wait_until 20 not_compositing || fail "picom did not stop"
}

# Starts the fake maker service on $work/maker and points the test-only program at it; sets
# maker_pid, and the caller stops it. One that never listens is stopped here.
start_maker_service() {
  local fake=$build_dir/tests/fakes/fake_maker_service
  [ -x "$fake" ] || fail "$fake is not built"
  "$fake" --folder "$work/maker" >"$work/maker.log" 2>&1 &
  maker_pid=$!
  if ! wait_until 20 grep -q '^port ' "$work/maker.log"; then
    kill "$maker_pid" 2>/dev/null || true
    fail "the fake maker service did not start"
  fi
  export CORVANTIS_TEST_SERVICE_HOST=127.0.0.1:$(awk '/^port / { print $2 }' "$work/maker.log")
  export CORVANTIS_TEST_SERVICE_ROOT=$work/maker/root.pem
}

# Starts the given program (the real binary or the host) in the background.
start_program() {
  [ -x "${1:-$binary}" ] || fail "${1:-$binary} is not built"
  "${1:-$binary}" >"$work/app.log" 2>&1 &
  app_pid=$!
}

# Waits for both windows; sets $main and $overlay to their ids.
wait_for_windows() {
  wait_until 60 has_window "Corvantis Companion" || fail "no main window"
  main=$(window_id "Corvantis Companion")
  wait_until 30 is_viewable "$main" || fail "the main window is not shown"
  # A manager drops requests (a close) for a window it has not taken on yet.
  wait_until 30 is_managed "$main" || fail "the window manager did not take on the main window"
  wait_until 30 has_window "Corvantis Overlay" || fail "no overlay window"
  overlay=$(window_id "Corvantis Overlay")
}

# Waits for the program to end; sets $exit_code.
wait_for_exit() {
  local pid=$app_pid
  wait_until "$1" sh -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end"
  set +e
  wait "$pid"
  exit_code=$?
  set -e
  app_pid=
}

# The whole window tree. A window another client destroys while xwininfo walks the tree fails
# the walk (the window manager and the web views make short-lived windows), so it is walked again.
window_tree() {
  local tree
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    if tree=$(xwininfo -root -tree 2>/dev/null); then
      printf '%s\n' "$tree"
      return 0
    fi
    sleep 0.1
  done
  echo "note: the window tree could not be read" >&2
  return 1
}

# The client window whose name is exactly the title; nothing when there is none.
window_id() {
  local tree
  tree=$(window_tree) || return 0
  awk -v name="\"$1\": (" 'index($0, name) { print $1; exit }' <<<"$tree"
}

has_window() { [ -n "$(window_id "$1")" ]; }

map_state() { xwininfo -id "$1" | awk -F': +' '/Map State/ { print $2 }'; }

is_viewable() { [ "$(map_state "$1")" = "IsViewable" ]; }
is_unmapped() { [ "$(map_state "$1")" = "IsUnMapped" ]; }
is_minimized() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: Iconic"; }
# The overlay, once mapped, stays mapped while hidden: hidden, it takes no pointer (an empty
# input shape) and its page is hidden, so it draws nothing; shown, its page is visible. The
# screen itself is the test's to look at where it knows what lies below.
overlay_page_state() { page_value "$overlay_page" "document.visibilityState" 2>/dev/null; }
overlay_hidden() {
  is_unmapped "$overlay" ||
    { python3 "$here/input_shape.py" "$overlay" | grep -q '^0:' && [ "$(overlay_page_state)" = hidden ]; }
}
overlay_shown() { is_viewable "$overlay" && [ "$(overlay_page_state)" = visible ]; }
# A manager puts WM_STATE on each client window it manages.
is_managed() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state"; }
# What a wait on a window's state saw, for its failure message.
window_state() { echo "$(map_state "$1"), $(xprop -id "$1" WM_STATE _NET_WM_STATE 2>&1 | tr -s '\n\t' '  ')"; }

# Absolute position and size of a window: "x y width height".
geometry() {
  xwininfo -id "$1" | awk -F': +' '
    /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /Width/ { w = $2 } /Height/ { h = $2 } END { print x, y, w, h }'
}

# Helpers the expressions may use: until(condition, limit, seen) polls until it holds (the limit
# only guards against hangs; on giving up it names what seen() gives, when given),
# appeared(selector) waits for an element, shown_texts(selector) lists the texts, same(a, b)
# compares JSON values whatever the order of their members.
page_helpers='
  const until = (condition, limit = 20000, seen = undefined) => new Promise((resolve, reject) => {
    const deadline = Date.now() + limit;
    const poll = () => {
      const value = condition();
      if (value) resolve(value);
      else if (Date.now() > deadline)
        reject(new Error("timed out waiting for " + condition + (seen ? "; saw " + JSON.stringify(seen()) : "")));
      else setTimeout(poll, 50);
    };
    poll();
  });
  const appeared = (selector) => until(() => document.querySelector(selector));
  const shown_texts = (selector) => Array.from(document.querySelectorAll(selector), (e) => e.textContent);
  const canonical = (v) => Array.isArray(v) ? v.map(canonical) : v !== null && typeof v === "object"
    ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canonical(v[k])])) : v;
  const same = (a, b) => JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));
'

# Runs an expression in the page at the address and prints {"ok": value} or {"error": ...};
# inspector.py's --value or --expect may follow.
in_page() {
  python3 "$here/inspector.py" "127.0.0.1:$inspector_port" "$1" "(() => { $page_helpers return ($2); })()" "${@:3}"
}

# Prints the value an expression in the page gives (the "ok" of in_page's answer).
page_value() { in_page "$1" "$2" --value; }

# Presses the left button on the centre of the main page's element that the expression finds.
press() {
  local answer at x y ex ey
  answer=$(in_page "$main_page" "until(() => $1).then((e) => {
      const r = e.getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    })") || fail "the page could not be reached"
  at=$(python3 -c 'import json, sys; print(*json.loads(sys.argv[1])["ok"])' "$answer") ||
    fail "no element for $1: $answer"
  read -r x y _ < <(geometry "$main")
  read -r ex ey <<<"$at"
  xdotool mousemove --sync $((x + ex)) $((y + ey)) click 1
}

# Passes when the file begins with exactly the given text.
file_starts_with() { [ -f "$1" ] && [ "$(head -c "${#2}" "$1")" = "$2" ]; }

# Passes when the page's answer is exactly the expected JSON.
expect_page() {
  local name=$1 page=$2 expression=$3 expected=$4
  local answer status=0
  answer=$(in_page "$page" "$expression" --expect "$expected") || status=$?
  case $status in
    0) echo "ok: $name" ;;
    4) fail "$name: expected $expected, got $answer" ;;
    *) fail "$name: the page could not be reached" ;;
  esac
}

main_page=corvantis://app/index.html
overlay_page="corvantis://app/index.html?window=overlay"

# Makes the rest of the test a Wayland session: the compositor (weston, mutter or kwin), nested on the
# test's Xvfb, with its Xwayland, in a runtime folder and a session bus of their own. Afterwards
# WAYLAND_DISPLAY is the compositor's and DISPLAY its Xwayland's (where the program and the test's
# X clients run), and host_display is the Xvfb, whose root is the screenshot and which takes the
# input: run xdotool through on_host. The compositor's window covers the Xvfb's screen at 0,0, so
# the coordinates are the same on both.
start_wayland_session() {
  local compositor=$1 log=$work/$1.log
  host_display=$DISPLAY host_xauthority=${XAUTHORITY:-}
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  { read -r DBUS_SESSION_BUS_ADDRESS; read -r session_bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS
  at_exit 'kill "$session_bus_pid" 2>/dev/null'
  case $compositor in
    weston)
      weston --backend=x11-backend.so --xwayland --width=1920 --height=1080 --idle-time=0 \
        --socket=wayland-test --log="$log" >/dev/null 2>&1 &
      wm_pid=$!
      wait_until 30 grep -qs 'xserver listening on display' "$log" ||
        fail "weston did not start: $(sed 's/^/  weston: /' "$log" 2>/dev/null)"
      DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -1)
      ;;
    mutter)
      MUTTER_DEBUG_DUMMY_MODE_SPECS=1920x1080 mutter --nested --wayland --wayland-display=wayland-test \
        >"$log" 2>&1 &
      wm_pid=$!
      wait_until 30 grep -qs 'Using public X11 display' "$log" ||
        fail "mutter did not start: $(sed 's/^/  mutter: /' "$log")"
      DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log" | head -1)
      # Its Xwayland admits only the clients that hold the cookie it wrote.
      XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*)
      export XAUTHORITY
      ;;
    kwin)
      # The packaged binary holds a file capability, so it runs in secure-execution mode, where
      # it does not start here; a copy holds none.
      cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
      KWIN_FORCE_OWN_QPA=1 KWIN_COMPOSE=Q "$work/kwin_wayland" --x11-display "$host_display" --xwayland \
        --socket wayland-test --width 1920 --height 1080 --no-lockscreen --no-global-shortcuts >"$log" 2>&1 &
      wm_pid=$!
      # It names its Xwayland's display only on that server's command line.
      wait_until 30 sh -c "ps -o args= --ppid $wm_pid | grep -q Xwayland" ||
        fail "kwin did not start its Xwayland: $(sed 's/^/  kwin: /' "$log")"
      DISPLAY=$(ps -o args= --ppid "$wm_pid" | sed -n 's/^[^ ]*Xwayland \(:[0-9]*\) .*/\1/p' | head -1)
      ;;
    sway) start_sway "$log" ;;
    *) fail "no such compositor: $compositor" ;;
  esac
  export WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-wayland-test} DISPLAY
  # Xwayland may start at the first connection; the compositor's X window manager marks the root.
  wait_until 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "Xwayland has no window manager: $(sed "s/^/  $compositor: /" "$log")"
  wait_until 30 on_host sh -c 'xwininfo -root -tree | grep -q "1920x1080+0+0"' ||
    fail "the compositor's window does not cover the Xvfb's screen"
  # weston's X11 backend moves its own pointer by the host pointer's steps from the last point it
  # saw, and keeps it inside its output. Whether it saw where the host pointer entered its window
  # is up to timing, so its pointer may stand anywhere off the host's (here, often up and to the
  # left), and a click lands where the test never pointed. Two moves into opposite corners pin
  # both pointers to the same point.
  if [ "$compositor" = weston ]; then
    on_host xdotool mousemove 0 0
    on_host xdotool mousemove 1919 1079
  fi
}

on_host() { DISPLAY=$host_display XAUTHORITY=$host_xauthority "$@"; }

# The names of the processes connected to the session's Wayland socket, one a line.
wayland_clients() {
  ss -xpn | awk -v path="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" '
    { line[$6] = $0 }
    $5 == path { served[$8] = 1 }
    END {
      for (inode in line)
        if ((inode in served) && match(line[inode], /users:\(\("[^"]*"/))
          print substr(line[inode], RSTART + 9, RLENGTH - 10)
    }'
}

# The colour of the Xvfb's screen at x y, as "#RRGGBB".
host_pixel() {
  on_host "$screen_pixel" "$1" "$2"
}

# start_wine_game <record file> [variant...]: the Windows stand-in game (wine_game.c) under Wine,
# in a prefix of the test's own copied from the one the functional.wine_prefix fixture made, in
# the background; sets game_pid. The first variant "desktop" runs it in a Wine virtual desktop
# of the screen's size, one X window called "Game - Wine desktop". The copy links the program files, which Wine only reads, and
# copies the rest (registry, settings), which it may rewrite in place.
start_wine_game() {
  local template=$build_dir/tests/functional/wine-prefix exe=$build_dir/tests/functional/wine_game.exe
  [ -d "$template" ] || fail "no Wine prefix at $template: the functional.wine_prefix fixture makes it"
  [ -f "$exe" ] || fail "$exe is not built"
  export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Mesa renders a Direct3D game in its own thread: its rasterizer threads would double the
  # game's processor time on a machine of two cores.
  export LP_NUM_THREADS=0
  cp -al "$template" "$WINEPREFIX"
  (cd "$template" && find . -type f ! -iregex '.*\.\(dll\|exe\|sys\|drv\|ocx\|acm\|cpl\|tlb\|ds\|nls\)' \
    -exec sh -c 'for f; do cp --remove-destination -p "$f" "$0/$f"; done' "$WINEPREFIX" {} +)
  local in_desktop=()
  if [ "${2:-}" = desktop ]; then
    in_desktop=(explorer /desktop=Game,1920x1080)
    set -- "$1" "${@:3}"
  fi
  wine "${in_desktop[@]}" "$exe" "Z:$1" "${@:2}" >"$work/game.log" 2>&1 &
  game_pid=$!
  at_exit 'wineserver -k 2>/dev/null; wait "$game_pid" 2>/dev/null'
}

# sway (wlroots) for start_wayland_session, nested on the Xvfb with one output and the software
# renderer. It refuses to run as root, so it runs as an ordinary user of a user namespace of its
# own, which owns the test's folders there. It names its sockets only to the programs it starts,
# so the first of them writes them down. Its Xwayland starts at the first X client.
start_sway() {
  local log=$1 displays=$work/sway.displays
  cat >"$work/sway.config" <<CONFIG
xwayland enable
output * mode 1920x1080 position 0 0
default_border none
exec sh -c 'echo "\$WAYLAND_DISPLAY \$DISPLAY" >$displays.part && mv $displays.part $displays'
CONFIG
  WLR_BACKENDS=x11 WLR_X11_OUTPUTS=1 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    unshare --user --map-user=1000 --map-group=1000 sway -c "$work/sway.config" >"$log" 2>&1 &
  wm_pid=$!
  wait_until 30 test -s "$displays" || fail "sway did not start: $(sed 's/^/  sway: /' "$log")"
  read -r WAYLAND_DISPLAY DISPLAY <"$displays"
  export WAYLAND_DISPLAY
}
